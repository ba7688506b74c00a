// Splits a text at single-character delimiters, as the service description
// reader needs. Keeps its own copies of text and delimiters; one thread at a time.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx {

template <typename S>
class Tokenizer {
 public:
  // Each character of delimiters is one delimiter. With returnEmpty, two
  // delimiters in a row yield an empty token, and so does a trailing delimiter.
  Tokenizer(const S& text, const S& delimiters, bool returnEmpty = false)
      : text_(text), delimiters_(delimiters), length_(text_.Length()), returnEmpty_(returnEmpty) {
    skipDelimiters();
  }
  virtual ~Tokenizer() = default;

  bool hasMoreTokens() const { return returnEmpty_ ? position_ <= length_ : position_ < length_; }

  S nextToken() {
    const uint32_t start = position_;
    while (position_ < length_ && !IsDelimiter(text_[position_])) ++position_;
    S token = text_.Substr(start, position_ - start);
    ++position_;  // over the delimiter that ended the token
    skipDelimiters();
    return token;
  }

 private:
  bool IsDelimiter(typename S::CharType ch) const { return delimiters_.Find(ch) != S::npos; }

  void skipDelimiters() {
    if (returnEmpty_) return;
    while (position_ < length_ && IsDelimiter(text_[position_])) ++position_;
  }

  S text_;
  S delimiters_;
  uint32_t position_ = 0;
  uint32_t length_;
  bool returnEmpty_;
};

}  // namespace hj::brx
