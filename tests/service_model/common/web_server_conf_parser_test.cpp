/*
 * Passes single configuration lines to a static check and compares its yes or no with a table. The
 * whole line has to match, case included: it starts with LoadModule in the first column and ends
 * after the last word, apart from trailing white space.
 */
#include "service_model/common/web_server_conf_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace belmix {
namespace {

struct LineRow {
  const char* name;
  std::string line;
  bool isSsl;
};

TEST(HJWebServerConfParser, IsSslConfig) {
  // A line end is accepted after the last word but not between words, and a vertical tab is
  // refused even at the end.
  const LineRow rows[] = {
      {"spaces", "LoadModule sslInit libsslInitModule", true},
      {"tabs and CR LF", "LoadModule\tsslInit \t libsslInitModule\r\n", true},
      {"trailing blanks", "LoadModule sslInit libsslInitModule  \t\n", true},
      {"leading blank", " LoadModule sslInit libsslInitModule", false},
      {"lower case", "loadmodule sslInit libsslInitModule", false},
      {"comment after", "LoadModule sslInit libsslInitModule # on", false},
      {"commented out", "# LoadModule sslInit libsslInitModule", false},
      {"no blank between words", "LoadModulesslInit libsslInitModule", false},
      {"newline between words", "LoadModule\nsslInit libsslInitModule", false},
      {"vertical tab after", "LoadModule sslInit libsslInitModule\v", false},
      {"other module", "LoadModule espHandler libespModule", false},
      {"empty", "", false},
  };
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(HJWebServerConfParser::IsSslConfig(hj::brx::NString(row.line.c_str())), row.isSsl);
  }
}

}  // namespace
}  // namespace belmix
