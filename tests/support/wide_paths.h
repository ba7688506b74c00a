// The runtime's wide strings beside the scratch directory's paths, for tests
// that link the foundation.
#pragma once

#include <string>

#include "hj/brx/string_base.h"
#include "support/scratch_directory.h"

namespace hj::support {

inline std::wstring Wide(const hj::brx::WString& text) {
  return std::wstring(text.c_str(), text.Length());
}

// The absolute path of relative in scratch, as the runtime's file functions take it.
inline hj::brx::WString WidePath(const ScratchDirectory& scratch,
                                 const std::string& relative = std::string()) {
  return hj::brx::WString(scratch.Path(relative).c_str());
}

}  // namespace hj::support
