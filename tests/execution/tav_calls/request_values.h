// The values of a request: a clone of a registered description, its inputs
// filled and its outputs read back. Descriptions themselves come from
// support/tav_builder.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service_model/values/kr_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/tav_info.h"

namespace tarvel::testing {

// A clone of the registered description, as a request gets it.
std::unique_ptr<belmix::TavInfo> RequestOf(const belmix::TavInfo& registered);

belmix::IKRParameter* ParameterOf(const belmix::TavInfo& tavInfo, const wchar_t* name);

template <typename T>
void SetScalar(const belmix::TavInfo& tavInfo, const wchar_t* name, T value) {
  static_cast<belmix::KRScalarParameter*>(ParameterOf(tavInfo, name))->SetValue(value);
}
template <typename T>
T ScalarOf(const belmix::TavInfo& tavInfo, const wchar_t* name) {
  return static_cast<belmix::KRScalarParameter*>(ParameterOf(tavInfo, name))->getValueAs<T>();
}
void SetText(const belmix::TavInfo& tavInfo, const wchar_t* name, const std::string& utf8);
std::string TextOf(const belmix::IKRParameter* parameter);

// The values of a set array's innermost elements in row-major order, each
// rendered by its text ("1", "2.500000", "a"), and its shape, outermost
// first; "unset" for an array that is not set.
std::string ArrayText(belmix::IKRParameter* array);

}  // namespace tarvel::testing
