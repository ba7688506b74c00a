/*
 * Copies a tag's name into its fixed buffer whole or not at all: 127 characters fit, 128 give an
 * empty name.
 */
#include "traceengine/trace_tag.h"

#include <cstring>

namespace hj::traceengine {

TraceTag::TraceTag(const char* name, std::int32_t id, bool enabled) : id_(id), enabled_(enabled) {
  const std::size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length >= kNameSize) {
    name_[0] = '\0';
  } else {
    std::memcpy(name_, name != nullptr ? name : "", length);
    name_[length] = '\0';
  }
}

}  // namespace hj::traceengine
