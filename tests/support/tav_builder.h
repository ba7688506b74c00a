// Builds Tav descriptions for tests as the service description reader does:
// TavBuilder(L"Add").Input(L"a", KRDataType::I32).Output(L"sum", KRDataType::I32).Build().
// Terminals take pane numbers in the order added unless given one (At). Value
// trees come from MakeValue and MakeArray, or from the factories (described
// once, made for every Tav). One builder per description, on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"
#include "service_model/values/kr_waveform_parameter.h"
#include "service_model/values/tav_info.h"

namespace hj::support {

using belmix::IKRParameter;
using belmix::KRDataType;

// A new unset value of a String, Path, Timestamp or scalar type, named name.
inline std::unique_ptr<IKRParameter> MakeValue(KRDataType type, const wchar_t* name = L"") {
  std::unique_ptr<IKRParameter> value;
  if (belmix::IsTextType(type)) {
    value = std::make_unique<belmix::KRStringParameter>(type);
  } else if (type == KRDataType::Timestamp) {
    value = std::make_unique<belmix::KRTimestampParameter>();
  } else {
    value = std::make_unique<belmix::KRScalarParameter>(type);
  }
  value->setName(hj::brx::WString(name));
  return value;
}

// An array of dimensions whose innermost template is an unset value of elementType.
inline std::unique_ptr<belmix::KRArrayParameter> MakeArray(uint32_t dimensions,
                                                           KRDataType elementType,
                                                           const wchar_t* name = L"",
                                                           const wchar_t* elementName = L"") {
  auto array = std::make_unique<belmix::KRArrayParameter>(dimensions);
  array->setName(hj::brx::WString(name));
  array->GetBaseArray()->addElementToEndOfList(MakeValue(elementType, elementName));
  return array;
}

// A value tree described once, made anew for each terminal.
using ParameterFactory = std::function<std::unique_ptr<IKRParameter>()>;

inline ParameterFactory Scalar(KRDataType type) {
  return [type] { return MakeValue(type); };
}
inline ParameterFactory Text(KRDataType type) { return Scalar(type); }
inline ParameterFactory Timestamp() { return Scalar(KRDataType::Timestamp); }
inline ParameterFactory Array(uint32_t dimensions, ParameterFactory element) {
  return [dimensions, element] {
    auto array = std::make_unique<belmix::KRArrayParameter>(dimensions);
    array->GetBaseArray()->addElementToEndOfList(element());
    return array;
  };
}
inline ParameterFactory Cluster(std::vector<std::pair<const wchar_t*, ParameterFactory>> elements) {
  return [elements] {
    auto cluster = std::make_unique<belmix::KRClusterParameter>();
    for (const auto& [name, make] : elements) {
      std::unique_ptr<IKRParameter> element = make();
      element->setName(hj::brx::WString(name));
      cluster->addElementToEndOfList(std::move(element));
    }
    return cluster;
  };
}
inline ParameterFactory AnalogWaveform(KRDataType sampleType) {
  return [sampleType] { return std::make_unique<belmix::KRAnalogWaveformParameter>(sampleType); };
}
inline ParameterFactory DigitalWaveform() {
  return [] { return std::make_unique<belmix::KRDigitalWaveformParameter>(); };
}

class TavBuilder {
 public:
  explicit TavBuilder(const wchar_t* name,
                      belmix::TerminalOutputType format = belmix::TerminalOutputType::JSON)
      : name_(name), format_(format) {}

  TavBuilder& Path(const std::string& path) { return Set(path_, path); }
  TavBuilder& Kind(belmix::MethodKind kind) { return Set(kind_, kind); }
  TavBuilder& Checksum(uint32_t checksum) { return Set(checksum_, checksum); }
  TavBuilder& AutoLoad(bool autoLoad) { return Set(autoLoad_, autoLoad); }
  TavBuilder& Service(const wchar_t* service) { return Set(service_, std::wstring(service)); }
  TavBuilder& HeaderMode(bool headerMode) { return Set(headerMode_, headerMode); }

  TavBuilder& Input(const wchar_t* name, KRDataType type) { return Add(name, 0, MakeValue(type)); }
  TavBuilder& Output(const wchar_t* name, KRDataType type) { return Add(name, 1, MakeValue(type)); }
  // A terminal with any value tree (arrays, clusters, waveforms) on the next
  // pane number; the value takes the terminal's name.
  TavBuilder& Add(const wchar_t* name, uint8_t isOutput, std::unique_ptr<IKRParameter> value) {
    return At(name, nextPane_, isOutput, std::move(value));
  }
  TavBuilder& At(const wchar_t* name, uint8_t pane, uint8_t isOutput,
                 std::unique_ptr<IKRParameter> value) {
    value->setName(hj::brx::WString(name));
    auto terminal = std::make_unique<belmix::TerminalParam>(hj::brx::WString(name), pane, isOutput);
    terminal->setParameter(std::move(value));
    terminals_.push_back(std::move(terminal));
    nextPane_ = static_cast<uint8_t>(pane + 1);
    return *this;
  }

  std::unique_ptr<belmix::TavInfo> Build() {
    using hj::brx::WString;
    auto tav = std::make_unique<belmix::TavInfo>(
        WString(name_.c_str()), WString(path_.c_str()), kind_, WString(service_.c_str()), WString(),
        checksum_, autoLoad_, false, true, format_, true, headerMode_);
    for (auto& terminal : terminals_) tav->addTerminalToEndOfList(std::move(terminal));
    terminals_.clear();
    return tav;
  }

 private:
  template <typename T, typename V>
  TavBuilder& Set(T& field, const V& value) {
    field = value;
    return *this;
  }

  std::wstring name_;
  belmix::TerminalOutputType format_;
  std::string path_ = "/tavs/t.tav";
  belmix::MethodKind kind_ = belmix::MethodKind::WebMethod;
  uint32_t checksum_ = 0;
  bool autoLoad_ = false;
  std::wstring service_ = L"Service";
  bool headerMode_ = true;
  std::vector<std::unique_ptr<belmix::TerminalParam>> terminals_;
  uint8_t nextPane_ = 0;
};

// One terminal of Describe: its name, pane number, direction and value tree.
struct TerminalSpec {
  const wchar_t* name;
  uint8_t connPaneNum;
  bool output;
  ParameterFactory make;
};

// A description as the execution tests register it: service "Calc", JSON,
// no header mode.
inline std::unique_ptr<belmix::TavInfo> Describe(const wchar_t* name, const std::string& path,
                                                 belmix::MethodKind kind, uint32_t checksum,
                                                 bool autoLoad,
                                                 const std::vector<TerminalSpec>& terminals) {
  TavBuilder builder(name);
  builder.Path(path).Kind(kind).Checksum(checksum).AutoLoad(autoLoad).Service(L"Calc").HeaderMode(
      false);
  for (const TerminalSpec& spec : terminals) {
    builder.At(spec.name, spec.connPaneNum, spec.output ? 1 : 0, spec.make());
  }
  return builder.Build();
}

}  // namespace hj::support
