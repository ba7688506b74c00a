// Input values into terminals, before a run.

#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "execution/tav_calls/terminal_copy.h"
#include "execution/tav_calls/terminal_type_match.h"
#include "service_model/values/kr_scalar_parameter.h"
#include "service_model/values/kr_string_parameter.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

using belmix::IKRParameter;
using belmix::KRDataType;
using belmix::KRScalarParameter;
using hj::brx::StatusChain;

constexpr const char* kFunction = "TavInstance::CopyParamDataToTerminal";

// The engine's error number of a failed call (never 0 for a failure).
int32_t EngineResult(HRESULT result, uint32_t error) {
  // Anything but S_OK counts as a failure, S_FALSE included. A failure that carries error 0
  // becomes 1, so callers need to test for 0 only.
  if (result == S_OK) return 0;
  return error != 0 ? static_cast<int32_t>(error) : 1;
}

// Each number that takes this way travels as a double, which holds integers exactly up to 2^53.
// That covers the types up to 32 bits; the 64-bit ones come here only when their raw bytes could
// not be stored.
int32_t SetNumber(I_TavRef& tavRef, uint8_t n, double value) {
  uint32_t error = 0;
  return EngineResult(tavRef.SetNumericParam(n, value, &error), error);
}

// Callers pass uninitialised pointers, so both are cleared before the engine is asked. A result of
// 0 does not promise data: the address can still be null and has to be tested separately.
int32_t GetTerminal(I_TavRef& tavRef, uint8_t n, void** data, KRTypeDesc* desc) {
  uint32_t error = 0;
  *data = nullptr;
  *desc = nullptr;
  const int32_t result = EngineResult(tavRef.GetParam(n, data, desc, &error), error);
  HJ_TRACE(Logger(), kTagInputCopySteps, kFunction, "GetParam(%d) err=%d data=%s", n, result,
           *data != nullptr ? "set" : "none");
  return result;
}

// Text into the terminal's string handle or engine path.
int32_t CopyText(I_TavRef& tavRef, const KRCIntFunctions& functions,
                 const belmix::KRStringParameter& parameter, uint8_t n, StatusChain& status) {
  void* data;
  KRTypeDesc desc;
  const int32_t result = GetTerminal(tavRef, n, &data, &desc);
  // A terminal without data and without an error gives 0, so the text is skipped and the caller
  // sees a success.
  if (result != 0 || data == nullptr) return result;
  // Must come before the casts of data below: writing a string through a terminal of another type
  // would overwrite whatever lies there.
  if (!TerminalHasType(parameter.getType(), desc)) {
    hj::traceengine::TraceError(Logger(), kFunction,
                                "CopyParamDataToTerminal_ datatype does not match the terminal; "
                                "type=[%d] connPaneNum=[%d]",
                                static_cast<int>(parameter.getType()), n);
    // The refusal travels in status, not in the result. Returning 0 keeps it apart from an engine
    // error, and the caller looks at status first.
    status.SetError(kStatusUnsupportedType);
    return 0;
  }
  const hj::brx::NString text(parameter.getValue());
  // Counted on the narrow text, because the engine is given these bytes and their number.
  const auto count = static_cast<int32_t>(text.Length());
  HJ_TRACE(Logger(), kTagInputCopySteps, kFunction, "Filling handle with %d bytes", count);
  if (parameter.getType() == KRDataType::String) {
    return functions.StringToHandle(static_cast<KRHandle*>(data), count, text.c_str());
  }
  return functions.StringToHandleOld(text.c_str(), count, static_cast<KRPath*>(data));
}

// The value's own bytes, when the terminal's kind is the declared one: a
// 64-bit integer keeps every bit, which a double would not.
bool StoreRawWhenSameKind(I_TavRef& tavRef, const KRCIntFunctions& functions,
                          const KRScalarParameter& parameter, uint8_t n) {
  // False means nothing was written, whether the lookup failed, there was no data or the kinds
  // differ; the caller then falls back to SetNumber, which reports its own error.
  void* data;
  KRTypeDesc desc;
  if (GetTerminal(tavRef, n, &data, &desc) != 0 || data == nullptr) return false;
  if (functions.GetNumericTypeCode(desc) != NumericKindOf(parameter.getType())) return false;
  // Equal kinds mean that the value and the terminal have the same size, so the copy stays within
  // the terminal's storage.
  parameter.CopyValueTo(data);
  return true;
}

// An unsigned value the engine would not take as a number: its raw bytes,
// but only into a numeric terminal (extended or complex), never over a
// handle or an aggregate.
int32_t StoreRawUnsigned(I_TavRef& tavRef, const KRCIntFunctions& functions,
                         const KRScalarParameter& parameter, uint8_t n, int32_t failure) {
  void* data;
  KRTypeDesc desc;
  // The error of this lookup is not passed on: the caller gets the failure of the first attempt
  // back.
  if (GetTerminal(tavRef, n, &data, &desc) != 0) return failure;
  if (data == nullptr) return 0;
  if (functions.GetNumericTypeCode(desc) == KR_KIND_NOT_NUMERIC) return failure;
  parameter.CopyValueTo(data);
  return 0;
}

// Called for U8, U16 and U32 only, so the default case stands for U32. Its largest value,
// 4294967295, is still exact as a double.
double UnsignedValue(const KRScalarParameter& parameter) {
  switch (parameter.getType()) {
    case KRDataType::U8: return parameter.getValueAs<uint8_t>();
    case KRDataType::U16: return parameter.getValueAs<uint16_t>();
    default: return parameter.getValueAs<uint32_t>();
  }
}

int32_t CopyScalar(I_TavRef& tavRef, const KRCIntFunctions& functions,
                   const KRScalarParameter& parameter, uint8_t n) {
  switch (parameter.getType()) {
    case KRDataType::Bool:
    case KRDataType::I8: return SetNumber(tavRef, n, parameter.getValueAs<int8_t>());
    case KRDataType::I16: return SetNumber(tavRef, n, parameter.getValueAs<int16_t>());
    case KRDataType::I32: return SetNumber(tavRef, n, parameter.getValueAs<int32_t>());
    case KRDataType::I64:
      // The raw copy has to be tried first. As a double, 9007199254740993 (2^53 + 1) would reach
      // an I64 terminal as 9007199254740992. A terminal of another kind, such as DBL, gets the
      // rounded number.
      if (StoreRawWhenSameKind(tavRef, functions, parameter, n)) return 0;
      return SetNumber(tavRef, n, static_cast<double>(parameter.getValueAs<int64_t>()));
    case KRDataType::U8:
    case KRDataType::U16:
    case KRDataType::U32: {
      // The reverse order of the 64-bit cases: a double loses nothing here, so the number goes
      // first and the raw bytes are tried only after the engine has refused it.
      const int32_t result = SetNumber(tavRef, n, UnsignedValue(parameter));
      return result == 0 ? 0 : StoreRawUnsigned(tavRef, functions, parameter, n, result);
    }
    case KRDataType::U64:
      if (StoreRawWhenSameKind(tavRef, functions, parameter, n)) return 0;
      return SetNumber(tavRef, n, static_cast<double>(parameter.getValueAs<uint64_t>()));
    case KRDataType::SGL: return SetNumber(tavRef, n, parameter.getValueAs<float>());
    case KRDataType::DBL: {
      const double value = parameter.getValueAs<double>();
      HJ_TRACE(Logger(), kTagTavCallDetails, kFunction,
               "[PARAMTEST] Double input term before val=%f", value);
      const int32_t result = SetNumber(tavRef, n, value);
      HJ_TRACE(Logger(), kTagTavCallDetails, kFunction,
               "[PARAMTEST] Double input term after val=%f err=%d", value, result);
      return result;
    }
    default: return 0;  // not a scalar type; the caller refuses it
  }
}

}  // namespace

// Chooses the way by the parameter's declared type, not the terminal's; the helpers then compare
// or convert. A helper returns 0 or an engine error, and only this method turns that error into a
// status.
void CopyParamDataToTerminal(I_TavRef& tavRef, IKRParameter& parameter, uint8_t connPaneNum,
                             StatusChain& status) {
  if (status.IsError()) return;
  const KRCIntTable* table = tavRef.GetCIntFunctionTable();
  // Tested before the wrapper is built and for every type, even those that would need only
  // SetNumber.
  if (table == nullptr) {
    HJ_TRACE(Logger(), kTagInputCopySteps, kFunction, "funcTable (%p)",
             static_cast<const void*>(table));
    status.SetError(kStatusNoFunctionTable);
    return;
  }
  const KRCIntFunctions functions(table);
  const KRDataType type = parameter.getType();
  int32_t result = 0;
  if (belmix::IsTextType(type)) {
    // The static casts here and below check nothing at run time; the type tests before them are
    // what makes them valid.
    result = CopyText(tavRef, functions, static_cast<belmix::KRStringParameter&>(parameter),
                      connPaneNum, status);
    // Leaves a type mismatch found by CopyText as it is, already traced and set in status.
    if (status.IsError()) return;
  } else if (belmix::IsScalarType(type)) {
    result = CopyScalar(tavRef, functions, static_cast<KRScalarParameter&>(parameter), connPaneNum);
  } else {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "CopyParamDataToTerminal_ unsupported Korlan datatype; type=[%d] connPaneNum=[%d]",
        static_cast<int>(type), connPaneNum);
    status.SetError(kStatusUnsupportedType);
    return;
  }
  // The engine's own number ends here: each non-zero result becomes the same status, and the error
  // line names only the type and the terminal.
  if (result != 0) {
    hj::traceengine::TraceError(
        Logger(), kFunction,
        "CopyParamDataToTerminal_ copy data to terminal failed; type=[%d] connPaneNum=[%d]",
        static_cast<int>(type), connPaneNum);
    status.SetError(kStatusCopyToTerminal);
  }
}

}  // namespace tarvel
