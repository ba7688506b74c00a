// Recognises the line of the web server's configuration file that loads the
// web server's SSL module. Stateless; safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace belmix {

class HJWebServerConfParser {
 public:
  // True when the whole line, from its first character, is "LoadModule",
  // blanks, "sslInit", blanks, "libsslInitModule" and optional trailing white
  // space (space, tab, CR, LF). Words match exactly, case included.
  static bool IsSslConfig(const hj::brx::NString& line);
};

}  // namespace belmix
