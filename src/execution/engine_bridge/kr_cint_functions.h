// Checked calls into the run-time engine's C-interface table. A wrapper holds
// only the table pointer (owned by the engine), so callers make short-lived
// ones of the generation they need; each call forwards unchanged, or answers
// a fixed result without calling when there is no table or the table is too
// old for the entry. Stateless and lock-free: any thread, any number at once.
#pragma once

#include <cstdint>

#include "engine/kr_cint_table.h"

namespace tarvel {

class I_KRRef;

// Answers of wrappers that do not reach the engine.
constexpr int32_t kKRNoTable = 1;        // no table, or an entry the table cannot offer
constexpr int32_t kKRNotSupported = 53;  // an entry newer than the table

class KRCIntFunctions {
 public:
  explicit KRCIntFunctions(const KRCIntTable* table) : table_(table) {}
  // The table of the reference's engine; a null reference gives none.
  explicit KRCIntFunctions(I_KRRef* ref);
  virtual ~KRCIntFunctions() { table_ = nullptr; }
  KRCIntFunctions(const KRCIntFunctions&) = default;
  KRCIntFunctions& operator=(const KRCIntFunctions&) = default;

  // A table is present and its version reaches this generation (here: above 0).
  virtual bool IsSupported() const;

  const KRCIntTable* Table() const { return table_; }
  // The version word's low 32 bits; 0 without a table.
  int32_t TableVersion() const { return table_ ? KRCIntTableVersion(table_) : 0; }

  int32_t OpenAppRef(const char* machine, int32_t port, int32_t timeoutMs, KRRefId* appId,
                     char* err) const;
  // At offset 40 below table version 20, else at 520, whatever the wrapper's class.
  int32_t OpenTavRef(KRRefId appId, const char* path, KRHandle password, uint32_t options,
                     KRRefId* tavId, KRParamRecord** block, KRTypeDesc* blockDesc, char* err) const;
  int32_t TavPrepareRun(KRRefId tavId) const;
  int32_t TavGetParamBlock(KRRefId tavId, KRParamRecord** block, KRTypeDesc* blockDesc,
                           char* err) const;
  int32_t TavReleaseParamBlock(KRRefId tavId, char* err) const;
  int32_t TavRun(KRRefId tavId, int32_t arg1, int32_t arg2, char* err) const;
  int32_t CloseAppRef(KRRefId* appId) const;
  int32_t CloseTavRef(KRRefId* tavId) const;

  int64_t AppGetNumProperty(KRRefId id, int32_t property) const;
  int64_t TavGetNumProperty(KRRefId id, int32_t property) const;
  int64_t AppGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const;
  int64_t TavGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const;
  int32_t AppGetPropertyHandle(KRRefId id, int32_t property, void* out, char* err) const;
  int32_t TavGetPropertyHandle(KRRefId id, int32_t property, void* out, char* err) const;
  int32_t AppGetPropertyData(KRRefId id, int32_t property, void* buffer, char* err) const;
  int32_t TavGetPropertyData(KRRefId id, int32_t property, void* buffer, char* err) const;
  int32_t AppInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv, char* err) const;
  int32_t TavInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv, char* err) const;
  KRTypeDesc GetParamTypeDesc(KRTypeDesc blockDesc, uint8_t index) const;

  // From table version 19 the engine's entries; below it computed from the
  // older element walks. A negative index gives null.
  void* ArrayElementPtr(KRTypeDesc arrayDesc, void* arrayData, int64_t index,
                        KRTypeDesc* elementDesc) const;
  void* ArrayElementPtr2(KRTypeDesc clusterDesc, void* clusterData, int64_t index,
                         KRTypeDesc* elementDesc) const;
  // The numeric kind (KR_KIND_*); KR_KIND_NOT_NUMERIC without a table.
  int32_t GetNumericTypeCode(KRTypeDesc desc) const;

  int32_t StringToHandle(KRHandle* handle, int32_t count, const char* text) const;
  int32_t StringToHandleOld(const char* text, int32_t count, KRPath* path) const;
  int32_t PathToStringHandle(KRPath path, KRHandle* handle) const;
  int32_t ResizeHandle(KRHandle* handle, int64_t size) const;
  int32_t FreeHandle(KRHandle handle) const;
  void FreeHandle2(KRPath path) const;
  void CopyBytes(const void* source, void* destination, int64_t count) const;

 protected:
  bool HasVersion(int32_t minimum) const { return table_ && TableVersion() >= minimum; }

 private:
  const KRCIntTable* table_;
};

class KRCIntFunctions80 : public KRCIntFunctions {
 public:
  using KRCIntFunctions::KRCIntFunctions;
  bool IsSupported() const override { return HasVersion(KR_TABLE_GEN_CALLBACKS); }

  int32_t AppSetCallbacks(KRRefId appId, void* value1, void* value2) const;
};

class KRCIntFunctions82 : public KRCIntFunctions80 {
 public:
  using KRCIntFunctions80::KRCIntFunctions80;
  bool IsSupported() const override { return HasVersion(KR_TABLE_GEN_OPEN_TAV_NEW); }

  int32_t OpenTavRef2(KRRefId appId, const char* path, KRHandle password, uint32_t options,
                      KRRefId* tavId, KRParamRecord** block, KRTypeDesc* blockDesc,
                      char* err) const;
};

class KRCIntFunctions86 : public KRCIntFunctions82 {
 public:
  using KRCIntFunctions82::KRCIntFunctions82;
};

class KRCIntFunctions861 : public KRCIntFunctions86 {
 public:
  using KRCIntFunctions86::KRCIntFunctions86;
};

class KRCIntFunctions90 : public KRCIntFunctions861 {
 public:
  using KRCIntFunctions861::KRCIntFunctions861;
  bool IsSupported() const override { return HasVersion(KR_TABLE_GEN_PROJECTS); }

  // Needs table version 31 as well.
  int32_t StringToHandleNew(const char* text, KRPath* path) const;
  // Text to engine path: offset 616 from table version 31, else 280.
  int32_t TextToPath(const char* text, int32_t count, KRPath* path) const;

  int64_t ProjGetNumProperty(KRRefId id, int32_t property) const;
  int64_t ProjItemGetNumProperty(KRRefId id, int32_t property) const;
  int64_t ProjGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const;
  int64_t ProjItemGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const;
  int32_t OpenProject(KRRefId appId, const char* path, KRRefId* projectRef,
                      KRRefId* projectRefSecond, char* err) const;
  int32_t CloseProject(KRRefId* projectRef, KRRefId* projectRefSecond) const;
  int32_t ProjInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv, char* err) const;
  int32_t ProjItemInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv,
                               char* err) const;
  int32_t ProjGetPropertyHandle(KRRefId id, int32_t property, void* out, char* err) const;
  int32_t ProjItemGetPropertyHandle(KRRefId id, int32_t property, void* out, char* err) const;
  int32_t ProjGetPropertyData(KRRefId id, int32_t property, void* buffer, char* err) const;
  int32_t ProjItemGetPropertyData(KRRefId id, int32_t property, void* buffer, char* err) const;
  int32_t CloseProjectItem(KRRefId* item) const;
  KRTypeDesc WaveformComponentsType(KRTypeDesc waveform) const;
  // 1 when the element is a waveform to be reached through its components.
  int32_t IsNestedWaveform(KRTypeDesc element) const;
};

}  // namespace tarvel
