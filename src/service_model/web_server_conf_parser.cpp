#include "service_model/web_server_conf_parser.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

namespace belmix {

bool HJWebServerConfParser::IsSslConfig(const hj::brx::NString& line) {
  namespace sp = boost::spirit::classic;
  // Built per call: classic rules are cheap and no state is shared by threads.
  const sp::rule<> blanks = +sp::blank_p;
  const sp::rule<> sslLine = sp::str_p("LoadModule") >> blanks >> sp::str_p("sslInit") >> blanks >>
                             sp::str_p("libsslInitModule") >> *sp::chset_p(" \t\r\n");
  const bool found = sp::parse(line.begin(), line.end(), sslLine).full;
  // trace (tag 42): "%s SSL Configuration in '%s'" with "Found" or "Did not find" and the line
  return found;
}

}  // namespace belmix
