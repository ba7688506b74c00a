// One INI file read once at construction, looked up by section and item with
// defaults for both names. Never fails outward: an unreadable file answers
// every lookup with false. One thread at a time; owns its reader.
#ifndef HJ_BRX_INI_FILE_H
#define HJ_BRX_INI_FILE_H

#include "hj/brx/ini_reader.h"
#include "hj/brx/string_base.h"

namespace hj::brx {

class IniFile {
 public:
  // Stand for an empty section or item name in GetValue.
  static const char* const kDefaultSection;  // "Veltrane"
  static const char* const kDefaultItem;     // "Default"

  IniFile(const NString& path, const NString& name);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // True with `value` set (escapes resolved) when the item exists; otherwise
  // false and `value` unchanged.
  bool GetValue(const NString& section, const NString& item, NString& value) const;

  const NString& Name() const { return name_; }
  const NString& Path() const { return path_; }

 private:
  NString name_;
  NString path_;
  IniStructForwardReferenceTag* reader_;  // null when the file could not be read
};

}  // namespace hj::brx

#endif  // HJ_BRX_INI_FILE_H
