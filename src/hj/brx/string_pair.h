// A name and a value, both wide strings (status-point attributes and the like).
// A plain value: a copy owns its own strings.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx {

struct StringPair {
  StringPair() = default;
  StringPair(const WString& firstText, const WString& secondText)
      : first(firstText), second(secondText) {}

  WString first;
  WString second;
};

}  // namespace hj::brx
