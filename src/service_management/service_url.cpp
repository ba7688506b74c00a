/*
 * Finds the end of the segment by scanning and copies nothing, so both results last only as long
 * as url.
 */
#include "service_management/service_url.h"

#include <cstring>

namespace tarvel {

ServiceUrl SplitServiceUrl(const char* url) {
  const char* first = *url == '/' ? url + 1 : url;
  const char* end = std::strchr(first, '/');
  if (end == nullptr) end = first + std::strlen(first);
  return {std::string_view(first, static_cast<std::size_t>(end - first)), end};
}

}  // namespace tarvel
