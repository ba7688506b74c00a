/*
 * Passes the Tav operations to the wrapped reference through IfValid and gives each outcome, with
 * the caller's error pointer, to ReportEngineResult. GetTavRefId goes around both: it reads the id
 * straight from the wrapped reference, so it has no error number to report and refuses only a null
 * out.
 */
#include "execution/engine_bridge/c_tav_ref.h"

namespace tarvel {

HRESULT CTavRef::Run(uint32_t* error, int32_t arg1, int32_t arg2, bool skipPreparation) {
  return ReportEngineResult(IfValid(&TavRef::Run, arg1, arg2, skipPreparation), error);
}

HRESULT CTavRef::GetParamBlock(uint32_t* error) {
  return ReportEngineResult(IfValid(&TavRef::GetParamBlock), error);
}

HRESULT CTavRef::ReleaseParamBlock(uint32_t* error) {
  return ReportEngineResult(IfValid(&TavRef::ReleaseParamBlock), error);
}

HRESULT CTavRef::SetNumericParam(int32_t index, double value, uint32_t* error) {
  return ReportEngineResult(IfValid(&TavRef::SetNumericParam, index, value), error);
}

HRESULT CTavRef::GetParam(int32_t index, void** data, KRTypeDesc* desc, uint32_t* error) {
  return ReportEngineResult(IfValid(&TavRef::GetParam, index, data, desc), error);
}

HRESULT CTavRef::GetTavRefId(KRRefId* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = inner_.Id();
  return S_OK;
}

}  // namespace tarvel
