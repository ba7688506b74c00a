// A name of the maker's networking protocol ("\\.\HJ_WebServices\svc\State")
// parsed into its components and its kind, as the server-point library reads
// it. Built once from a wide text and read-only afterwards; a plain value.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"
#include "hj/brx/vector.h"

namespace hj::brx {

class SarnURL {
 public:
  static constexpr int32_t kNamedMachine = 1;  // "\\host..."
  static constexpr int32_t kLocalMachine = 2;  // "\\...."
  static constexpr int32_t kRooted = 3;        // "\..."
  static constexpr int32_t kRelative = 4;

  struct Element {
    WString name;           // quotes removed; empty only for ".."
    wchar_t separator = 0;  // '.', '\' or 0 for the first element
    bool isParent = false;  // a ".." element
    bool isFirst = false;   // separator is 0
  };

  // Throws exception::SyntaxError ("SyntaxError: " + text) for a text that is
  // not a valid name.
  explicit SarnURL(const WString& text);
  ~SarnURL();

  static bool IsValid(const WString& text);
  static int32_t PathKind(const WString& text);

  const Vector<Element>& Elements() const { return elements_; }
  int32_t Kind() const { return kind_; }

 private:
  void Parse(const WString& text);

  Vector<Element> elements_;
  int32_t kind_ = kRelative;
};

}  // namespace hj::brx
