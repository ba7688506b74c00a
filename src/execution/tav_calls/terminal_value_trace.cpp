// The value line of one terminal, as a call's inputs and outputs are traced.
#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/terminal_copy.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/common/tarvel_logger.h"
#include "service_model/values/terminal_param.h"

namespace tarvel {

namespace {

using belmix::KRDataType;
using belmix::KRScalarParameter;

constexpr const char* kFunction = "TavInstance::TraceTerminalValue";

// The label of each scalar type in its value line ("%d:%s" are the
// connector number and the terminal's name).
struct ScalarLine {
  KRDataType type;
  const char* format;
};
// The value conversion has to be %lld in each row, because IntegerValue hands over a long long
// whatever the type; a narrower conversion would misread the argument.
constexpr ScalarLine kIntegerLines[] = {
    {KRDataType::Bool, "(%d:%s) Bool pParam->value=[%lld]"},
    {KRDataType::I8, "(%d:%s) Int8 pParam->value=[%lld]"},
    {KRDataType::U8, "(%d:%s) UInt8 pParam->value=[%lld]"},
    {KRDataType::I16, "(%d:%s) Int16 pParam->value=[%lld]"},
    {KRDataType::U16, "(%d:%s) UInt16\tpParam->value=[%lld]"},
    {KRDataType::I32, "(%d:%s) Int32 pParam->value=[%lld]"},
    {KRDataType::U32, "(%d:%s) UInt32 pParam->value=[%lld]"},
    {KRDataType::I64, "(%d:%s) Int64 pParam->value=[%lld]"},
    {KRDataType::U64, "(%d:%s) UInt64\tpParam->value=[%lld]"},
};

// Reads the value at its own width and signedness before widening, so the byte 0xFF shows as 255
// for U8 and as -1 for I8.
long long IntegerValue(const KRScalarParameter& scalar) {
  switch (scalar.getType()) {
    case KRDataType::Bool:
    case KRDataType::I8: return scalar.getValueAs<int8_t>();
    case KRDataType::U8: return scalar.getValueAs<uint8_t>();
    case KRDataType::I16: return scalar.getValueAs<int16_t>();
    case KRDataType::U16: return scalar.getValueAs<uint16_t>();
    case KRDataType::I32: return scalar.getValueAs<int32_t>();
    case KRDataType::U32: return scalar.getValueAs<uint32_t>();
    case KRDataType::I64: return scalar.getValueAs<int64_t>();
    // Of the types in kIntegerLines only U64 gets here; a new integer row needs its own case
    // above, or it would be read as 64 bits wide.
    default: return static_cast<long long>(scalar.getValueAs<uint64_t>());
  }
}

// The two floating types are handled first and return, since their lines need %f and a double; the
// rest are looked up in kIntegerLines.
void TraceScalar(const belmix::TerminalParam& terminal, const KRScalarParameter& scalar,
                 const char* name) {
  const int n = terminal.getConnPaneNum();
  if (scalar.getType() == KRDataType::SGL) {
    HJ_TRACE(Logger(), kTagTavCallDetails, kFunction, "(%d:%s) Float32 pParam->value=[%f]", n, name,
             static_cast<double>(scalar.getValueAs<float>()));
    return;
  }
  if (scalar.getType() == KRDataType::DBL) {
    HJ_TRACE(Logger(), kTagTavCallDetails, kFunction, "(%d:%s) Float64 pParam->value=[%f]", n, name,
             scalar.getValueAs<double>());
    return;
  }
  // Each type has one row, so at most one line is written, and a scalar type without a row is
  // passed over silently.
  for (const ScalarLine& line : kIntegerLines) {
    if (line.type == scalar.getType()) {
      hj::traceengine::Trace(Logger(), kTagTavCallDetails, kFunction, line.format, n, name,
                             IntegerValue(scalar));
    }
  }
}

// The one-word label of the aggregate and timestamp types; null otherwise.
const char* AggregateLine(KRDataType type) {
  // A null result also serves TraceTerminalValue as the sign that the type is no aggregate, so a
  // type added here becomes a supported one there.
  switch (type) {
    case KRDataType::Timestamp: return "Timestamp [%s]";
    case KRDataType::Cluster: return "Cluster [%s]";
    case KRDataType::Array: return "Array [%s]";
    case KRDataType::AnalogWaveform:
    case KRDataType::DigitalWaveform: return "Waveform [%s]";
    default: return nullptr;
  }
}

}  // namespace

// Besides tracing, this rejects unsupported types through status, and it does so before asking
// whether the trace tag is enabled; moving that test up would make the error depend on the trace
// settings.
void TraceTerminalValue(belmix::TerminalParam& terminal, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  belmix::IKRParameter* parameter = terminal.getParameter();
  // A terminal without a parameter is skipped and status stays as it was.
  if (parameter == nullptr) return;
  const KRDataType type = parameter->getType();
  const bool known =
      belmix::IsTextType(type) || belmix::IsScalarType(type) || AggregateLine(type) != nullptr;
  if (!known) {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "CopyParamDataFromTerminal_ unsupported Korlan datatype; type=[%d] connPaneNum=[%d]",
        static_cast<int>(type), terminal.getConnPaneNum());
    status.SetError(kStatusUnsupportedType);
    return;
  }
  if (!hj::traceengine::IsEnabled(Logger(), kTagTavCallDetails)) return;
  // The converted name lives in a local until the function ends, so the pointer from c_str holds
  // through the trace calls below.
  const hj::brx::NString name(terminal.name());
  if (belmix::IsTextType(type)) {
    // The type tag alone justifies this downcast and the scalar one below; nothing checks the
    // object's real class at run time.
    const hj::brx::NString value(static_cast<belmix::KRStringParameter*>(parameter)->getValue());
    hj::traceengine::Trace(Logger(), kTagTavCallDetails, kFunction,
                           type == KRDataType::String ? "(%d:%s) String pParam->value=[%s]"
                                                      : "(%d:%s) Path pParam->value=[%s]",
                           terminal.getConnPaneNum(), name.c_str(), value.c_str());
  } else if (belmix::IsScalarType(type)) {
    TraceScalar(terminal, *static_cast<KRScalarParameter*>(parameter), name.c_str());
  } else {
    // AggregateLine cannot return null here: the type passed the known test and is neither text
    // nor scalar.
    hj::traceengine::Trace(Logger(), kTagTavCallDetails, kFunction, AggregateLine(type),
                           name.c_str());
  }
}

}  // namespace tarvel
