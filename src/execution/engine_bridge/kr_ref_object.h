// The outer side shared by every engine reference object: the atomic count,
// QueryInterface, and the I_KRRef slots over the object's inner reference.
// Objects are handed out through HandOut, which makes, checks and counts
// them. The count may move on any thread; everything else is the owner's.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "hj/brx/ref_ptr.h"

namespace tarvel {

// The engine result reported the outer way: into error, and E_UNEXPECTED
// for anything but 0.
inline HRESULT ReportEngineResult(int32_t result, uint32_t* error) {
  if (error) *error = static_cast<uint32_t>(result);
  return result == 0 ? S_OK : E_UNEXPECTED;
}

inline HRESULT Refuse(HRESULT result, uint32_t code, uint32_t* error) {
  if (error) *error = code;
  return result;
}

template <class Interface, class Inner>
class KRRefObject : public Interface {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_INVALIDARG;
    if (!IsEqualIID(iid, kIID_IUnknown) && !IsEqualIID(iid, Interface::Iid())) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
  uint32_t Release() override {
    const uint32_t remaining = DropCount();
    if (remaining == 0) delete this;
    return remaining;
  }

  bool IsValid() override { return inner_.IsValid(); }
  bool GetOpenedFlag() override { return inner_.Opened(); }
  HRESULT GetPropertyHandle(int32_t property, void* out, uint32_t* error) override {
    return ReportEngineResult(IfValid(&Inner::GetPropertyHandle, property, out), error);
  }
  HRESULT GetPropertyData(int32_t property, void* buffer, uint32_t* error) override {
    return ReportEngineResult(IfValid(&Inner::GetPropertyData, property, buffer), error);
  }
  HRESULT InvokeMethod(int32_t method, int32_t argc, void** argv, uint32_t* error) override {
    return ReportEngineResult(IfValid(&Inner::InvokeMethod, method, argc, argv), error);
  }
  HRESULT GetNumProperty(int32_t property, int64_t* value, uint32_t* error) override {
    return ReportEngineResult(IfValid(&Inner::GetNumProperty, property, value), error);
  }
  HRESULT GetNumProperty2(int32_t property, int64_t argument, int64_t* value,
                          uint32_t* error) override {
    return ReportEngineResult(IfValid(&Inner::GetNumProperty2, property, argument, value), error);
  }
  const KRCIntTable* GetCIntFunctionTable() override { return inner_.Table(); }
  int32_t GetStatus() override { return inner_.Status(); }
  int32_t GetEngineKind() override { return inner_.EngineKind(); }
  hj::brx::NString GetEngineVersion() override { return inner_.EngineVersion(); }
  const char* GetErrorText() override { return inner_.ErrorText(); }
  const hj::brx::osdep::SharedLibrary* GetEngineModule() override { return inner_.EngineModule(); }

  Inner& InnerRef() { return inner_; }

 protected:
  template <typename... Args>
  explicit KRRefObject(Args&&... args) : inner_(std::forward<Args>(args)...) {}

  // Counts one reference less, deleting nothing; the references left.
  uint32_t DropCount() { return count_.fetch_sub(1) - 1; }

  // The inner operation's result when the reference is valid, else 1.
  template <typename Operation, typename... Args>
  int32_t IfValid(Operation operation, Args... args) {
    return inner_.IsValid() ? (inner_.*operation)(args...) : kKRErrorRefused;
  }

  Inner inner_;

 private:
  std::atomic<uint32_t> count_{0};
};

// The engine's message for the last reference this thread failed to make
// through HandOut ("" when the engine wrote none), so that the caller can
// tell a person why, for example the line of a Tav file that does not parse.
// Read it right after the failing call.
const char* LastRefusalText();
void RememberRefusal(const char* text);

// Makes an Object from args and hands it out through out when its inner
// reference came up clean: S_OK and error 0. Otherwise out is null and the
// object gone: E_OUTOFMEMORY with error 2, or E_UNEXPECTED with the status
// (and the engine's message kept for LastRefusalText).
template <class Object, class Interface, typename... Args>
HRESULT HandOut(Interface** out, uint32_t* error, Args&&... args) {
  *out = nullptr;
  Object* object = nullptr;
  try {
    object = new Object(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    RememberRefusal("out of memory");
    return Refuse(E_OUTOFMEMORY, kKRErrorNoMemory, error);
  }
  hj::brx::RefPtr<Object> held = hj::brx::RefPtr<Object>::Share(object);
  const int32_t status = held->GetStatus();
  if (status != 0) {
    RememberRefusal(held->GetErrorText());
    return ReportEngineResult(status, error);  // the object goes with held
  }
  *out = held.Detach();
  return ReportEngineResult(0, error);
}

}  // namespace tarvel
