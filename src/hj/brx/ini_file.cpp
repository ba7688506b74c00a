/*
 * Wraps the C reader functions: the constructor reads the file, GetValue fills in default names
 * and asks the reader, and the destructor gives the reader back.
 */
#include "hj/brx/ini_file.h"

namespace hj::brx {

const char* const IniFile::kDefaultSection = "Veltrane";
const char* const IniFile::kDefaultItem = "Default";

IniFile::IniFile(const NString& path, const NString& name)
    : name_(name), path_(path), reader_(Ini_New(false)) {
  // A partly read file is dropped too; lookups on a null reader find nothing.
  if (reader_ != nullptr && Ini_ReadFromFile(reader_, path_.c_str()) != 0) {
    Ini_Dispose(reader_);
    reader_ = nullptr;
  }
}

IniFile::~IniFile() { Ini_Dispose(reader_); }

bool IniFile::GetValue(const NString& section, const NString& item, NString& value) const {
  const char* text = nullptr;
  const int found = Ini_GetString(reader_, section.IsEmpty() ? kDefaultSection : section.c_str(),
                                  item.IsEmpty() ? kDefaultItem : item.c_str(), &text);
  if (found != 1) return false;
  // text lies in the reader's buffer, which the next lookup may overwrite.
  value = text;
  return true;
}

}  // namespace hj::brx
