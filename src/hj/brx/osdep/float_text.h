// Floating-point numbers read from text as C's "%f" and "%lf" read them under
// the "C" locale, whatever locale the host set: blanks skipped, decimal,
// exponent, hexadecimal, infinity and NaN forms, the rest of the text
// ignored. The locale is switched on the calling thread only. Thread-safe.
#pragma once

namespace hj::brx::osdep {

// False, value unchanged, when no number starts the text.
bool ScanFloat(const char* text, float& value);
bool ScanFloat(const char* text, double& value);

}  // namespace hj::brx::osdep
