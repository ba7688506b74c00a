// Searches over character ranges behind the strings' Find family: characters
// compare exactly, and kNotFound (0xFFFFFFFF) means no match. Stateless.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace hj::brx::string_search {

constexpr uint32_t kNotFound = 0xFFFFFFFFu;

// First match at or after pos; pos at or past the end finds nothing, not even
// an empty needle.
template <typename C>
uint32_t Find(const C* text, uint32_t length, const C* needle, uint32_t needleLength,
              uint32_t pos) {
  if (pos >= length) return kNotFound;
  const C* found = std::search(text + pos, text + length, needle, needle + needleLength);
  return found == text + length ? kNotFound : static_cast<uint32_t>(found - text);
}

// Last match starting at or before pos; an empty needle matches at its start.
template <typename C>
uint32_t ReverseFind(const C* text, uint32_t length, const C* needle, uint32_t needleLength,
                     uint32_t pos) {
  if (needleLength > length) return kNotFound;
  for (uint32_t i = std::min(pos, length - needleLength);; --i) {
    if (std::equal(needle, needle + needleLength, text + i)) return i;
    if (i == 0) return kNotFound;
  }
}

template <typename C>
bool InSet(const C* set, uint32_t setLength, C ch) {
  return std::char_traits<C>::find(set, setLength, ch) != nullptr;
}

// First index at or after pos whose character is (inSet) or is not in set.
template <typename C>
uint32_t FindInSet(const C* text, uint32_t length, const C* set, uint32_t setLength, uint32_t pos,
                   bool inSet) {
  for (uint32_t i = pos; i < length; ++i) {
    if (InSet(set, setLength, text[i]) == inSet) return i;
  }
  return kNotFound;
}

// Last index at or before pos whose character is (inSet) or is not in set.
template <typename C>
uint32_t ReverseFindInSet(const C* text, uint32_t length, const C* set, uint32_t setLength,
                          uint32_t pos, bool inSet) {
  if (length == 0) return kNotFound;
  for (uint32_t i = std::min(pos, length - 1);; --i) {
    if (InSet(set, setLength, text[i]) == inSet) return i;
    if (i == 0) return kNotFound;
  }
}

}  // namespace hj::brx::string_search
