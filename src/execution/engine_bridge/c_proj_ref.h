// A project and a project item opened in an application. The project makes,
// on demand, an application reference for its own application in the host's
// engine. Counted, deleted by the last Release; one thread at a time.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/kr_ref_object.h"
#include "execution/engine_bridge/proj_ref.h"

namespace tarvel {

class CProjRef : public KRRefObject<I_ProjRef, ProjRef> {
 public:
  CProjRef(AppRef& app, const char* path) : KRRefObject(app, path) {}

  HRESULT GetProjectRefId(KRRefId* out) override;
  HRESULT GetAppRefId(KRRefId* out) override;
  HRESULT GetAppRef(I_AppRef** out) override;
  HRESULT OpenProjectItem(KRRefId itemId, I_ProjItemRef** out, uint32_t* error) override;

 private:
  hj::brx::RefPtr<I_AppRef> appRef_;  // made by GetAppRef, lent out
};

class CProjItemRef : public KRRefObject<I_ProjItemRef, ProjItemRef> {
 public:
  CProjItemRef(const ProjRef& project, KRRefId itemId) : KRRefObject(project, itemId) {}

  HRESULT GetAppRefId(KRRefId* out) override;
};

}  // namespace tarvel
