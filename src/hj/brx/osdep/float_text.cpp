/*
 * Runs sscanf with the calling thread switched to a "C" numeric locale and switches back before
 * judging the result, so a host's decimal comma has no effect.
 */
#include "hj/brx/osdep/float_text.h"

#include <locale.h>

#include <cstdio>

namespace hj::brx::osdep {

namespace {

locale_t NumericLocale() {
  // Created once on first use and kept for the process; a failed creation is kept too, and scans
  // then return false.
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

template <typename T>
bool Scan(const char* text, const char* format, T& value) {
  const locale_t locale = NumericLocale();
  if (locale == static_cast<locale_t>(0)) return false;
  T read{};
  const locale_t previous = uselocale(locale);
  const int fields = std::sscanf(text, format, &read);
  uselocale(previous);
  if (fields != 1) return false;
  value = read;
  return true;
}

}  // namespace

bool ScanFloat(const char* text, float& value) { return Scan(text, "%f", value); }
bool ScanFloat(const char* text, double& value) { return Scan(text, "%lf", value); }

}  // namespace hj::brx::osdep
