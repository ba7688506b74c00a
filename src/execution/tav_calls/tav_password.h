// The Tav password: the runtime setting "TavPassword" that opens Tavs for
// caching, for the checksum test and for auxiliary Tavs. Exactly 4 lower-case
// ASCII letters, or none; it is never traced or logged (only whether one is
// set). A plain value, read-only once the application server holds it.
#pragma once

#include "hj/brx/string_base.h"

namespace tarvel {

class TavPassword {
 public:
  TavPassword() = default;  // none: Tavs are opened without a password

  // Takes text when it is exactly 4 lower-case ASCII letters; anything else
  // leaves no password and answers false. The empty text is "none" (true).
  bool Set(const hj::brx::NString& text);

  // From key "TavPassword" of section "Korlan" in the host program's INI file
  // (its directory, its base name, ".ini"); none without the file or key.
  // A value of the wrong form is refused with an error line and gives none.
  static TavPassword FromHostSettings();

  bool IsEmpty() const { return text_.IsEmpty(); }
  // What the engine receives: null when there is none.
  const char* ForEngine() const { return text_.IsEmpty() ? nullptr : text_.c_str(); }

 private:
  hj::brx::NString text_;
};

}  // namespace tarvel
