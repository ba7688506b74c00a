// Where mprLog writes and up to which level; set by the server from LogLevel and
// ErrorLog. Thread-safe.
#pragma once

#include <cstdio>

namespace webserver {

void SetLogOutput(int level, FILE* file);  // a null file means standard error

}  // namespace webserver
