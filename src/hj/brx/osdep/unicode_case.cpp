/*
 * Maps single code points through the C library's tables, with one locale handle shared by both
 * directions.
 */
#include "hj/brx/osdep/unicode_case.h"

#include <locale.h>
#include <wctype.h>

namespace hj::brx::osdep {

namespace {

locale_t CaseLocale() {
  // Made once, on the first call, and kept for the life of the process, so no caller frees it.
  static const locale_t locale = [] {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8 != static_cast<locale_t>(0)
               ? utf8
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace

uint32_t UnicodeLowerCase(uint32_t codePoint) {
  return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(codePoint), CaseLocale()));
}

uint32_t UnicodeUpperCase(uint32_t codePoint) {
  return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(codePoint), CaseLocale()));
}

}  // namespace hj::brx::osdep
