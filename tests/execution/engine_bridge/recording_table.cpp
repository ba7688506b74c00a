/*
 * Fills a C-interface table with small functions, one per offset and signature, that append their
 * offset to a shared list and return an answer computed from it. The entries are first laid out as
 * 8-byte words and then copied over the table struct, so the struct's own member order is put to
 * the test rather than relied on. Because the list belongs to no single table, constructing a new
 * table also drops whatever calls were recorded before.
 */
#include "execution/engine_bridge/recording_table.h"

#include <cstring>
#include <type_traits>

namespace tarvel::testing {

namespace {

// The entries are plain functions with no object to reach, so the list has to be static.
std::vector<size_t>& Calls() {
  static std::vector<size_t> calls;
  return calls;
}

template <size_t Offset, typename Fn>
struct Recorder;

// Splits a function pointer type into its return and argument types, so that Call has exactly the
// signature a caller uses through the table. The arguments are ignored.
template <size_t Offset, typename R, typename... Args>
struct Recorder<Offset, R (*)(Args...)> {
  static R Call(Args...) {
    Calls().push_back(Offset);
    // The answer follows the return type: a pointer, a number cast to that type, or nothing for
    // void. An entry at offset 72 that returns a number answers 1072.
    if constexpr (std::is_pointer_v<R>) {
      return static_cast<R>(RecordingTable::PointerAnswer(Offset));
    } else if constexpr (!std::is_void_v<R>) {
      return static_cast<R>(RecordingTable::Answer(Offset));
    }
  }
};

template <size_t Offset, typename Fn>
void Put(uint64_t* words) {
  // An offset that is not a multiple of 8 would be rounded down to another entry's word, and one
  // past the end would write outside the array. Both stop the build.
  static_assert(Offset % 8 == 0 && Offset < sizeof(KRCIntTable), "a word of the table");
  words[Offset / 8] = reinterpret_cast<uint64_t>(&Recorder<Offset, Fn>::Call);
}

// Every entry the system uses, at the offset the engine documents for it.
void PutAll(uint64_t* w) {
  // Offset 8 is word 1, since word 0 holds the version. Offsets left out here, such as 96 and 104,
  // stay zero.
  Put<8, KRStartFn>(w);
  Put<16, KRTokenFn>(w);
  Put<24, KRTokenFn>(w);
  Put<32, KROpenAppRefFn>(w);
  Put<40, KROpenTavRefFn>(w);
  Put<48, KRTavPrepareRunFn>(w);
  Put<56, KRTavGetParamBlockFn>(w);
  Put<64, KRTavReleaseParamBlockFn>(w);
  Put<72, KRTavRunFn>(w);
  Put<80, KRCloseRefFn>(w);
  Put<88, KRCloseRefFn>(w);
  Put<112, KRGetNumPropertyFn>(w);
  Put<120, KRGetNumPropertyFn>(w);
  Put<128, KRGetNumProperty2Fn>(w);
  Put<136, KRGetNumProperty2Fn>(w);
  Put<144, KRGetPropertyHandleFn>(w);
  Put<152, KRGetPropertyHandleFn>(w);
  Put<160, KRGetPropertyDataFn>(w);
  Put<168, KRGetPropertyDataFn>(w);
  Put<176, KRInvokeMethodFn>(w);
  Put<184, KRInvokeMethodFn>(w);
  Put<192, KRGetParamTypeDescFn>(w);
  Put<224, KRArrayFirstElementFn>(w);
  Put<232, KRArrayNextElementFn>(w);
  Put<256, KRClusterFirstElementTypeFn>(w);
  Put<264, KRClusterNextElementFn>(w);
  Put<272, KRStringToHandleFn>(w);
  Put<280, KRStringToPathOldFn>(w);
  Put<296, KRPathToStringHandleFn>(w);
  Put<336, KRResizeHandleFn>(w);
  Put<344, KRFreeHandleFn>(w);
  Put<352, KRFreePathFn>(w);
  Put<360, KRCopyBytesFn>(w);
  Put<480, KRAppSetCallbacksFn>(w);
  Put<488, KRElementPtrFn>(w);
  Put<496, KRElementPtrFn>(w);
  Put<504, KRGetNumericTypeCodeFn>(w);
  Put<512, KROpenTavRefFn>(w);
  Put<520, KROpenTavRefFn>(w);
  Put<616, KRStringToPathNewFn>(w);
  Put<632, KRGetNumPropertyFn>(w);
  Put<640, KRGetNumPropertyFn>(w);
  Put<648, KRGetNumProperty2Fn>(w);
  Put<656, KRGetNumProperty2Fn>(w);
  Put<664, KROpenProjectFn>(w);
  Put<672, KRCloseProjectFn>(w);
  Put<680, KRInvokeMethodFn>(w);
  Put<688, KRGetPropertyHandleFn>(w);
  Put<696, KRGetPropertyDataFn>(w);
  Put<704, KRCloseRefFn>(w);
  Put<712, KRInvokeMethodFn>(w);
  Put<720, KRGetPropertyHandleFn>(w);
  Put<728, KRGetPropertyDataFn>(w);
  Put<736, KRWaveformComponentsTypeFn>(w);
  Put<744, KRIsNestedWaveformFn>(w);
}

}  // namespace

RecordingTable::RecordingTable(int32_t version) {
  // Going through uint32_t keeps the upper half of the word zero even for a negative version.
  words_[0] = static_cast<uint32_t>(version);
  PutAll(words_);
  Publish();
  Calls().clear();
}

std::vector<size_t> RecordingTable::TakeCalls() {
  std::vector<size_t> taken;
  // The swap leaves the shared list empty, so the next call returns only what was called in
  // between.
  taken.swap(Calls());
  return taken;
}

void RecordingTable::Set(size_t offset, const void* entry) {
  // The offset must be a multiple of 8 inside the table. A replacement is not recorded unless it
  // does so itself.
  words_[offset / 8] = reinterpret_cast<uint64_t>(entry);
  Publish();
}

void* RecordingTable::PointerAnswer(size_t offset) {
  // Distinct, non-null values meant for comparison only: offset 32 gives 0x10020, which points to
  // no object.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(0x10000 + offset));
}

void RecordingTable::Publish() {
  static_assert(sizeof words_ == sizeof table_, "one word per table word");
  // Overwrites the table in place, so a pointer obtained earlier from Table() sees the change.
  std::memcpy(&table_, words_, sizeof table_);
}

}  // namespace tarvel::testing
