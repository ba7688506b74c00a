// Escapes text for HTML element content and attribute values. Pure.
#pragma once

#include <string>
#include <string_view>

namespace webserver {

std::string EscapeHtml(std::string_view text);

}  // namespace webserver
