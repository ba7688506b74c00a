// Lookups in a request head.
#include "request_head.h"

#include "webserver/mpr_string.h"

namespace webserver {

const std::string* RequestHead::field(const char* name) const {
  for (const auto& item : fields) {
    if (mprStrCmpAnyCase(item.first.c_str(), name) == 0) return &item.second;
  }
  return nullptr;
}

}  // namespace webserver
