// Turning libFuzzer input into the wide text the grammars receive, and
// comparing results byte for byte. An input that starts with 0xFF is read as
// raw wchar_t units (any value: lone surrogates, beyond U+10FFFF); any other
// input as narrow text through the system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hj/brx/string_base.h"

namespace belmix::fuzz {

inline hj::brx::WString TextFromInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0xFF) {
    std::vector<wchar_t> units((size - 1) / sizeof(wchar_t));
    if (!units.empty()) std::memcpy(units.data(), data + 1, units.size() * sizeof(wchar_t));
    return hj::brx::WString(units.data(), static_cast<uint32_t>(units.size()));
  }
  return hj::brx::WString(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
}

inline std::string Narrow(const hj::brx::WString& text) {
  const hj::brx::NString narrow(text);
  return std::string(narrow.begin(), narrow.end());
}

// Stops the run (libFuzzer keeps the input) when the grammar and the plain
// reading of its rules disagree.
inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "grammar disagrees with its rules: %s\n", what);
    std::abort();
  }
}

}  // namespace belmix::fuzz
