// Pieces shared by the routing grammars (template, default string, request
// path). Rules that hold no action are built once and are immutable, so every
// request thread may use them at once; the parts with actions are built per
// parse around the caller's targets, as stack objects that allocate nothing.
#pragma once

#include <boost/spirit/include/classic_core.hpp>
#include <exception>
#include <new>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "service_model/common/service_model_status.h"

namespace belmix::routing_grammar {

// Every grammar runs over the narrow (UTF-8) text as a plain character range.
using Rule = boost::spirit::classic::rule<>;

// One or more of "a-zA-Z0-9_": the names of variables, wild cards and default keys.
const Rule& NameRule();

// Converts text to narrow text and runs matchAll(first, last), which answers
// whether its grammar matched the whole range. Anything short of a whole match
// sets -67501, running out of memory -67500; either drops the description.
// Does nothing when the status already holds an error.
template <typename MatchAll>
void ParseWholeText(const hj::brx::WString& text, hj::brx::StatusChain& status, MatchAll matchAll) {
  if (status.IsError()) return;
  int32_t code = kStatusParseFailure;
  try {
    const hj::brx::NString narrow(text);
    if (matchAll(narrow.begin(), narrow.end())) code = 0;
  } catch (const std::bad_alloc&) {
    code = kStatusModelOutOfMemory;
  } catch (const std::exception&) {
    code = kStatusParseFailure;  // text that cannot be converted does not parse
  }
  if (code != 0) status.SetError(code);
}

// The word the grammars' result lines give a parse.
inline const char* Outcome(const hj::brx::StatusChain& status) {
  return status.IsError() ? "Failed" : "Successful";
}

}  // namespace belmix::routing_grammar
