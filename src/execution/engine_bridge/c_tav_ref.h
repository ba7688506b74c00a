// A Tav opened in an application, as the runtime holds it for one call or
// one auxiliary Tav: reads and writes its terminals and runs it. Keeps its
// application alive; counted, deleted by its last Release. One thread at a
// time, except that another thread may read the id to abort a run.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/c_app_ref.h"
#include "execution/engine_bridge/kr_ref_object.h"
#include "execution/engine_bridge/tav_ref.h"

namespace tarvel {

// Holds the owning application for as long as the Tav reference lives; a
// base class, so that it lets go only after the inner reference has closed.
class AppRefHold {
 protected:
  explicit AppRefHold(CAppRef* app) : app_(app) { app_->Hold(); }
  ~AppRefHold() { app_->LetGo(); }
  AppRefHold(const AppRefHold&) = delete;
  AppRefHold& operator=(const AppRefHold&) = delete;

  CAppRef* app_;
};

class CTavRef : private AppRefHold, public KRRefObject<I_TavRef, TavRef> {
 public:
  // how: TavRef::Open, TavRef::Wrap or TavRef::ByType.
  template <typename How>
  CTavRef(CAppRef* app, const How& how) : AppRefHold(app), KRRefObject(app->InnerRef(), how) {}

  HRESULT Run(uint32_t* error, int32_t arg1, int32_t arg2, bool skipPreparation) override;
  HRESULT GetParamBlock(uint32_t* error) override;
  HRESULT ReleaseParamBlock(uint32_t* error) override;
  bool IsParamBlockReady() override { return inner_.IsParamBlockReady(); }
  HRESULT SetNumericParam(int32_t index, double value, uint32_t* error) override;
  HRESULT GetParam(int32_t index, void** data, KRTypeDesc* desc, uint32_t* error) override;
  HRESULT GetTavRefId(KRRefId* out) override;
};

}  // namespace tarvel
