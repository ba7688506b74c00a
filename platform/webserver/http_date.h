// HTTP dates (RFC 9110): formatting in IMF-fixdate and parsing of the three forms
// clients send. Thread-safe.
#pragma once

#include <ctime>
#include <string>

namespace webserver {

std::string FormatHttpDate(time_t when);
// The current time as an HTTP date, formatted once per second and thread.
const std::string& CurrentHttpDate();
bool ParseHttpDate(const std::string& text, time_t& when);

}  // namespace webserver
