// Reads a routing template's default values (:name="value", ...) into ordered
// (name, value) pairs. Values keep their text between the quotes exactly as
// written: escapes are recognised (a backslash-quote does not end a value)
// but not decoded. An instance belongs to one thread at a time.
#pragma once

#include <vector>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "hj/brx/string_pair.h"

namespace belmix {

class DefaultStringParser final {
 public:
  using Pairs = std::vector<hj::brx::StringPair>;  // (name, value) in text order

  // Appends one pair to output per pair in text; the parser never clears or
  // owns output. A text that is not a whole list of pairs (the empty text
  // included) sets -67501; pairs appended before the failure stay, and callers
  // discard them. Does nothing when the status already holds an error.
  void parse(Pairs& output, const hj::brx::WString& text, hj::brx::StatusChain& status);

 private:
  class SetKeyFunctor;
  class SetValueFunctor;
  class PushKeyValuePairFunctor;

  bool MatchList(const char* first, const char* last);

  // The texts last matched; they stay between pairs.
  hj::brx::WString currentKey_;
  hj::brx::WString currentValue_;
  Pairs* output_ = nullptr;
};

}  // namespace belmix
