// Memory and C-string helpers of the module interface.
#include "webserver/mpr_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Allocation, bounded formatting, tokenizing and comparison for C strings. Memory from mprMalloc,
// mprStrdup and mprAllocSprintf is released with mprFree. The formatting calls return the length
// stored, not the length wanted, and the tokenizers keep their position in a pointer held by the
// caller.
int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

// A size of 0 asks for one byte, so null always means failure.
void* mprMalloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void mprFree(void* ptr) { std::free(ptr); }

char* mprStrdup(const char* str) {
  const char* text = str == nullptr ? "" : str;
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(mprMalloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// Reads at most max bytes, so str needs no terminator within them.
int mprStrlen(const char* str, int max) {
  if (str == nullptr || max <= 0) return 0;
  const void* end = std::memchr(str, '\0', static_cast<size_t>(max));
  return end == nullptr ? max : static_cast<int>(static_cast<const char*>(end) - str);
}

int mprSprintf(char* buf, int size, const char* fmt, ...) {
  if (buf == nullptr || size <= 0) return 0;
  va_list args;
  va_start(args, fmt);
  const int wanted = std::vsnprintf(buf, static_cast<size_t>(size), fmt, args);
  va_end(args);
  if (wanted < 0) {
    buf[0] = '\0';
    return 0;
  }
  // The count without the terminator: with size 8, a 12-character result is cut and 7 is returned.
  return wanted < size ? wanted : size - 1;
}

int mprAllocSprintf(char** buf, int maxSize, const char* fmt, ...) {
  if (buf == nullptr || maxSize <= 0) return -1;
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring pass uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int wanted = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (wanted < 0) {
    va_end(again);
    return -1;
  }
  // maxSize includes the terminator: 10 characters with maxSize 8 allocate 8 bytes and return 7.
  const int size = wanted + 1 < maxSize ? wanted + 1 : maxSize;
  *buf = static_cast<char*>(mprMalloc(static_cast<size_t>(size)));
  if (*buf == nullptr) {
    va_end(again);
    return -1;
  }
  std::vsnprintf(*buf, static_cast<size_t>(size), fmt, again);
  va_end(again);
  return size - 1;
}

// Writes terminators into str. For "a,,b" the first call returns "a" and leaves last at "b", as
// the whole run of delimiters is skipped; a null str continues from last.
char* mprStrTok(char* str, const char* delim, char** last) {
  char* text = str != nullptr ? str : (last != nullptr ? *last : nullptr);
  if (text == nullptr || delim == nullptr) return nullptr;
  text += std::strspn(text, delim);
  if (*text == '\0') {
    if (last != nullptr) *last = text;
    return nullptr;
  }
  char* end = text + std::strcspn(text, delim);
  if (*end != '\0') {
    *end++ = '\0';
    end += std::strspn(end, delim);
  }
  if (last != nullptr) *last = end;
  return text;
}

// Copies a word and leaves str unchanged. With bufsize 4, "abcdef gh" split at spaces gives "abc",
// and tok points to "gh": the cut part is dropped, not returned next. tok stays null when the word
// ends the string.
char* mprGetWordTok(char* buf, int bufsize, const char* str, const char* delim, const char** tok) {
  if (tok != nullptr) *tok = nullptr;
  if (buf == nullptr || bufsize <= 0 || str == nullptr) return nullptr;
  const char* separators = delim == nullptr ? "" : delim;
  const char* start = str + std::strspn(str, separators);
  if (*start == '\0') return nullptr;
  const size_t length = std::strcspn(start, separators);
  const size_t kept =
      length < static_cast<size_t>(bufsize - 1) ? length : static_cast<size_t>(bufsize - 1);
  std::memcpy(buf, start, kept);
  buf[kept] = '\0';
  if (start[length] != '\0' && tok != nullptr) *tok = start + length + 1;
  return buf;
}

char* mprStrTrim(char* str, const char* set) {
  if (str == nullptr || set == nullptr) return str;
  const size_t lead = std::strspn(str, set);
  size_t length = std::strlen(str + lead);
  // Shifts the text down, so the result still starts at str and can be freed. "  ab " moves 4
  // bytes, terminator included, before the last space goes.
  std::memmove(str, str + lead, length + 1);
  while (length > 0 && std::strchr(set, str[length - 1]) != nullptr) str[--length] = '\0';
  return str;
}

int mprStrCmpAnyCase(const char* a, const char* b) { return mprStrCmpAnyCaseCount(a, b, -1); }

// A negative n compares whole strings, and n of 0 finds two non-null strings equal. Null sorts
// before any string and equals null. Only A to Z are folded, whatever the locale.
int mprStrCmpAnyCaseCount(const char* a, const char* b, int n) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (int i = 0; n < 0 || i < n; ++i) {
    const int diff =
        FoldAscii(static_cast<unsigned char>(a[i])) - FoldAscii(static_cast<unsigned char>(b[i]));
    if (diff != 0 || a[i] == '\0') return diff;
  }
  return 0;
}
