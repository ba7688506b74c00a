// The inner side of a Tav reference: a Tav id opened in an application,
// with the parameter block through which the terminals are read and
// written, and the run. Closes the id when it goes. Owned by its CTavRef,
// which keeps the application alive, so it uses the application's engine
// without a use of its own; one thread at a time, except that the id may be
// read from another thread to abort a run.
#pragma once

#include <cstdint>

#include "execution/engine_bridge/app_ref.h"
#include "execution/engine_bridge/kr_ref.h"

namespace tarvel {

class TavRef : public KRRef {
 public:
  enum class OpenEntry { kOpenTavRef, kOpenTavRef2 };
  // Opens the Tav file at path; password (or null) goes as a string handle.
  struct Open {
    const char* path;
    const char* password;
    uint32_t options;
    bool fetchBlock;
    OpenEntry entry;
  };
  // Takes over an id the engine handed out.
  struct Wrap {
    KRRefId tavId;
    bool fetchBlock;
  };
  // Opens a new reference by the type text (property 500) of another Tav,
  // with name (or null) as the name handle.
  struct ByType {
    KRRefId tavId;
    const char* name;
    uint32_t options;
    bool fetchBlock;
  };

  TavRef(AppRef& app, const Open& open);
  TavRef(AppRef& app, const Wrap& wrap);
  TavRef(AppRef& app, const ByType& byType);
  ~TavRef() override;

  KRRefId Id() const override { return tavId_; }

  int32_t GetParamBlock();
  int32_t ReleaseParamBlock();
  bool IsParamBlockReady() const { return blockFetched_; }
  int32_t Run(int32_t arg1, int32_t arg2, bool skipPreparation);
  // Terminal index 0 to 255; a position the Tav lacks gives null outputs.
  int32_t GetParam(int32_t index, void** data, KRTypeDesc* desc);
  int32_t SetNumericParam(int32_t index, double value);
  // Stores value at data as the numeric kind of desc: integers truncated
  // toward zero (saturating at the 32- or 64-bit limits), Boolean 1 for any
  // value but 0.0; extended, complex and other kinds are refused with 1.
  int32_t StoreDoubleAs(double value, void* data, KRTypeDesc desc);

 private:
  const KRRefEntries& Entries() const override;
  void StartFromApplication();
  int32_t OpenPath(const char* path, const char* password, uint32_t options, bool fetchBlock,
                   OpenEntry entry);

  AppRef& app_;
  KRRefId tavId_ = 0;
  KRParamRecord* block_ = nullptr;
  KRTypeDesc blockDesc_ = nullptr;
  bool blockFetched_ = false;
};

}  // namespace tarvel
