// The foundation's string: a terminated block of task-allocator memory that the
// string always owns, counted in unsigned 32-bit lengths. WString carries every
// interface text, key and path; NString carries 8-bit (UTF-8) text. Equality and
// ordering ignore case. One thread at a time; not internally locked.
#pragma once

#include <cstdint>

namespace hj::brx {

template <typename C>
struct OtherWidth;
template <>
struct OtherWidth<wchar_t> {
  using type = char;
};
template <>
struct OtherWidth<char> {
  using type = wchar_t;
};

template <typename C, typename O = typename OtherWidth<C>::type, typename = C>
class StringBase {
 public:
  using CharType = C;
  using OtherString = StringBase<O>;
  // Not found in results; "to the end" or "NUL-terminated" in arguments.
  static constexpr uint32_t npos = 0xFFFFFFFFu;

  StringBase();
  StringBase(uint32_t count, C ch);
  StringBase(const C* text);  // NUL-terminated; null gives the empty string
  StringBase(const C* text, uint32_t length);
  StringBase(const C* first, const C* last);
  // Cross-width constructors convert through the system code page (UTF-8).
  explicit StringBase(const O* text);
  StringBase(const O* text, uint32_t length);
  explicit StringBase(const OtherString& other);
  StringBase(const StringBase& other);
  StringBase(StringBase&& other);  // leaves other empty
  ~StringBase();

  StringBase& operator=(const StringBase& other);
  StringBase& operator=(StringBase&& other) noexcept;
  StringBase& operator=(const C* text);
  StringBase& operator=(const O* text);  // converts through the system code page
  StringBase& Assign(const C* text, uint32_t length);

  uint32_t Length() const { return static_cast<uint32_t>(end_ - begin_); }
  bool IsEmpty() const { return end_ == begin_; }
  uint32_t Capacity() const { return static_cast<uint32_t>(capacityEnd_ - begin_); }
  const C* c_str() const { return begin_; }
  C& operator[](uint32_t index) { return begin_[index]; }
  const C& operator[](uint32_t index) const { return begin_[index]; }
  const C* begin() const { return begin_; }
  const C* end() const { return end_; }
  void Swap(StringBase& other) noexcept;

  StringBase& Append(uint32_t count, C ch);
  StringBase& Append(const StringBase& source, uint32_t pos = 0, uint32_t count = npos);
  StringBase& Append(const C* text);
  StringBase& Append(const C* text, uint32_t length);
  StringBase& operator+=(const StringBase& source) { return Append(source); }
  StringBase& operator+=(const C* text) { return Append(text); }
  StringBase& operator+=(C ch) { return Append(1, ch); }

  // Searches compare characters exactly and return npos when nothing matches.
  uint32_t Find(const StringBase& needle, uint32_t pos = 0) const;
  uint32_t Find(const C* needle, uint32_t pos = 0) const;
  uint32_t Find(C ch, uint32_t pos = 0) const;
  uint32_t ReverseFind(const StringBase& needle, uint32_t pos = npos) const;
  uint32_t ReverseFind(C ch, uint32_t pos = npos) const;
  uint32_t FindFirstOf(const C* set, uint32_t pos = 0) const;
  uint32_t FindLastOf(const C* set, uint32_t pos = npos) const;
  uint32_t FindFirstNotOf(const C* set, uint32_t pos = 0) const;
  uint32_t FindLastNotOf(const C* set, uint32_t pos = npos) const;

  StringBase Substr(uint32_t pos, uint32_t count = npos) const;
  StringBase& Erase(uint32_t pos, uint32_t count = npos);
  StringBase& Replace(uint32_t pos, uint32_t count, const StringBase& source,
                      uint32_t sourcePos = 0, uint32_t sourceCount = npos);
  // Fits the block to n characters (kept while n <= capacity <= 2n, else exactly
  // n + 1); keeps the first min(n, Length()) characters as the text.
  void ReserveExact(uint32_t n);

  // Case-insensitive three-way comparison (-1, 0, 1) of Substr(pos, count) with
  // the first n characters of text (n = npos: text is NUL-terminated).
  int Compare(uint32_t pos, uint32_t count, const C* text, uint32_t n = npos) const;
  // Case-sensitive lexicographic comparison (CompareChars); its sign counts.
  int Compare(const StringBase& other) const;
  int CompareNoCase(const StringBase& other) const;
  bool EqualsNoCase(const C* text) const;

  // Wide only: reads one string written as a little-endian 32-bit byte count
  // followed by that many UTF-8 bytes, and advances cursor past it. Throws
  // DeserializationError when the buffer is short, InvalidSequence on bad UTF-8;
  // on a throw neither the string nor the cursor changes.
  void Deserialize(const uint8_t*& cursor, const uint8_t* bufferEnd);

  friend bool operator==(const StringBase& a, const StringBase& b) {
    return a.CompareNoCase(b) == 0;
  }
  friend bool operator!=(const StringBase& a, const StringBase& b) {
    return a.CompareNoCase(b) != 0;
  }
  friend bool operator<(const StringBase& a, const StringBase& b) { return a.CompareNoCase(b) < 0; }
  friend bool operator==(const StringBase& a, const C* b) { return a.EqualsNoCase(b); }
  friend bool operator!=(const StringBase& a, const C* b) { return !a.EqualsNoCase(b); }
  friend StringBase operator+(const StringBase& a, const StringBase& b) {
    return Concat(a.begin_, a.Length(), b.begin_, b.Length());
  }
  friend StringBase operator+(const StringBase& a, const C* b) {
    return Concat(a.begin_, a.Length(), b, TextLength(b));
  }
  friend StringBase operator+(const C* a, const StringBase& b) {
    return Concat(a, TextLength(a), b.begin_, b.Length());
  }

  static uint32_t TextLength(const C* text);  // length of a NUL-terminated text; 0 for null

 private:
  static StringBase Concat(const C* a, uint32_t aLength, const C* b, uint32_t bLength);
  void InitRange(const C* text, uint32_t length);
  void InitConverted(const O* text, uint32_t length);
  void AppendRange(const C* text, uint32_t length);
  C* Grow(uint32_t count);  // room for count more characters; returns the old end
  void SetLength(uint32_t length);

  C* begin_;
  C* end_;          // the terminating NUL
  C* capacityEnd_;  // begin_ + capacity; the block holds capacity + 1 characters
};

template <>
void StringBase<wchar_t>::Deserialize(const uint8_t*& cursor, const uint8_t* bufferEnd);

extern template class StringBase<wchar_t>;
extern template class StringBase<char>;

using WString = StringBase<wchar_t>;
using NString = StringBase<char>;

}  // namespace hj::brx
