/*
 * Matches one configuration line against a small character-level grammar and traces the verdict.
 */
#include "service_model/common/web_server_conf_parser.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "service_model/common/belmix_logger.h"

namespace belmix {

bool HJWebServerConfParser::IsSslConfig(const hj::brx::NString& line) {
  const hj::traceengine::FunctionTraceScope scope(Logger(), kTagSslProbe,
                                                  "HJWebServerConfParser::IsSslConfig");
  namespace sp = boost::spirit::classic;
  // Built per call: classic rules are cheap and no state is shared by threads.
  const sp::rule<> blanks = +sp::blank_p;
  // The parser runs without a skipper, so white space counts and each gap must be spelled out:
  // "LoadModule sslInit" with one or more spaces or tabs between matches, "LoadModulesslInit" does
  // not.
  const sp::rule<> sslLine = sp::str_p("LoadModule") >> blanks >> sp::str_p("sslInit") >> blanks >>
                             sp::str_p("libsslInitModule") >> *sp::chset_p(" \t\r\n");
  // full demands that the line is used up; a mere prefix match is not enough.
  const bool found = sp::parse(line.begin(), line.end(), sslLine).full;
  HJ_TRACE_DETAIL(scope, "%s SSL Configuration in '%s'", found ? "Found" : "Did not find",
                  line.c_str());
  return found;
}

}  // namespace belmix
