/*
 * Answers id queries from the wrapped project or item reference, opens project items by id, and
 * supplies an application reference that is built once and then kept. A null out pointer is
 * refused before anything is read or made.
 */
#include "execution/engine_bridge/c_proj_ref.h"

#include "execution/engine_bridge/c_app_ref.h"

namespace tarvel {

namespace {

constexpr int32_t kKindHost = 2;

}  // namespace

HRESULT CProjRef::GetProjectRefId(KRRefId* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = inner_.Id();
  return S_OK;
}

HRESULT CProjRef::GetAppRefId(KRRefId* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = inner_.AppId();
  return S_OK;
}

HRESULT CProjRef::GetAppRef(I_AppRef** out) {
  if (out == nullptr) return E_INVALIDARG;
  // The first successful call fills appRef_ and later calls hand out that same object. A failed
  // build returns its own result and leaves null in out.
  if (appRef_ == nullptr) {
    const HRESULT result = HandOut<CAppRef>(
        appRef_.Out(), nullptr, AppRef::Wrap{nullptr, kKindHost, inner_.AppId(), false});
    if (result != S_OK) {
      *out = nullptr;
      return result;
    }
  }
  *out = appRef_.Get();
  return S_OK;
}

HRESULT CProjRef::OpenProjectItem(KRRefId itemId, I_ProjItemRef** out, uint32_t* error) {
  if (out == nullptr || itemId == 0) return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  return HandOut<CProjItemRef>(out, error, static_cast<const ProjRef&>(inner_), itemId);
}

HRESULT CProjItemRef::GetAppRefId(KRRefId* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = inner_.Id();
  return S_OK;
}

}  // namespace tarvel
