// An engine application as the runtime holds it (one per service): opens
// Tavs and projects in it and keeps its engine loaded. Made by the factories
// of app_ref_factory.h; counted, deleted by its last Release. The count may
// move on any thread (every Tav reference holds one); the rest is the
// owner's, one thread at a time.
#pragma once

#include <cstdint>

#include "execution/app_ref.h"
#include "execution/kr_ref_object.h"
#include "execution/tav_ref.h"

namespace tarvel {

class CAppRef : public KRRefObject<I_AppRef, AppRef> {
 public:
  CAppRef(const char* version, int32_t kind, const char* engineFolder,
          const AppRef::OpenArgs& open);
  explicit CAppRef(const AppRef::Wrap& wrap);

  HRESULT GetAppRefId(KRRefId* out) override;
  HRESULT OpenTavRef(const char* path, const char* password, uint32_t options, bool fetchBlock,
                     I_TavRef** out, uint32_t* error) override;
  HRESULT OpenTavRef2(const char* path, const char* password, uint32_t options, bool fetchBlock,
                      I_TavRef** out, uint32_t* error) override;
  HRESULT WrapTavRefId(KRRefId tavId, bool byType, bool fetchBlock, I_TavRef** out,
                       uint32_t* error, const char* name, uint32_t options) override;
  HRESULT GetTavVersion(const char* path, char* buffer, uint32_t size, uint32_t* error) override;
  HRESULT OpenProject(const char* path, I_ProjRef** out, uint32_t* error) override;

 private:
  HRESULT Open(const TavRef::Open& open, I_TavRef** out, uint32_t* error);
  // The application that holds the Tav, counted: this one, or a new
  // reference to another; null when the engine names none.
  CAppRef* OwningApplication(KRRefId tavId);
};

}  // namespace tarvel
