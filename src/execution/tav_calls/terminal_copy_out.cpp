// Output values out of terminals, before and after a run.
#include <cstring>
#include <new>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_handle_text.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/tav_calls/terminal_copy.h"
#include "execution/tav_calls/terminal_type_match.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using belmix::IKRParameter;
using belmix::KRArrayParameter;
using belmix::KRClusterParameter;
using belmix::KRDataType;
using hj::brx::StatusChain;

constexpr const char* kFunction = "TavInstance::FillParamValueFromKR";

// The engine's sizes of an array block, outermost first.
using Shape = std::vector<int64_t>;

void FillText(const KRCIntFunctions90& functions, IKRParameter& parameter, void* data) {
  auto& text = static_cast<belmix::KRStringParameter&>(parameter);
  if (parameter.getType() == KRDataType::String) {
    // The engine holds an empty text as a null handle: it is a value all the
    // same, so an array element keeps its place when rendered.
    text.SetValue(hj::brx::WString(ReadHandleText(functions, *static_cast<KRHandle*>(data))));
    return;
  }
  KRHandle handle = nullptr;
  if (functions.PathToStringHandle(*static_cast<KRPath*>(data), &handle) != 0) return;
  hj::brx::NString bytes;
  try {
    bytes = ReadHandleText(functions, handle);
  } catch (...) {
    DisposeHandle(functions, handle);
    throw;
  }
  DisposeHandle(functions, handle);
  text.SetValue(hj::brx::WString(bytes));
}

// Fills the elements of a cluster (or of a waveform's components) in order.
void FillElements(const KRCIntFunctions90& functions, KRClusterParameter& cluster, void* data,
                  KRTypeDesc desc, bool digital, StatusChain& status) {
  for (uint32_t i = 0; i < cluster.getCount() && !status.IsError(); ++i) {
    KRTypeDesc elementDesc = nullptr;
    void* element = functions.ArrayElementPtr2(desc, data, i, &elementDesc);
    if (digital && functions.IsNestedWaveform(elementDesc) == 1) {
      elementDesc = functions.WaveformComponentsType(elementDesc);
    }
    FillParamValueFromKR(functions, *cluster.getElements().At(i), element, elementDesc, status);
  }
  cluster.ValueSet(true);
}

void FillWaveform(const KRCIntFunctions90& functions, KRClusterParameter& waveform, void* data,
                  KRTypeDesc desc, StatusChain& status) {
  const KRTypeDesc components = functions.WaveformComponentsType(desc);
  if (components == nullptr) {
    waveform.ValueSet(true);
    return;
  }
  FillElements(functions, waveform, data, components,
               waveform.getType() == KRDataType::DigitalWaveform, status);
}

// The sizes of the array's block for the declared dimensions; false when
// one is negative or the element count does not fit 32 bits.
bool ReadShape(const void* block, uint32_t dimensions, Shape* shape, int64_t* count) {
  *count = 1;
  for (uint32_t d = 0; d < dimensions; ++d) {
    int32_t size;
    std::memcpy(&size, static_cast<const char*>(block) + 4 * d, sizeof size);
    if (size < 0) return false;
    *count *= size;
    if (*count > INT32_MAX) return false;
    shape->push_back(size);
  }
  return true;
}

// Gives every sub-array of level the engine's size there: surplus elements
// go (the first always stays, as the template) and missing ones are clones
// of the first, so no element outlives the result it came from.
void Reshape(KRArrayParameter& array, const Shape& shape, size_t level) {
  const int64_t size = shape[level] < 1 ? 1 : shape[level];
  while (array.getCount() > size) array.removeTailElement();
  IKRParameter* first = array.getElements().Front();
  if (first == nullptr) return;  // no template: nothing to grow from
  while (array.getCount() < size) {
    array.addElementToEndOfList(std::unique_ptr<IKRParameter>(first->cloneYourself()));
  }
  if (level + 1 == shape.size()) return;
  for (uint32_t i = 0; i < array.getCount(); ++i) {
    if (auto* row = dynamic_cast<KRArrayParameter*>(array.getElements().At(i))) {
      Reshape(*row, shape, level + 1);
    }
  }
}

// Fills the innermost elements in row-major order; index counts them.
void FillRows(const KRCIntFunctions90& functions, KRArrayParameter& array, void* block,
              KRTypeDesc desc, int64_t& index, StatusChain& status) {
  for (uint32_t i = 0; i < array.getCount() && !status.IsError(); ++i) {
    IKRParameter* element = array.getElements().At(i);
    if (array.getDimensions() >= 2) {
      if (auto* row = dynamic_cast<KRArrayParameter*>(element)) {
        FillRows(functions, *row, block, desc, index, status);
      }
      continue;
    }
    KRTypeDesc elementDesc = nullptr;
    void* data = functions.ArrayElementPtr(desc, block, index++, &elementDesc);
    FillParamValueFromKR(functions, *element, data, elementDesc, status);
  }
}

void FillArray(const KRCIntFunctions90& functions, KRArrayParameter& array, void* data,
               KRTypeDesc desc, StatusChain& status) {
  const KRHandle handle = *static_cast<KRHandle*>(data);
  if (handle == nullptr || *handle == nullptr || array.getDimensions() == 0) return;
  void* block = *handle;
  Shape shape;
  int64_t count = 0;
  if (!ReadShape(block, array.getDimensions(), &shape, &count)) return;
  if (count < 1) {
    // An empty result: drop what an earlier read left and show nothing.
    Reshape(array, shape, 0);
    array.ValueSet(false);
    return;
  }
  // The last element must lie inside the block, so sizes the description
  // does not match are refused before anything is grown.
  if (functions.ArrayElementPtr(desc, block, count - 1, nullptr) == nullptr) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "Array shape does not match the terminal; count=[%lld]",
                                static_cast<long long>(count));
    status.SetError(kStatusUnsupportedType);
    return;
  }
  Reshape(array, shape, 0);
  int64_t index = 0;
  FillRows(functions, array, block, desc, index, status);
  array.ValueSet(true);
}

void FillScalar(IKRParameter& parameter, const void* data) {
  auto& scalar = static_cast<belmix::KRScalarParameter&>(parameter);
  if (parameter.getType() == KRDataType::Bool) {
    scalar.SetValue<uint8_t>(*static_cast<const uint8_t*>(data) != 0 ? 1 : 0);
  } else {
    scalar.SetValueFrom(data);
  }
}

}  // namespace

void FillParamValueFromKR(const KRCIntFunctions90& functions, IKRParameter& parameter, void* data,
                          KRTypeDesc desc, StatusChain& status) {
  if (status.IsError()) return;
  if (data == nullptr) {
    status.SetError(kStatusNoFunctionTable);
    return;
  }
  const KRDataType type = parameter.getType();
  if (!TerminalHasType(type, desc)) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "FillParamValueFromKR datatype does not match the terminal; "
                                "type=[%d] engineType=[%d]",
                                static_cast<int>(type), EngineTypeCode(desc));
    status.SetError(kStatusUnsupportedType);
    return;
  }
  try {
    switch (type) {
      case KRDataType::String:
      case KRDataType::Path: FillText(functions, parameter, data); return;
      case KRDataType::Timestamp: {
        KRTimestamp time;
        std::memcpy(&time, data, sizeof time);
        static_cast<belmix::KRTimestampParameter&>(parameter).SetTime(
            hj::brx::AbsTime(time.fraction, time.seconds));
        return;
      }
      case KRDataType::Cluster:
        FillElements(functions, static_cast<KRClusterParameter&>(parameter), data, desc, false,
                     status);
        return;
      case KRDataType::Array:
        FillArray(functions, static_cast<KRArrayParameter&>(parameter), data, desc, status);
        return;
      case KRDataType::AnalogWaveform:
      case KRDataType::DigitalWaveform:
        FillWaveform(functions, static_cast<KRClusterParameter&>(parameter), data, desc, status);
        return;
      default:
        FillScalar(parameter, data);  // Bool to DBL: the type matched
        return;
    }
  } catch (const std::bad_alloc&) {
    hj::traceengine::TraceError(Logger(), kFunction, "Out of memory; type=[%d]",
                                static_cast<int>(type));
    status.SetError(kStatusAllocationFailure);
  }
}

void CopyParamDataFromTerminal(I_TavRef& tavRef, IKRParameter& parameter, uint8_t connPaneNum,
                               StatusChain& status) {
  if (status.IsError()) return;
  void* data = nullptr;
  KRTypeDesc desc = nullptr;
  uint32_t error = 0;
  if (tavRef.GetParam(connPaneNum, &data, &desc, &error) != S_OK || data == nullptr) return;
  const KRCIntFunctions90 functions(tavRef.GetCIntFunctionTable());
  FillParamValueFromKR(functions, parameter, data, desc, status);
}

}  // namespace tarvel
