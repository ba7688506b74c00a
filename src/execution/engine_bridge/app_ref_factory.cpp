/*
 * Builds a CAppRef, whose constructor opens the application, and reduces the outcome to two return
 * values. Both entry points pack their arguments into AppRef::OpenArgs and share Create; they
 * differ in the engine kind they name and in what they let the caller choose.
 */
#include "execution/engine_bridge/app_ref_factory.h"

#include "execution/engine_bridge/c_app_ref.h"

namespace tarvel {

namespace {

constexpr int32_t kKindRunTime = 0;
constexpr int32_t kKindSecondFlavour = 1;
constexpr int32_t kKindHost = 2;

HRESULT Create(I_AppRef** out, uint32_t* error, const char* version, int32_t kind,
               const char* engineFolder, const AppRef::OpenArgs& open) {
  // With nowhere to put a reference, this refuses before any engine is searched for or opened.
  if (out == nullptr) {
    if (error) *error = kKRErrorRefused;
    return kAppRefFactoryFailed;
  }
  return HandOut<CAppRef>(out, error, version, kind, engineFolder, open) == S_OK
             ? S_OK
             : kAppRefFactoryFailed;
}

}  // namespace

HRESULT CreateAppRefInProcess(I_AppRef** out, uint32_t* error, int32_t mode,
                              const char* contextName, const char* secondText, uint32_t flags) {
  // The host kind ignores the version, so null will do; null callbacks mean none are registered.
  return Create(out, error, nullptr, kKindHost, nullptr,
                {mode, contextName, secondText, flags, nullptr, nullptr});
}

HRESULT CreateAppRefForVersion(const char* version, I_AppRef** out, uint32_t* error,
                               bool secondFlavour, int32_t mode, const char* contextName,
                               const char* secondText, uint32_t flags, const char* engineFolder,
                               void* callback1, void* callback2) {
  return Create(out, error, version, secondFlavour ? kKindSecondFlavour : kKindRunTime,
                engineFolder, {mode, contextName, secondText, flags, callback1, callback2});
}

}  // namespace tarvel
