/*
 * Answers a query by reading the file line by line until the wanted key turns up in the wanted
 * section, then trimming and unquoting its value. A search that fails or throws leads to the
 * default, and both results leave through one copy step that cuts and terminates them.
 */
#include "hj/brx/osdep/private_profile.h"

#include <algorithm>
#include <cstring>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/text_file.h"

namespace hj::brx::osdep {

namespace {

constexpr const char* kBlanks = " \t\r\n";

NString Trim(const NString& text) {
  const uint32_t first = text.FindFirstNotOf(kBlanks);
  if (first == NString::npos) return NString();
  return text.Substr(first, text.FindLastNotOf(kBlanks) - first + 1);
}

NString Unquote(const NString& value) {
  const uint32_t length = value.Length();
  // The length test keeps a lone quote from counting as both ends of a pair. Quotes that do not
  // match stay in the value.
  const bool quoted =
      length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0];
  return quoted ? value.Substr(1, length - 2) : value;
}

// The value of the first key of that name in the first section of that name.
bool FindValue(const char* section, const char* key, const char* fileName, NString* value) {
  TextFile file(NString(fileName), 0);
  bool inSection = false;
  bool sectionSeen = false;
  // The raw line is tested, not the trimmed one, so a line of spaces does not end the loop.
  for (NString line = file.ReadLine(); !line.IsEmpty(); line = file.ReadLine()) {
    const NString text = Trim(line);
    if (!text.IsEmpty() && text[0] == '[') {
      if (sectionSeen) return false;  // only the first section of that name counts
      const uint32_t close = text.Find(']');
      // For "[ Main ]" close is 7, and the 6 characters between the brackets are trimmed to
      // "Main". A header without ']' matches no section.
      inSection = close != NString::npos && Trim(text.Substr(1, close - 1)).EqualsNoCase(section);
      sectionSeen = inSection;
      continue;
    }
    const uint32_t equals = text.Find('=');
    // equals is tested before text[0], because an empty line has no first character.
    if (!inSection || equals == NString::npos || text[0] == ';') continue;
    // The first '=' splits the line, so "a=b=c" has the value "b=c".
    if (Trim(text.Substr(0, equals)).EqualsNoCase(key)) {
      *value = Unquote(Trim(text.Substr(equals + 1)));
      return true;
    }
  }
  return false;
}

uint32_t CopyOut(const NString& text, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // One place is kept for the terminator: with size 4, "abcdef" is cut to "abc" and the answer is
  // 3. Size 0 has returned above, so size - 1 cannot wrap.
  const uint32_t count = std::min(text.Length(), size - 1);
  std::memcpy(buffer, text.c_str(), count);
  buffer[count] = '\0';
  return count;
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* fileName) {
  NString value;
  bool found = false;
  if (section != nullptr && key != nullptr && fileName != nullptr) {
    try {
      found = FindValue(section, key, fileName, &value);
    } catch (const exception::Exception&) {
      found = false;  // an unreadable file reads as one without the key
    }
  }
  if (!found) {
    // The default keeps its leading blanks and its quotes, unlike a value from the file.
    value = NString(defaultValue);
    const uint32_t last = value.FindLastNotOf(kBlanks);
    value = last == NString::npos ? NString() : value.Substr(0, last + 1);
  }
  return CopyOut(value, buffer, size);
}

}  // namespace hj::brx::osdep
