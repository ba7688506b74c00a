// Reading keys of a service description: text values as wide text, fixed
// words by index, child section names and the refusal code. Internal to the
// description reader; stateless, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/ini_reader.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace tarvel::description {

// The value of key as wide text; false, with the empty text, when missing.
inline bool ReadText(IniStructForwardReferenceTag* ini, const hj::brx::NString& section,
                     const char* key, hj::brx::WString& out) {
  const char* value = nullptr;
  if (Ini_GetString(ini, section.c_str(), key, &value) != 1) {
    out = hj::brx::WString();
    return false;
  }
  out = hj::brx::WString(value);
  return true;
}

// The 1-based index of the first name equal to text (ignoring case), else 0.
template <size_t N>
uint32_t IndexOf(const wchar_t* const (&names)[N], const hj::brx::WString& text) {
  for (size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

// The section of a child: the parent's name, '_' and the child's name.
inline hj::brx::NString ChildSection(const hj::brx::NString& parent, const hj::brx::WString& name) {
  return parent + "_" + hj::brx::NString(name);
}

inline void Fail(hj::brx::StatusChain& status) { status.SetError(kStatusBadDescription); }

}  // namespace tarvel::description
