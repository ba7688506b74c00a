// Escapes text for HTML element content and attribute values, so that request
// text and variables in error pages and script pages stay text. Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

std::string EscapeHtml(std::string_view text);

}  // namespace webserver
