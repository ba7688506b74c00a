// Builds Tav descriptions for tests the way the service description reader
// does: terminals with typed parameters, arrays holding their one template
// element, waveforms of the fixed shape. Also fills a request clone's inputs
// and reads its outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service_model/kr_parameter.h"
#include "service_model/kr_scalar_parameter.h"
#include "service_model/tav_info.h"

namespace tarvel::testing {

using ParameterFactory = std::function<std::unique_ptr<belmix::IKRParameter>()>;

ParameterFactory Scalar(belmix::KRDataType type);
ParameterFactory Text(belmix::KRDataType type);
ParameterFactory Timestamp();
ParameterFactory Array(uint32_t dimensions, ParameterFactory element);
ParameterFactory Cluster(std::vector<std::pair<const wchar_t*, ParameterFactory>> elements);
ParameterFactory AnalogWaveform(belmix::KRDataType sampleType);
ParameterFactory DigitalWaveform();

struct TerminalSpec {
  const wchar_t* name;
  uint8_t connPaneNum;
  bool output;
  ParameterFactory make;
};

std::unique_ptr<belmix::TavInfo> Describe(const wchar_t* name, const std::string& path,
                                          belmix::MethodKind kind, uint32_t checksum, bool autoLoad,
                                          const std::vector<TerminalSpec>& terminals);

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
