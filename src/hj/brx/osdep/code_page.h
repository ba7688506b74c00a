// The system code page, which here is UTF-8 through our own codec (the process
// locale is never read). Conversions never fail: a byte that starts no valid
// sequence becomes U+DC80..U+DCFF and goes back to the same byte, so bytes
// survive narrow -> wide -> narrow. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <memory>

namespace hj::brx::osdep {

constexpr uint32_t kCodePageSystem = 0;       // CP_ACP: UTF-8 here
constexpr uint32_t kCodePageUsAscii = 20127;  // other characters become '?'
constexpr uint32_t kCodePageCp932 = 932;      // known name; converting with it throws InvalidLocale

// "" -> kCodePageSystem, "US-ASCII" -> 20127, "cp932" -> 932 (case-sensitive);
// any other name throws InvalidLocale.
uint32_t GetCodePageID(const char* name);

// Decodes one character of system-code-page text at cursor (before end) and
// advances cursor; a byte starting no valid sequence gives its escape U+DC00 + byte.
uint32_t DecodeSystemChar(const char*& cursor, const char* end);

// Converted lengths (OutOfRange past 32 bits) and conversions into a buffer of
// exactly that many characters; ConvertText returns the end of what it wrote.
uint32_t ConvertedLength(const char* text, uint32_t length, uint32_t codePage);  // wide characters
uint32_t ConvertedLength(const wchar_t* text, uint32_t length, uint32_t codePage);  // narrow bytes
wchar_t* ConvertText(const char* text, uint32_t length, uint32_t codePage, wchar_t* out);
char* ConvertText(const wchar_t* text, uint32_t length, uint32_t codePage, char* out);

// The converted text, NUL-terminated, in a new array the caller owns.
std::unique_ptr<char[]> WideToAnsi(const wchar_t* text, uint32_t length, const char* codePageName);
std::unique_ptr<wchar_t[]> AnsiToWide(const char* text, uint32_t length, const char* codePageName);

}  // namespace hj::brx::osdep
