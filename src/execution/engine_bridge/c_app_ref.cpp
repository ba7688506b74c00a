/*
 * Puts the counted, COM-style interface around AppRef: arguments are checked here, the engine work
 * is left to inner_, and new objects reach the caller through HandOut. Opening a Tav passes this
 * object along as its application, while wrapping an existing Tav id first finds out which
 * application the Tav belongs to. The object's life depends on two tallies, the reference count
 * and the holds of Tav references, and it is deleted only when both are used up.
 */
#include "execution/engine_bridge/c_app_ref.h"

#include <cctype>
#include <cstring>

#include "execution/engine_bridge/c_proj_ref.h"
#include "execution/engine_bridge/c_tav_ref.h"

namespace tarvel {

using hj::brx::NString;

namespace {

// The cast matters: isdigit is undefined for the negative values a plain char can have.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The leading digits, one '.' and the digits after it ("9.0.1" gives "9.0");
// false when anything but a '.' follows the leading digits, or there are none.
bool MajorMinorOf(const NString& text, NString* out) {
  uint32_t end = 0;
  while (end < text.Length() && IsDigit(text[end])) ++end;
  if (end == 0 || (end < text.Length() && text[end] != '.')) return false;
  // For "9.0.1" end is 1 here, steps over the '.' to 2 and stops at 3, the second '.'.
  if (end < text.Length()) {
    ++end;
    while (end < text.Length() && IsDigit(text[end])) ++end;
  }
  *out = text.Substr(0, end);
  return true;
}

}  // namespace

CAppRef::CAppRef(const char* version, int32_t kind, const char* engineFolder,
                 const AppRef::OpenArgs& open)
    : KRRefObject(version, kind, engineFolder, open) {}

CAppRef::CAppRef(const AppRef::Wrap& wrap) : KRRefObject(wrap) {}

uint32_t CAppRef::Release() {
  const uint32_t remaining = DropCount();
  // Reaching zero closes the holds instead of deleting outright. If Tav references remain,
  // deletion falls to the LetGo whose Drop() answers true.
  if (remaining == 0 && holds_.Close()) delete this;
  return remaining;
}

void CAppRef::LetGo() {
  if (holds_.Drop()) delete this;
}

HRESULT CAppRef::GetAppRefId(KRRefId* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = inner_.Id();
  return S_OK;
}

HRESULT CAppRef::OpenTavRef(const char* path, const char* password, uint32_t options,
                            bool fetchBlock, I_TavRef** out, uint32_t* error) {
  return Open({path, password, options, fetchBlock, TavRef::OpenEntry::kOpenTavRef}, out, error);
}

HRESULT CAppRef::OpenTavRef2(const char* path, const char* password, uint32_t options,
                             bool fetchBlock, I_TavRef** out, uint32_t* error) {
  return Open({path, password, options, fetchBlock, TavRef::OpenEntry::kOpenTavRef2}, out, error);
}

HRESULT CAppRef::Open(const TavRef::Open& open, I_TavRef** out, uint32_t* error) {
  if (open.path == nullptr || out == nullptr) return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  return HandOut<CTavRef>(out, error, this, open);
}

HRESULT CAppRef::WrapTavRefId(KRRefId tavId, bool byType, bool fetchBlock, I_TavRef** out,
                              uint32_t* error, const char* name, uint32_t options) {
  if (out == nullptr || tavId == 0) return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  *out = nullptr;
  // Keeps the owner alive while the Tav reference is built; this count is dropped on return, and
  // the Tav's own hold takes over.
  const hj::brx::RefPtr<CAppRef> owner = OwningApplication(tavId);
  if (owner == nullptr) return Refuse(E_OUTOFMEMORY, kKRErrorNoMemory, error);
  return byType ? HandOut<CTavRef>(out, error, owner.Get(),
                                   TavRef::ByType{tavId, name, options, fetchBlock})
                : HandOut<CTavRef>(out, error, owner.Get(), TavRef::Wrap{tavId, fetchBlock});
}

hj::brx::RefPtr<CAppRef> CAppRef::OwningApplication(KRRefId tavId) {
  const KRCIntFunctions90 functions = inner_.Functions();
  KRRefId ownerId = 0;  // delivered as a 32-bit id, not a handle
  if (functions.TavGetPropertyHandle(tavId, KR_TAV_PROP_APP_ID, &ownerId, inner_.ErrorText()) !=
          0 ||
      ownerId == 0) {
    return {};
  }
  bool same = false;
  // The identities are compared because two ids can name one application. If the comparison itself
  // fails, the owner is treated as another application.
  if (inner_.SharesApplication(ownerId, &same) == 0 && same) {
    // This object has its own id for the application, so the one just delivered is surplus.
    functions.CloseAppRef(&ownerId);
    return hj::brx::RefPtr<CAppRef>::Share(this);
  }
  const NString version = inner_.EngineVersion();
  I_AppRef* owner = nullptr;
  HandOut<CAppRef>(&owner, nullptr,
                   AppRef::Wrap{version.c_str(), inner_.EngineKind(), ownerId, true});
  // A successful wrap owns ownerId and closes it in its destructor; a failed one kept no id, so it
  // is closed here.
  if (owner == nullptr) functions.CloseAppRef(&ownerId);
  return hj::brx::RefPtr<CAppRef>::Adopt(static_cast<CAppRef*>(owner));
}

HRESULT CAppRef::GetTavVersion(const char* path, char* buffer, uint32_t size, uint32_t* error) {
  // Four bytes is what the shortest usual answer needs, such as "9.0" with its terminator.
  if (path == nullptr || *path == '\0' || buffer == nullptr || size < 4) {
    return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  }
  NString saved;
  const int32_t status = IfValid(&AppRef::TavVersion, path, &saved);
  if (status != 0) return ReportEngineResult(status, error);
  NString version;
  // A length equal to size leaves no room for the terminator: "10.0" is refused at size 4 and fits
  // at 5.
  if (!MajorMinorOf(saved, &version) || version.Length() >= size) {
    return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  }
  std::memcpy(buffer, version.c_str(), version.Length() + 1);
  return ReportEngineResult(0, error);
}

HRESULT CAppRef::OpenProject(const char* path, I_ProjRef** out, uint32_t* error) {
  // Only null is refused here; an empty path, unlike in GetTavVersion, goes on to the project's
  // constructor.
  if (path == nullptr || out == nullptr) return Refuse(E_INVALIDARG, kKRErrorRefused, error);
  return HandOut<CProjRef>(out, error, inner_, path);
}

}  // namespace tarvel
