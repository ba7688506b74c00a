// Builds Tav descriptions for tests the way the description reader does:
// TavBuilder(L"Add").Input(L"a", KRDataType::I32).Output(L"sum", KRDataType::I32).Build().
// Terminals get connector-pane numbers in the order they are added.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "service_model/kr_array_parameter.h"
#include "service_model/kr_cluster_parameter.h"
#include "service_model/kr_scalar_parameter.h"
#include "service_model/kr_string_parameter.h"
#include "service_model/kr_timestamp_parameter.h"
#include "service_model/kr_waveform_parameter.h"
#include "service_model/tav_info.h"

namespace belmix::testing {

// A new unset value of a String, Path, Timestamp or scalar type, named name.
inline std::unique_ptr<IKRParameter> MakeValue(KRDataType type, const wchar_t* name = L"") {
  std::unique_ptr<IKRParameter> value;
  if (IsTextType(type)) {
    value = std::make_unique<KRStringParameter>(type);
  } else if (type == KRDataType::Timestamp) {
    value = std::make_unique<KRTimestampParameter>();
  } else {
    value = std::make_unique<KRScalarParameter>(type);
  }
  value->setName(hj::brx::WString(name));
  return value;
}

// An array of dimensions whose innermost template is an unset value of elementType.
inline std::unique_ptr<KRArrayParameter> MakeArray(uint32_t dimensions, KRDataType elementType,
                                                   const wchar_t* name = L"",
                                                   const wchar_t* elementName = L"") {
  auto array = std::make_unique<KRArrayParameter>(dimensions);
  array->setName(hj::brx::WString(name));
  array->GetBaseArray()->addElementToEndOfList(MakeValue(elementType, elementName));
  return array;
}

class TavBuilder {
 public:
  explicit TavBuilder(const wchar_t* name, TerminalOutputType outputType = TerminalOutputType::JSON)
      : tav_(std::make_unique<TavInfo>(hj::brx::WString(name), hj::brx::WString(L"/tavs/t.tav"),
                                       MethodKind::WebMethod, hj::brx::WString(L"Service"),
                                       hj::brx::WString(), 0u, false, false, true, outputType, true,
                                       true)) {}

  TavBuilder& Input(const wchar_t* name, KRDataType type) {
    return Add(name, 0, MakeValue(type, name));
  }
  TavBuilder& Output(const wchar_t* name, KRDataType type) {
    return Add(name, 1, MakeValue(type, name));
  }
  // A terminal with any value tree (arrays, clusters, waveforms); the value
  // takes the terminal's name.
  TavBuilder& Add(const wchar_t* name, uint8_t isOutput, std::unique_ptr<IKRParameter> value) {
    value->setName(hj::brx::WString(name));
    auto terminal = std::make_unique<TerminalParam>(hj::brx::WString(name), nextPane_++, isOutput);
    terminal->setParameter(std::move(value));
    tav_->addTerminalToEndOfList(std::move(terminal));
    return *this;
  }

  std::unique_ptr<TavInfo> Build() { return std::move(tav_); }

 private:
  std::unique_ptr<TavInfo> tav_;
  uint8_t nextPane_ = 0;
};

}  // namespace belmix::testing
