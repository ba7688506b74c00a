// The user's date, time and number settings: Windows locale pictures
// ("M/d/yyyy", "h:mm:ss tt") turned into strftime formats, and the pictures and
// the decimal separator read from the registry store, US English when unset.
// Stateless; safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// Picture letters become conversions ("dd" -> "%d", "h" -> "%#I", where '#'
// means no leading zero); quoted text is copied without its quotes, 'g' is
// dropped, a '%' is kept literal ("%%"), and a run longer than any listed
// ("yyy", "ddddd") gives nothing.
WString ConvertLocaleFormat(const WString& picture);

// The short-date and time pictures, converted; "%#m/%#d/%Y" and "%#I:%M:%S %p"
// when the registry holds none.
WString GetSystemDateFormat();
WString GetSystemTimeFormat();
// The decimal separator; "." when the registry holds none.
WString GetDecimalSeparator();

}  // namespace hj::brx::osdep
