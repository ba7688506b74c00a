// HTTP dates.
#include "http_date.h"

#include <ctime>

namespace webserver {

// A document's Last-Modified is the same date request after request: one per
// thread is kept formatted.
std::string FormatHttpDate(time_t when) {
  thread_local time_t lastWhen = -1;
  thread_local std::string last;
  if (when == lastWhen && !last.empty()) return last;
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  last.assign(text, length);
  lastWhen = when;
  return last;
}

const std::string& CurrentHttpDate() {
  thread_local time_t cachedSecond = -1;
  thread_local std::string cached;
  const time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    cached = FormatHttpDate(now);
    cachedSecond = now;
  }
  return cached;
}

bool ParseHttpDate(const std::string& text, time_t& when) {
  // strptime's %a and %b read English names in the "C" locale, which the host never changes.
  static const char* const kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                       "%a %b %e %H:%M:%S %Y"};
  for (const char* form : kForms) {
    struct tm parts {};
    const char* end = strptime(text.c_str(), form, &parts);
    if (end != nullptr && *end == '\0') {
      when = timegm(&parts);
      return when != static_cast<time_t>(-1);
    }
  }
  return false;
}

}  // namespace webserver
