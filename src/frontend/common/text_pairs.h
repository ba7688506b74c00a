// Names with their values, in order: what the request API collects from a
// variable object before it hands them to the caller's arrays or list.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvel {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace tarvel
