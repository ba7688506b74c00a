/*
 * Splits a request path into fixed elements with a Spirit grammar that appends a segment each time
 * one matches. ParseWholeText supplies the narrow text and turns a failed match into an error
 * status. Elements are added to those the instance already holds.
 */
#include "service_model/routing/request_time_url_parser.h"

#include "service_model/common/belmix_logger.h"
#include "service_model/routing/routing_grammar.h"

namespace belmix {
namespace {

namespace sp = boost::spirit::classic;

bool MatchPath(const char* first, const char* last, RoutingTemplateElements& elements) {
  ReserveElements(elements, first, last);
  const auto slash = sp::ch_p('/');
  // Any byte but '/' belongs to a segment, non-ASCII and NUL included.
  const auto segmentText = (+(
      sp::anychar_p -
      slash))[PushElementFunctor(elements, RoutingTemplateElement::kFixed, kTagRequestTimeURLParser,
                                 "RequestTimeURLParser::PushElementFunctor::operator()")];
  const auto run = slash >> *(segmentText >> !slash);
  // Repeating the run absorbs doubled slashes: "/a//b/" is one run for "/a/" and another for
  // "/b/", giving a and b. "/" alone matches with no segments.
  const auto path = +run;
  return sp::parse(first, last, path).full;
}

}  // namespace

void RequestTimeURLParser::parse(const hj::brx::WString& path, hj::brx::StatusChain& status) {
  const hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestTimeURLParser,
                                                  "RequestTimeURLParser::parse");
  if (status.IsError()) return;
  // Only a missing leading slash fails the match, since the grammar accepts anything after it; a
  // rejected path has therefore added no elements.
  routing_grammar::ParseWholeText(path, status, [this](const char* first, const char* last) {
    return MatchPath(first, last, elements_);
  });
  HJ_TRACE(Logger(), kTagRequestPathResult, scope.Function(), "%s routing template parse of '%s'",
           routing_grammar::Outcome(status), hj::brx::NString(path).c_str());
}

}  // namespace belmix
