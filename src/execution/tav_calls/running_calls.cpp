#include "execution/tav_calls/running_calls.h"

#include <algorithm>

namespace tarvel {

void RunningCalls::EraseFrom(std::vector<TavInstance*>& calls, TavInstance* call) {
  const auto found = std::find(calls.begin(), calls.end(), call);
  if (found == calls.end()) return;
  *found = calls.back();  // the order of a shard means nothing
  calls.pop_back();
}

size_t RunningCalls::Count() {
  size_t count = 0;
  ForEach([&count](TavInstance*) { ++count; });
  return count;
}

}  // namespace tarvel
