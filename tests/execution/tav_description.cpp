/*
 * Builds typed Tav descriptions from small factories and turns parameter values back into text for
 * comparison. A test composes factories such as an array of clusters, lists them in TerminalSpecs
 * and passes them to Describe, which runs each factory once per terminal. RequestOf then copies
 * the registered description, and the setters and readers work on that copy by terminal name.
 */
#include "execution/tav_description.h"

#include "service_model/kr_array_parameter.h"
#include "service_model/kr_cluster_parameter.h"
#include "service_model/kr_string_parameter.h"
#include "service_model/kr_timestamp_parameter.h"
#include "service_model/kr_waveform_parameter.h"
#include "service_model/terminal_param.h"

namespace tarvel::testing {

using belmix::IKRParameter;
using belmix::KRDataType;
using hj::brx::WString;

// The factories return a maker and not a parameter, so one spec list can build several
// descriptions that share no parameter objects.
ParameterFactory Scalar(KRDataType type) {
  return [type] { return std::make_unique<belmix::KRScalarParameter>(type); };
}

ParameterFactory Text(KRDataType type) {
  return [type] { return std::make_unique<belmix::KRStringParameter>(type); };
}

ParameterFactory Timestamp() {
  return [] { return std::make_unique<belmix::KRTimestampParameter>(); };
}

ParameterFactory Array(uint32_t dimensions, ParameterFactory element) {
  return [dimensions, element] {
    auto array = std::make_unique<belmix::KRArrayParameter>(dimensions);
    // The template element goes into the array that GetBaseArray answers, not directly into the
    // outer one, so the caller names only the innermost element type whatever the number of
    // dimensions.
    array->GetBaseArray()->addElementToEndOfList(element());
    return array;
  };
}

ParameterFactory Cluster(std::vector<std::pair<const wchar_t*, ParameterFactory>> elements) {
  // The vector is copied into the maker but its names are plain pointers, so they must outlive it;
  // string literals do.
  return [elements] {
    auto cluster = std::make_unique<belmix::KRClusterParameter>();
    for (const auto& [name, make] : elements) {
      std::unique_ptr<IKRParameter> element = make();
      element->setName(WString(name));
      cluster->addElementToEndOfList(std::move(element));
    }
    return cluster;
  };
}

ParameterFactory AnalogWaveform(KRDataType sampleType) {
  return [sampleType] { return std::make_unique<belmix::KRAnalogWaveformParameter>(sampleType); };
}

ParameterFactory DigitalWaveform() {
  return [] { return std::make_unique<belmix::KRDigitalWaveformParameter>(); };
}

std::unique_ptr<belmix::TavInfo> Describe(const wchar_t* name, const std::string& path,
                                          belmix::MethodKind kind, uint32_t checksum, bool autoLoad,
                                          const std::vector<TerminalSpec>& terminals) {
  auto tavInfo = std::make_unique<belmix::TavInfo>(
      WString(name), WString(path.c_str()), kind, WString(L"Calc"), WString(), checksum, autoLoad,
      false, true, belmix::TerminalOutputType::JSON, true, false);
  for (const TerminalSpec& spec : terminals) {
    auto terminal = std::make_unique<belmix::TerminalParam>(WString(spec.name), spec.connPaneNum,
                                                            spec.output ? 1 : 0);
    terminal->setParameter(spec.make());
    tavInfo->addTerminalToEndOfList(std::move(terminal));
  }
  return tavInfo;
}

std::unique_ptr<belmix::TavInfo> RequestOf(const belmix::TavInfo& registered) {
  // Clone hands the new object back through the pointer reference, and it is wrapped at once so
  // that the caller owns it.
  belmix::TavInfo* clone = nullptr;
  registered.Clone(clone);
  return std::unique_ptr<belmix::TavInfo>(clone);
}

// Answers null for an unknown name. The setters and ScalarOf use the result unchecked, so they
// need a terminal that exists and has the matching parameter type.
IKRParameter* ParameterOf(const belmix::TavInfo& tavInfo, const wchar_t* name) {
  belmix::TerminalParam* terminal = tavInfo.findTerminal(WString(name));
  return terminal != nullptr ? terminal->getParameter() : nullptr;
}

void SetText(const belmix::TavInfo& tavInfo, const wchar_t* name, const std::string& utf8) {
  static_cast<belmix::KRStringParameter*>(ParameterOf(tavInfo, name))
      ->SetValue(WString(utf8.c_str()));
}

std::string TextOf(const IKRParameter* parameter) {
  WString text;
  hj::brx::StatusChain status;
  parameter->GetStringValue(text, status);
  return hj::brx::NString(text).c_str();
}

namespace {

// Goes down one dimension per call until the elements are plain values. All calls append to the
// same string, so the commas run on across rows and only the shape tells where a row ends.
void AppendValues(belmix::KRArrayParameter& array, std::string& values) {
  for (uint32_t i = 0; i < array.getCount(); ++i) {
    IKRParameter* element = array.getElements().At(i);
    if (array.getDimensions() >= 2) {
      AppendValues(static_cast<belmix::KRArrayParameter&>(*element), values);
    } else {
      values += (values.empty() ? "" : ",") + TextOf(element);
    }
  }
}

}  // namespace

// A set array of two rows with three values each gives "2x3:1,2,3,4,5,6".
std::string ArrayText(IKRParameter* parameter) {
  auto& array = static_cast<belmix::KRArrayParameter&>(*parameter);
  if (!array.IsValueSet()) return "unset";
  std::string shape;
  // The shape is measured along the first element of each level, which describes the whole array
  // only when all rows have equal length. The walk stops before the last level's elements, since
  // those are no longer arrays.
  belmix::KRArrayParameter* level = &array;
  for (uint32_t d = 0; d < array.getDimensions(); ++d) {
    shape += (shape.empty() ? "" : "x") + std::to_string(level->getCount());
    if (d + 1 < array.getDimensions()) {
      level = static_cast<belmix::KRArrayParameter*>(level->getElements().Front());
    }
  }
  std::string values;
  AppendValues(array, values);
  return shape + ":" + values;
}

}  // namespace tarvel::testing
