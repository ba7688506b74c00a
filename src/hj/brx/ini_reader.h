// Reader of INI files with a plain C interface: a file is read into memory once
// (sections of named text items, numbered "Name LineN" items merged) and then
// answers string, integer and boolean lookups. Texts are the file's own bytes.
// A reader has no lock: one thread at a time; separate readers are independent.
#ifndef HJ_BRX_INI_READER_H
#define HJ_BRX_INI_READER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opaque reader handle. Every lookup of a null reader finds nothing.
typedef struct IniStructForwardReferenceTag IniStructForwardReferenceTag;

// Results (besides 1 found and 0 not found).
enum {
  kIniOutOfMemory = -12,
  kIniWideCharacterFile = -3,  // UTF-16 or UTF-32 byte-order mark
  kIniCannotOpen = -5001,
  kIniReadError = -5002,
  kIniNotAnInt = -5021,
  kIniNotAnUInt = -5022,
  kIniNotABoolean = -5024
};

// A new empty reader, or null when memory is short. Lookups are indexed in
// both modes; `sorted` is kept for callers that ask for it.
IniStructForwardReferenceTag* Ini_New(bool sorted);

// 0 read; a negative result above (a null reader or path: kIniCannotOpen).
// Reading again replaces the content once the byte-order mark has been
// checked; on a later error what was read so far stays, unmerged. A line
// longer than 16 MiB fails the read with kIniOutOfMemory.
int Ini_ReadFromFile(IniStructForwardReferenceTag* reader, const char* path);

int Ini_SectionExists(IniStructForwardReferenceTag* reader, const char* section);
// Calls visit once per section with its name as lookups match it (blanks
// trimmed, case-folded as FoldText folds), in no particular order; a null reader or
// visitor visits nothing. Lets a caller find numbered sections without
// probing every number.
typedef void (*IniSectionVisitor)(const char* foldedName, void* context);
void Ini_ForEachSection(IniStructForwardReferenceTag* reader, IniSectionVisitor visit,
                        void* context);

// Calls visit once per item of the section with its name as written, in file
// order; nothing for a missing section, a null reader or visitor. Lets a
// caller find keys it does not know.
typedef void (*IniItemVisitor)(const char* name, void* context);
void Ini_ForEachItem(IniStructForwardReferenceTag* reader, const char* section,
                     IniItemVisitor visit, void* context);

int Ini_ItemExists(IniStructForwardReferenceTag* reader, const char* section, const char* item);

// 1 with *out = the value, escapes resolved, in the reader's scratch buffer
// (valid until the next string lookup on this reader); 0 with *out = null.
int Ini_GetString(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                  const char** out);

// As Ini_GetString, but *out is a malloc'ed copy the caller frees; null unless 1.
int Ini_GetStringCopy(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                      char** out);

// Typed lookups of the stored value (escapes not resolved). 1 and *out set;
// 0 missing or blank; a negative result when the text is not of the type.
int Ini_GetInt(IniStructForwardReferenceTag* reader, const char* section, const char* item,
               int32_t* out);
int Ini_GetUInt(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                uint32_t* out);
// "True" gives 1 and "False" 0, compared like names.
int Ini_GetBoolean(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                   int32_t* out);

// Frees the reader and everything it holds; null is allowed.
void Ini_Dispose(IniStructForwardReferenceTag* reader);

#ifdef __cplusplus
}
#endif

#endif  // HJ_BRX_INI_READER_H
