// An engine application as the runtime holds it (one per service): opens
// Tavs and projects in it and keeps its engine loaded. Made by the factories
// of app_ref_factory.h; counted, deleted once its last Release and its last
// Tav reference are gone. The count and the Tav references' holds may move
// on any thread; the rest is the owner's, one thread at a time.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/app_ref.h"
#include "execution/engine_bridge/kr_ref_object.h"
#include "hj/brx/ref_ptr.h"
#include "hj/brx/spread_holds.h"
#include "execution/engine_bridge/tav_ref.h"

namespace tarvel {

class CAppRef : public KRRefObject<I_AppRef, AppRef> {
 public:
  CAppRef(const char* version, int32_t kind, const char* engineFolder,
          const AppRef::OpenArgs& open);
  explicit CAppRef(const AppRef::Wrap& wrap);

  uint32_t Release() override;
  // Every Tav reference opened here holds the application this way, on the
  // current processor's count, so that calls on many threads do not all
  // move one count. Hold only while holding a reference or a hold.
  void Hold() { holds_.Take(); }
  void LetGo();

  HRESULT GetAppRefId(KRRefId* out) override;
  HRESULT OpenTavRef(const char* path, const char* password, uint32_t options, bool fetchBlock,
                     I_TavRef** out, uint32_t* error) override;
  HRESULT OpenTavRef2(const char* path, const char* password, uint32_t options, bool fetchBlock,
                      I_TavRef** out, uint32_t* error) override;
  HRESULT WrapTavRefId(KRRefId tavId, bool byType, bool fetchBlock, I_TavRef** out, uint32_t* error,
                       const char* name, uint32_t options) override;
  HRESULT GetTavVersion(const char* path, char* buffer, uint32_t size, uint32_t* error) override;
  HRESULT OpenProject(const char* path, I_ProjRef** out, uint32_t* error) override;

 private:
  HRESULT Open(const TavRef::Open& open, I_TavRef** out, uint32_t* error);
  // The application that holds the Tav, counted: this one, or a new
  // reference to another; null when the engine names none.
  hj::brx::RefPtr<CAppRef> OwningApplication(KRRefId tavId);

  hj::brx::SpreadHolds holds_;
};

}  // namespace tarvel
