/*
 * Keeps each string in one NUL-terminated block, tracked by three pointers: start, end of text and
 * end of capacity. Constructors go through InitRange, which allocates the block; later edits
 * resize it through ReserveExact, which fits it closely, or Grow, which leaves spare room for
 * appends. Both can move the block, so the edits order their copies and resizes around that and
 * restore the NUL through SetLength. Searches and comparisons hand the character ranges to free
 * functions.
 */
#include "hj/brx/string_base.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "hj/brx/char_compare.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/code_page.h"
#include "hj/brx/safe_integer.h"
#include "hj/brx/string_search.h"
#include "hj/brx/task_allocator.h"

namespace hj::brx {

namespace {

constexpr const char* kOffsetOutOfRange = "String offset out of range";
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Bytes of a block for capacity characters plus the NUL, checked in 32 bits.
template <typename C>
uint32_t BlockBytes(uint32_t capacity) {
  // The NUL is counted here, so callers pass plain capacities: 5 two-byte characters need (5 + 1)
  // * 2 = 12 bytes, and capacity 0 still gets room for the NUL.
  return SafeInteger<uint32_t>::Multiply(SafeInteger<uint32_t>(capacity, 1u),
                                         static_cast<uint32_t>(sizeof(C)));
}

template <typename C>
void CopyChars(C* to, const C* from, uint32_t count) {
  // Erase, Replace and Assign slide text within one block, so the ranges may overlap and memcpy
  // would not do. The zero test also lets Concat pass a null text of length 0.
  if (count != 0) std::memmove(to, from, static_cast<size_t>(count) * sizeof(C));
}

[[noreturn]] void ThrowOffsetOutOfRange() { HJ_THROW(exception::OutOfRange2(kOffsetOutOfRange)); }

}  // namespace

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::TextLength(const C* text) {
  return text == nullptr ? 0 : NumericCast<uint32_t>(std::char_traits<C>::length(text));
}

// ---- construction -------------------------------------------------------

template <typename C, typename O, typename X>
void StringBase<C, O, X>::InitRange(const C* text, uint32_t length) {
  // A throw here leaves nothing to free, as the members are not yet set and a constructor that
  // throws runs no destructor.
  begin_ = static_cast<C*>(CoTaskAlloc(BlockBytes<C>(length)));
  // With null text the characters before the NUL stay uninitialized, and the caller must fill all
  // of them.
  if (text != nullptr) CopyChars(begin_, text, length);
  end_ = capacityEnd_ = begin_ + length;
  *end_ = C();
}

template <typename C, typename O, typename X>
void StringBase<C, O, X>::InitConverted(const O* text, uint32_t length) {
  // Measured first so that the block is allocated once at its final size and the conversion writes
  // straight into it.
  const uint32_t converted = osdep::ConvertedLength(text, length, osdep::kCodePageSystem);
  InitRange(nullptr, converted);
  osdep::ConvertText(text, length, osdep::kCodePageSystem, begin_);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase() {
  // Even an empty string owns a block of one character, so c_str() is a valid terminated text and
  // the edits need no null test for begin_.
  InitRange(nullptr, 0);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(uint32_t count, C ch) {
  InitRange(nullptr, count);
  std::fill(begin_, end_, ch);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const C* text) {
  InitRange(text, TextLength(text));
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const C* text, uint32_t length) {
  // Without the null test, a null text with a nonzero length would give a string of uninitialized
  // characters.
  InitRange(text, text == nullptr ? 0 : length);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const C* first, const C* last) {
  InitRange(first, NumericCast<uint32_t>(last - first));
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const O* text) {
  InitConverted(text, OtherString::TextLength(text));
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const O* text, uint32_t length) {
  InitConverted(text, text == nullptr ? 0 : length);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const OtherString& other) {
  InitConverted(other.c_str(), other.Length());
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(const StringBase& other) {
  InitRange(other.begin_, other.Length());
}

// Takes an empty block of its own before swapping, because other must still own a terminated block
// afterwards. That allocation can throw, which is why this constructor is not noexcept.
template <typename C, typename O, typename X>
StringBase<C, O, X>::StringBase(StringBase&& other) {
  InitRange(nullptr, 0);
  Swap(other);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>::~StringBase() {
  CoTaskFree(begin_);
  begin_ = nullptr;
}

// ---- assignment and block reuse -----------------------------------------

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::operator=(const StringBase& other) {
  // Blocks are not shared between strings, so equal starts mean self-assignment.
  if (other.begin_ != begin_) Assign(other.begin_, other.Length());
  return *this;
}

// Exchanges the blocks, so other ends up with this string's former text rather than empty. Nothing
// is allocated.
template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::operator=(StringBase&& other) noexcept {
  Swap(other);
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::operator=(const C* text) {
  return Assign(text, TextLength(text));
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::operator=(const O* text) {
  // Converted into a temporary first: a throw leaves this string unchanged, and after the swap the
  // temporary frees the old block.
  StringBase converted(text);
  Swap(converted);
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Assign(const C* text, uint32_t length) {
  if (text == nullptr) length = 0;
  // std::less orders pointers into unrelated blocks consistently, which the built-in < does not
  // promise.
  const std::less<const C*> before;
  // Text may be a piece of this very string. For "abcdef", Assign(c_str() + 2, 3) moves "cde" to
  // the front, and the length is then cut to 3.
  const bool ownText = length != 0 && !before(text, begin_) && before(text, end_);
  if (ownText) {
    // Move the piece to the front first: a reallocation below may move the block.
    CopyChars(begin_, text, length);
    // A piece within the text is no longer than the capacity, so this call keeps or shrinks the
    // block and does not grow it.
    ReserveExact(length);
  } else {
    ReserveExact(length);
    CopyChars(begin_, text, length);
  }
  SetLength(length);
  return *this;
}

// With capacity 10, n = 12 reallocates to 13 characters, n from 5 to 10 keeps the block, and n = 4
// tries to shrink it to 5 characters.
template <typename C, typename O, typename X>
void StringBase<C, O, X>::ReserveExact(uint32_t n) {
  const uint32_t capacity = Capacity();
  // Taken before the block can move: end_ points into the old block until SetLength rebuilds it
  // below.
  const uint32_t kept = std::min(n, Length());
  if (n > capacity) {
    // A throw here comes before any member changes, so the string keeps its old text and block.
    begin_ = static_cast<C*>(CoTaskRealloc(begin_, BlockBytes<C>(n)));
    capacityEnd_ = begin_ + n;
  } else if (capacity > 2 * static_cast<uint64_t>(n)) {
    // Giving memory back is optional: when shrinking fails the block stays, so
    // the callers that moved characters first never see a throw.
    if (C* smaller = static_cast<C*>(CoTaskReallocNoThrow(begin_, BlockBytes<C>(n)))) {
      begin_ = smaller;
      capacityEnd_ = begin_ + n;
    }
  }
  SetLength(kept);
}

// Needs length <= Capacity(), which is not checked. It writes only the NUL, so characters newly
// included must be filled by the caller.
template <typename C, typename O, typename X>
void StringBase<C, O, X>::SetLength(uint32_t length) {
  end_ = begin_ + length;
  *end_ = C();
}

template <typename C, typename O, typename X>
void StringBase<C, O, X>::Swap(StringBase& other) noexcept {
  std::swap(begin_, other.begin_);
  std::swap(end_, other.end_);
  std::swap(capacityEnd_, other.capacityEnd_);
}

// ---- growth and appending -----------------------------------------------

template <typename C, typename O, typename X>
C* StringBase<C, O, X>::Grow(uint32_t count) {
  const uint32_t length = Length();
  // Subtracting from the capacity cannot wrap, while length + count could.
  if (Capacity() - length >= count) return end_;
  const uint32_t required = SafeInteger<uint32_t>(length, count);
  // Prefer twice the required room; checked without throwing, and when that
  // does not fit or the allocation fails, take exactly what is required.
  const uint64_t preferred = 2 * static_cast<uint64_t>(required);
  // For length 10 and count 5, required is 15 and preferred 30, so the block asked for holds 31
  // characters. The 64-bit sums cannot wrap.
  const uint64_t preferredBytes = (preferred + 1) * sizeof(C);
  C* block = nullptr;
  // This cast can cut off high bits, but only for sizes the next test turns down, and then
  // capacity is replaced by required.
  uint32_t capacity = static_cast<uint32_t>(preferred);
  if (preferred + 1 <= kMax32 && preferredBytes <= kMax32) {
    block = static_cast<C*>(CoTaskReallocNoThrow(begin_, static_cast<size_t>(preferredBytes)));
  }
  // Null means the larger size was out of range or refused. The old block is still valid in both
  // cases, so a throw from this second attempt leaves the string intact.
  if (block == nullptr) {
    block = static_cast<C*>(CoTaskRealloc(begin_, BlockBytes<C>(required)));
    capacity = required;
  }
  begin_ = block;
  end_ = block + length;
  capacityEnd_ = block + capacity;
  return end_;
}

template <typename C, typename O, typename X>
void StringBase<C, O, X>::AppendRange(const C* text, uint32_t length) {
  if (text == nullptr || length == 0) return;
  const std::less<const C*> before;
  // The bound takes in the whole block, including the NUL slot and spare room, since any pointer
  // into it goes stale when Grow moves it.
  const bool ownText = !before(text, begin_) && before(text, capacityEnd_ + 1);
  // Kept as an offset because it survives the move. Appending "abc" to itself at capacity 3 moves
  // to a larger block, and offset 0 then finds the text at the new begin_.
  const ptrdiff_t offset = text - begin_;
  C* at = Grow(length);
  if (ownText) text = begin_ + offset;  // re-based onto the grown block
  CopyChars(at, text, length);
  SetLength(static_cast<uint32_t>(at - begin_) + length);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Append(uint32_t count, C ch) {
  // A count of 0 is harmless: Grow returns the current end and the same length is set again.
  C* at = Grow(count);
  std::fill(at, at + count, ch);
  SetLength(static_cast<uint32_t>(at - begin_) + count);
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Append(const StringBase& source, uint32_t pos,
                                                 uint32_t count) {
  const uint32_t sourceLength = source.Length();
  // A pos equal to the length is allowed and appends nothing. The clamp below also turns npos into
  // "to the end", and source may be this string because AppendRange re-bases the pointer.
  if (pos > sourceLength) ThrowOffsetOutOfRange();
  AppendRange(source.begin_ + pos, std::min(count, sourceLength - pos));
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Append(const C* text) {
  AppendRange(text, TextLength(text));
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Append(const C* text, uint32_t length) {
  AppendRange(text, length);
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X> StringBase<C, O, X>::Concat(const C* a, uint32_t aLength, const C* b,
                                                uint32_t bLength) {
  const uint32_t total = SafeInteger<uint32_t>(aLength, bLength);
  StringBase result;
  // Sets the room only; the length stays 0 until SetLength(total) has both pieces in place.
  result.ReserveExact(total);  // exactly total characters
  CopyChars(result.begin_, a, aLength);
  CopyChars(result.begin_ + aLength, b, bLength);
  result.SetLength(total);
  return result;
}

// ---- searches -----------------------------------------------------------

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::Find(const StringBase& needle, uint32_t pos) const {
  // npos and string_search::kNotFound have the same value, so results pass through untranslated.
  return string_search::Find(begin_, Length(), needle.begin_, needle.Length(), pos);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::Find(const C* needle, uint32_t pos) const {
  // A null needle counts as empty, and so matches at pos when pos is below the length.
  return string_search::Find(begin_, Length(), needle, TextLength(needle), pos);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::Find(C ch, uint32_t pos) const {
  return string_search::Find(begin_, Length(), &ch, 1, pos);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::ReverseFind(const StringBase& needle, uint32_t pos) const {
  // The default npos is clamped to the last start that fits: for "bc" in "abcabc" the search
  // begins at 6 - 2 = 4 and matches there.
  return string_search::ReverseFind(begin_, Length(), needle.begin_, needle.Length(), pos);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::ReverseFind(C ch, uint32_t pos) const {
  return string_search::ReverseFind(begin_, Length(), &ch, 1, pos);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::FindFirstOf(const C* set, uint32_t pos) const {
  return string_search::FindInSet(begin_, Length(), set, TextLength(set), pos, true);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::FindLastOf(const C* set, uint32_t pos) const {
  return string_search::ReverseFindInSet(begin_, Length(), set, TextLength(set), pos, true);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::FindFirstNotOf(const C* set, uint32_t pos) const {
  // With a null or empty set no character is excluded, so the result is pos itself when pos is
  // below the length.
  return string_search::FindInSet(begin_, Length(), set, TextLength(set), pos, false);
}

template <typename C, typename O, typename X>
uint32_t StringBase<C, O, X>::FindLastNotOf(const C* set, uint32_t pos) const {
  return string_search::ReverseFindInSet(begin_, Length(), set, TextLength(set), pos, false);
}

// ---- pieces and edits ---------------------------------------------------

template <typename C, typename O, typename X>
StringBase<C, O, X> StringBase<C, O, X>::Substr(uint32_t pos, uint32_t count) const {
  const uint32_t length = Length();
  if (pos > length) ThrowOffsetOutOfRange();
  // npos is tested first so that the checked sum is not formed for it. With length 5, pos 3 and
  // count 4, the sum 7 exceeds 5 and count becomes 2.
  if (count == npos || SafeInteger<uint32_t>(pos, count) > length) count = length - pos;
  return StringBase(begin_ + pos, count);
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Erase(uint32_t pos, uint32_t count) {
  const uint32_t length = Length();
  if (pos > length) ThrowOffsetOutOfRange();
  count = std::min(count, length - pos);
  // The tail must move before the block is fitted, or shrinking could cut it off. Erase(1, 2) on
  // "abcdef" moves "def" to index 1, and ReserveExact(4) ends the text at "adef".
  CopyChars(begin_ + pos, begin_ + pos + count, length - pos - count);
  ReserveExact(length - count);
  return *this;
}

template <typename C, typename O, typename X>
StringBase<C, O, X>& StringBase<C, O, X>::Replace(uint32_t pos, uint32_t count,
                                                  const StringBase& source, uint32_t sourcePos,
                                                  uint32_t sourceCount) {
  if (&source == this) {
    const StringBase copy(source);  // the edit below moves this string's characters
    // Recurses once only, as copy is a different object from this string.
    return Replace(pos, count, copy, sourcePos, sourceCount);
  }
  const uint32_t length = Length();
  if (pos > length || sourcePos > source.Length()) ThrowOffsetOutOfRange();
  count = std::min(count, length - pos);
  sourceCount = std::min(sourceCount, source.Length() - sourcePos);
  // Written as a subtraction so the test itself cannot wrap. It keeps the new length below
  // 0xFFFFFFFF, the value of npos.
  if (length - count >= 0xFFFFFFFFu - sourceCount) {
    HJ_THROW(exception::BoundExceeded2("Resulting string too large"));
  }
  // Replacing 2 characters at 1 of "abcdef" by "WXYZ" gives newLength 6 - 2 + 4 = 8 and tail 3;
  // "def" moves from 3 to 5, giving "aWXYZdef".
  const uint32_t newLength = length - count + sourceCount;
  const uint32_t tail = length - pos - count;
  // Growing needs the room before the tail moves right; shrinking must move the tail left before
  // the room goes. At equal length the tail already lies in place.
  if (newLength > length) {
    ReserveExact(newLength);
    CopyChars(begin_ + pos + sourceCount, begin_ + pos + count, tail);
  } else if (newLength < length) {
    CopyChars(begin_ + pos + sourceCount, begin_ + pos + count, tail);
    ReserveExact(newLength);
  }
  CopyChars(begin_ + pos, source.begin_ + sourcePos, sourceCount);
  SetLength(newLength);
  return *this;
}

// ---- comparisons --------------------------------------------------------

template <typename C, typename O, typename X>
int StringBase<C, O, X>::Compare(uint32_t pos, uint32_t count, const C* text, uint32_t n) const {
  const uint32_t length = Length();
  if (pos > length) ThrowOffsetOutOfRange();
  // Resolved before the clamp below; a null text compares as empty whatever n says.
  if (n == npos) n = TextLength(text);
  return CompareRangesNoCase(begin_ + pos, std::min(count, length - pos), text,
                             text == nullptr ? 0 : n);
}

// The operators use CompareNoCase instead, so two strings may be == while this result is nonzero.
template <typename C, typename O, typename X>
int StringBase<C, O, X>::Compare(const StringBase& other) const {
  return CompareChars(begin_, Length(), other.begin_, other.Length());
}

template <typename C, typename O, typename X>
int StringBase<C, O, X>::CompareNoCase(const StringBase& other) const {
  return CompareRangesNoCase(begin_, Length(), other.begin_, other.Length());
}

template <typename C, typename O, typename X>
bool StringBase<C, O, X>::EqualsNoCase(const C* text) const {
  return CompareRangesNoCase(begin_, Length(), text, TextLength(text)) == 0;
}

// The header declares both instantiations extern, so the member code is emitted here and another
// character type would not link. Deserialize has no generic definition and is not emitted by these
// lines.
template class StringBase<wchar_t>;
template class StringBase<char>;

}  // namespace hj::brx
