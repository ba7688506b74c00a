/*
 * Forwards calls to the engine's function table, or answers a fixed value when the table cannot
 * take them. Plain base-class calls go through Call, which tests only the table pointer; entries
 * added by the derived classes are reached only after IsSupported agrees, and as that is virtual,
 * the version needed is the one of the object's own class. Array, cluster and numeric-kind lookups
 * differ: below KR_TABLE_GEN_ELEMENTS the answer is worked out here from older entries or a local
 * lookup.
 */
#include "execution/engine_bridge/kr_cint_functions.h"

#include "execution/engine_bridge/kr_ref_interfaces.h"

namespace tarvel {

namespace {

// The entry's answer, or `none` without a table.
template <typename R, typename Entry, typename... Args>
R Call(const KRCIntTable* table, Entry KRCIntTable::*entry, R none, Args... args) {
  // R is deduced from none alone, so that argument decides the return type: a plain 0 in
  // AppGetNumProperty would make R an int and cut a 64-bit answer, hence int64_t{0} there. The
  // version is not tested here.
  return table ? (table->*entry)(args...) : none;
}

// The numeric kinds of the engine's own type codes, for tables below 19.
int32_t NumericKindOfTypeCode(uint8_t code) {
  struct Row {
    uint8_t code;
    int32_t kind;
  };
  static constexpr Row kRows[] = {
      {KR_TYPE_I8, KR_KIND_I8},   {KR_TYPE_I16, KR_KIND_I16}, {KR_TYPE_I32, KR_KIND_I32},
      {KR_TYPE_I64, KR_KIND_I64}, {KR_TYPE_U8, KR_KIND_U8},   {KR_TYPE_U16, KR_KIND_U16},
      {KR_TYPE_U32, KR_KIND_U32}, {KR_TYPE_U64, KR_KIND_U64}, {KR_TYPE_SGL, KR_KIND_SGL},
      {KR_TYPE_DBL, KR_KIND_DBL}, {KR_TYPE_EXT, KR_KIND_EXT}, {KR_TYPE_CSG, KR_KIND_CSG},
      {KR_TYPE_CDB, KR_KIND_CDB}, {KR_TYPE_CXT, KR_KIND_CXT}, {KR_TYPE_BOOL, KR_KIND_BOOL},
  };
  // A code with no row falls through to KR_KIND_NOT_NUMERIC; it is an ordinary answer, not an
  // error.
  for (const Row& row : kRows) {
    if (row.code == code) return row.kind;
  }
  return KR_KIND_NOT_NUMERIC;
}

}  // namespace

// Reads the table pointer once and takes no count on ref. The table belongs to the engine, so a
// reference must keep that engine loaded while this wrapper is in use.
KRCIntFunctions::KRCIntFunctions(I_KRRef* ref)
    : table_(ref ? ref->GetCIntFunctionTable() : nullptr) {}

bool KRCIntFunctions::IsSupported() const { return HasVersion(1); }

int32_t KRCIntFunctions::OpenAppRef(const char* machine, int32_t port, int32_t timeoutMs,
                                    KRRefId* appId, char* err) const {
  return Call(table_, &KRCIntTable::openAppRef, kKRNoTable, machine, port, timeoutMs, appId, err);
}

int32_t KRCIntFunctions::OpenTavRef(KRRefId appId, const char* path, KRHandle password,
                                    uint32_t options, KRRefId* tavId, KRParamRecord** block,
                                    KRTypeDesc* blockDesc, char* err) const {
  // Both entries share one signature, so only the member pointer differs: a table of version 19
  // takes openTavRefOld, one of 20 takes openTavRef. Without a table HasVersion is false and the
  // old entry is chosen, but Call answers before using it.
  const auto entry = HasVersion(KR_TABLE_GEN_OPEN_TAV_NEW) ? &KRCIntTable::openTavRef
                                                           : &KRCIntTable::openTavRefOld;
  return Call(table_, entry, kKRNoTable, appId, path, password, options, tavId, block, blockDesc,
              err);
}

int32_t KRCIntFunctions::TavPrepareRun(KRRefId tavId) const {
  return Call(table_, &KRCIntTable::tavPrepareRun, kKRNoTable, tavId);
}

int32_t KRCIntFunctions::TavGetParamBlock(KRRefId tavId, KRParamRecord** block,
                                          KRTypeDesc* blockDesc, char* err) const {
  return Call(table_, &KRCIntTable::tavGetParamBlock, kKRNoTable, tavId, block, blockDesc, err);
}

int32_t KRCIntFunctions::TavReleaseParamBlock(KRRefId tavId, char* err) const {
  return Call(table_, &KRCIntTable::tavReleaseParamBlock, kKRNoTable, tavId, err);
}

int32_t KRCIntFunctions::TavRun(KRRefId tavId, int32_t arg1, int32_t arg2, char* err) const {
  return Call(table_, &KRCIntTable::tavRun, kKRNoTable, tavId, arg1, arg2, err);
}

int32_t KRCIntFunctions::CloseAppRef(KRRefId* appId) const {
  return Call(table_, &KRCIntTable::closeAppRef, kKRNoTable, appId);
}

int32_t KRCIntFunctions::CloseTavRef(KRRefId* tavId) const {
  return Call(table_, &KRCIntTable::closeTavRef, kKRNoTable, tavId);
}

// A missing table reads as 0, which a property may also hold; a caller that must tell them apart
// checks Table() first.
int64_t KRCIntFunctions::AppGetNumProperty(KRRefId id, int32_t property) const {
  return Call(table_, &KRCIntTable::appGetNumProperty, int64_t{0}, id, property);
}

int64_t KRCIntFunctions::TavGetNumProperty(KRRefId id, int32_t property) const {
  return Call(table_, &KRCIntTable::tavGetNumProperty, int64_t{0}, id, property);
}

int64_t KRCIntFunctions::AppGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const {
  return Call(table_, &KRCIntTable::appGetNumProperty2, int64_t{0}, id, property, argument);
}

int64_t KRCIntFunctions::TavGetNumProperty2(KRRefId id, int32_t property, int64_t argument) const {
  return Call(table_, &KRCIntTable::tavGetNumProperty2, int64_t{0}, id, property, argument);
}

// Without a table neither out nor err is written, so a caller that reads out whatever the result
// must set it beforehand.
int32_t KRCIntFunctions::AppGetPropertyHandle(KRRefId id, int32_t property, void* out,
                                              char* err) const {
  return Call(table_, &KRCIntTable::appGetPropertyHandle, kKRNoTable, id, property, out, err);
}

int32_t KRCIntFunctions::TavGetPropertyHandle(KRRefId id, int32_t property, void* out,
                                              char* err) const {
  return Call(table_, &KRCIntTable::tavGetPropertyHandle, kKRNoTable, id, property, out, err);
}

int32_t KRCIntFunctions::AppGetPropertyData(KRRefId id, int32_t property, void* buffer,
                                            char* err) const {
  return Call(table_, &KRCIntTable::appGetPropertyData, kKRNoTable, id, property, buffer, err);
}

int32_t KRCIntFunctions::TavGetPropertyData(KRRefId id, int32_t property, void* buffer,
                                            char* err) const {
  return Call(table_, &KRCIntTable::tavGetPropertyData, kKRNoTable, id, property, buffer, err);
}

int32_t KRCIntFunctions::AppInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv,
                                         char* err) const {
  return Call(table_, &KRCIntTable::appInvokeMethod, kKRNoTable, id, method, argc, argv, err);
}

int32_t KRCIntFunctions::TavInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv,
                                         char* err) const {
  return Call(table_, &KRCIntTable::tavInvokeMethod, kKRNoTable, id, method, argc, argv, err);
}

// index is 8 bits wide, so a larger position must be range-checked before the call: 256 would
// arrive as 0.
KRTypeDesc KRCIntFunctions::GetParamTypeDesc(KRTypeDesc blockDesc, uint8_t index) const {
  return Call(table_, &KRCIntTable::getParamTypeDesc, KRTypeDesc{nullptr}, blockDesc, index);
}

void* KRCIntFunctions::ArrayElementPtr(KRTypeDesc arrayDesc, void* arrayData, int64_t index,
                                       KRTypeDesc* elementDesc) const {
  if (!table_) return nullptr;
  if (HasVersion(KR_TABLE_GEN_ELEMENTS)) {
    return table_->arrayElementPtr(arrayDesc, arrayData, index, elementDesc);
  }
  if (index < 0) return nullptr;
  // work starts as the array's descriptor and goes in by address, so that arrayFirstElement can
  // replace it with the element's; elementSize is filled by the same call. The steps below depend
  // on both, so this call must come first.
  KRTypeDesc work = arrayDesc;
  int64_t elementSize = 0;
  void* address = table_->arrayFirstElement(&work, arrayData, &elementSize);
  // arrayFirstElement has given element 0, so index steps remain: index 3 makes three
  // arrayNextElement calls, index 0 none. The time grows with index, and the caller must keep it
  // within the array's length.
  for (int64_t step = 0; step < index; ++step) {
    address = table_->arrayNextElement(work, address, elementSize);
  }
  if (elementDesc) *elementDesc = work;
  return address;
}

void* KRCIntFunctions::ArrayElementPtr2(KRTypeDesc clusterDesc, void* clusterData, int64_t index,
                                        KRTypeDesc* elementDesc) const {
  if (!table_) return nullptr;
  if (HasVersion(KR_TABLE_GEN_ELEMENTS)) {
    return table_->arrayElementPtr2(clusterDesc, clusterData, index, elementDesc);
  }
  // The first element lies at the cluster's own address, so index 0 returns clusterData without a
  // step.
  KRTypeDesc work = table_->clusterFirstElementType(clusterDesc);
  void* address = clusterData;
  for (int64_t step = 0; step < index; ++step) {
    // Unlike in the array walk, work goes in by address: elements of a cluster can differ in type,
    // so each step moves the descriptor along with the address. For index 2, two steps leave both
    // on the third element.
    address = table_->clusterNextElement(&work, address);
  }
  if (elementDesc) *elementDesc = work;
  return address;
}

int32_t KRCIntFunctions::GetNumericTypeCode(KRTypeDesc desc) const {
  if (!table_) return KR_KIND_NOT_NUMERIC;
  if (HasVersion(KR_TABLE_GEN_ELEMENTS)) return table_->getNumericTypeCode(desc);
  // Only the low byte of typeCode is looked up, so a value of 0x4005 is searched as 0x05. A null
  // descriptor is answered here without being dereferenced.
  return desc ? NumericKindOfTypeCode(static_cast<uint8_t>(desc->typeCode & 0xFF))
              : KR_KIND_NOT_NUMERIC;
}

int32_t KRCIntFunctions::StringToHandle(KRHandle* handle, int32_t count, const char* text) const {
  return Call(table_, &KRCIntTable::stringToHandle, kKRNoTable, handle, count, text);
}

int32_t KRCIntFunctions::StringToHandleOld(const char* text, int32_t count, KRPath* path) const {
  return Call(table_, &KRCIntTable::stringToHandleOld, kKRNoTable, text, count, path);
}

int32_t KRCIntFunctions::PathToStringHandle(KRPath path, KRHandle* handle) const {
  return Call(table_, &KRCIntTable::pathToStringHandle, kKRNoTable, path, handle);
}

int32_t KRCIntFunctions::ResizeHandle(KRHandle* handle, int64_t size) const {
  return Call(table_, &KRCIntTable::resizeHandle, kKRNoTable, handle, size);
}

// Takes the handle by value, so the caller's variable still holds the old address afterwards and
// must not be used again.
int32_t KRCIntFunctions::FreeHandle(KRHandle handle) const {
  return Call(table_, &KRCIntTable::freeHandle, kKRNoTable, handle);
}

void KRCIntFunctions::FreeHandle2(KRPath path) const {
  if (table_) table_->freeHandle2(path);
}

// Source comes first and destination second, the reverse of memcpy. Without a table nothing is
// copied and destination keeps its contents.
void KRCIntFunctions::CopyBytes(const void* source, void* destination, int64_t count) const {
  if (table_) table_->copyBytes(source, destination, count);
}

int32_t KRCIntFunctions80::AppSetCallbacks(KRRefId appId, void* value1, void* value2) const {
  // The null test must come first: IsSupported is false for a missing table too, and would turn
  // the answer 1 into 53.
  if (!Table()) return kKRNoTable;
  if (!IsSupported()) return kKRNotSupported;
  return Table()->appSetCallbacks(appId, value1, value2);
}

// Has no fallback, unlike OpenTavRef: a table that is too old gives 53. Called on a
// KRCIntFunctions90, IsSupported asks for KR_TABLE_GEN_PROJECTS, not for this class's own minimum.
int32_t KRCIntFunctions82::OpenTavRef2(KRRefId appId, const char* path, KRHandle password,
                                       uint32_t options, KRRefId* tavId, KRParamRecord** block,
                                       KRTypeDesc* blockDesc, char* err) const {
  if (!Table()) return kKRNoTable;
  if (!IsSupported()) return kKRNotSupported;
  return Table()->openTavRef2(appId, path, password, options, tavId, block, blockDesc, err);
}

int32_t KRCIntFunctions90::StringToHandleNew(const char* text, KRPath* path) const {
  if (!Table()) return kKRNoTable;
  if (!IsSupported() || !HasVersion(KR_TABLE_GEN_PATH_NEW)) return kKRNotSupported;
  return Table()->stringToHandleNew(text, path);
}

int32_t KRCIntFunctions90::TextToPath(const char* text, int32_t count, KRPath* path) const {
  // Only the older entry receives count. With text "abcdef" and count 3 it is told 3, while the
  // newer entry gets the text alone, so count must match the full length of text for both to mean
  // the same. Without a table the older branch is taken and answers 1.
  return HasVersion(KR_TABLE_GEN_PATH_NEW) ? StringToHandleNew(text, path)
                                           : StringToHandleOld(text, count, path);
}

// One IsSupported test covers a missing and a too-old table alike, because HasVersion checks the
// pointer as well; Table() is therefore not null where it is dereferenced.
int64_t KRCIntFunctions90::ProjGetNumProperty(KRRefId id, int32_t property) const {
  return IsSupported() ? Table()->projGetNumProperty(id, property) : 0;
}

int64_t KRCIntFunctions90::ProjItemGetNumProperty(KRRefId id, int32_t property) const {
  return IsSupported() ? Table()->projItemGetNumProperty(id, property) : 0;
}

int64_t KRCIntFunctions90::ProjGetNumProperty2(KRRefId id, int32_t property,
                                               int64_t argument) const {
  return IsSupported() ? Table()->projGetNumProperty2(id, property, argument) : 0;
}

int64_t KRCIntFunctions90::ProjItemGetNumProperty2(KRRefId id, int32_t property,
                                                   int64_t argument) const {
  return IsSupported() ? Table()->projItemGetNumProperty2(id, property, argument) : 0;
}

// A too-old table answers kKRNoTable here, not kKRNotSupported as in AppSetCallbacks, so the
// result does not tell the two cases apart. Both references stay unwritten then.
int32_t KRCIntFunctions90::OpenProject(KRRefId appId, const char* path, KRRefId* projectRef,
                                       KRRefId* projectRefSecond, char* err) const {
  return IsSupported() ? Table()->openProject(appId, path, projectRef, projectRefSecond, err)
                       : kKRNoTable;
}

int32_t KRCIntFunctions90::CloseProject(KRRefId* projectRef, KRRefId* projectRefSecond) const {
  return IsSupported() ? Table()->closeProject(projectRef, projectRefSecond) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjInvokeMethod(KRRefId id, int32_t method, int32_t argc, void** argv,
                                            char* err) const {
  return IsSupported() ? Table()->projInvokeMethod(id, method, argc, argv, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjItemInvokeMethod(KRRefId id, int32_t method, int32_t argc,
                                                void** argv, char* err) const {
  return IsSupported() ? Table()->projItemInvokeMethod(id, method, argc, argv, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjGetPropertyHandle(KRRefId id, int32_t property, void* out,
                                                 char* err) const {
  return IsSupported() ? Table()->projGetPropertyHandle(id, property, out, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjItemGetPropertyHandle(KRRefId id, int32_t property, void* out,
                                                     char* err) const {
  return IsSupported() ? Table()->projItemGetPropertyHandle(id, property, out, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjGetPropertyData(KRRefId id, int32_t property, void* buffer,
                                               char* err) const {
  return IsSupported() ? Table()->projGetPropertyData(id, property, buffer, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::ProjItemGetPropertyData(KRRefId id, int32_t property, void* buffer,
                                                   char* err) const {
  return IsSupported() ? Table()->projItemGetPropertyData(id, property, buffer, err) : kKRNoTable;
}

int32_t KRCIntFunctions90::CloseProjectItem(KRRefId* item) const {
  return IsSupported() ? Table()->closeProjectItem(item) : kKRNoTable;
}

KRTypeDesc KRCIntFunctions90::WaveformComponentsType(KRTypeDesc waveform) const {
  return IsSupported() ? Table()->waveformComponentsType(waveform) : nullptr;
}

// An older table gives 0, so the caller does not go on to WaveformComponentsType, which would give
// null on the same table.
int32_t KRCIntFunctions90::IsNestedWaveform(KRTypeDesc element) const {
  return IsSupported() ? Table()->isNestedWaveform(element) : 0;
}

}  // namespace tarvel
