// The request-path grammar against a plain reading of its rules: a path
// starts with '/', and its segments are the non-empty stretches between slashes.
#include <optional>

#include "fuzz_text.h"
#include "service_model/routing/request_time_url_parser.h"
#include "service_model/common/service_model_status.h"

namespace belmix::fuzz {
namespace {

// An empty optional means a refused path, an empty vector an accepted one without segments, as for
// "/". The segments are views into the path, so its text must outlive them.
std::optional<std::vector<std::string_view>> Expected(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::vector<std::string_view> segments;
  for (size_t pos = 0; pos < path.size();) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    // For "//a/" the empty stretches at 0 and 1 are skipped, "a" is taken from 2 to 3, and pos
    // becomes 4, the size, which ends the loop.
    if (end > pos) segments.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return segments;
}

}  // namespace
}  // namespace belmix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace belmix::fuzz;
  const hj::brx::WString path = TextFromInput(data, size);
  belmix::RequestTimeURLParser parser;
  hj::brx::StatusChain status;
  parser.parse(path, status);

  // Kept in a named string because the expected segments point into it.
  const std::string narrow = Narrow(path);
  const auto expected = Expected(narrow);
  Check(status.code == (expected ? 0 : belmix::kStatusParseFailure), "accepted or refused");
  if (expected) {
    const belmix::RoutingTemplateElements& elements = parser.elements();
    Check(elements.size() == expected->size(), "segment count");
    for (size_t i = 0; i < elements.size(); ++i) {
      Check(elements[i].type == RoutingTemplateElement::kFixed, "segment type");
      Check(Narrow(elements[i].text) == (*expected)[i], "segment text");
    }
  }

  belmix::RequestTimeURLParser untouched;
  // After a refusal the status still carries the failure, so this parser must stay empty. After an
  // accepted path the check below passes whatever this parse gives.
  untouched.parse(path, status);  // an error status stays as it is
  Check(expected || (untouched.elements().empty() && status.code == belmix::kStatusParseFailure),
        "a parse on an error status does nothing");
  return 0;
}
