// The Windows profile call that reads one key of an INI file, as the engine
// loader reads the host program's INI file with it: the first section and the
// first key of that name win, names match ignoring case, blanks around names
// and values go, and so does one pair of quotes around the whole value;
// nothing is unescaped or merged. Reads the file on every call; any thread.
#pragma once

#include <cstdint>

namespace hj::brx::osdep {

// Copies the value of key in section, else defaultValue (null: empty) without
// its trailing blanks, into buffer, cut to size - 1 characters and terminated.
// Answers the number of characters copied (0 for size 0). A missing or
// unreadable file, and a null section, key or file name, give the default.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* fileName);

}  // namespace hj::brx::osdep
