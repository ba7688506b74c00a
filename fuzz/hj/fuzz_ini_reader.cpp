// Reads arbitrary bytes as an INI file and looks items up with every getter.
// The reader reads files only, so each input goes through one scratch file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hj/brx/ini_reader.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_ini_reader." +
           std::to_string(getpid()) + ".ini";
  }();
  return path;
}

void LookUp(IniStructForwardReferenceTag* reader, const char* section, const char* item) {
  const char* text = nullptr;
  if (Ini_GetString(reader, section, item, &text) == 1 && text == nullptr) std::abort();
  char* copy = nullptr;
  Ini_GetStringCopy(reader, section, item, &copy);
  std::free(copy);
  int32_t signedValue = 0;
  uint32_t unsignedValue = 0;
  Ini_GetInt(reader, section, item, &signedValue);
  Ini_GetUInt(reader, section, item, &unsignedValue);
  Ini_GetBoolean(reader, section, item, &signedValue);
  Ini_ItemExists(reader, section, item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  IniStructForwardReferenceTag* reader = Ini_New(false);
  if (reader == nullptr) return 0;
  const int result = Ini_ReadFromFile(reader, ScratchPath().c_str());
  if (result > 0) std::abort();  // only 0 or a negative code
  static const char* const kNames[] = {"S", "k", "Main", "Description", "a", ""};
  for (const char* section : kNames) {
    Ini_SectionExists(reader, section);
    for (const char* item : kNames) LookUp(reader, section, item);
  }
  Ini_Dispose(reader);
  return 0;
}
