// A C-interface table laid out word by word from the engine's documented
// byte offsets (not from the table's struct), whose every entry records its
// own offset and answers a value made from it: a wrapper that reaches the
// wrong slot, or calls when it should not, shows in the record. One test
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kr_cint_table.h"

namespace tarvel::testing {

class RecordingTable {
 public:
  explicit RecordingTable(int32_t version);
  RecordingTable(const RecordingTable&) = delete;
  RecordingTable& operator=(const RecordingTable&) = delete;

  const KRCIntTable* Table() const { return &table_; }
  // Offsets called since construction (or the last TakeCalls), in order.
  std::vector<size_t> TakeCalls();
  // Puts another function at offset.
  void Set(size_t offset, const void* entry);

  // What the recording entries answer: numbers 1000 + offset, pointers
  // 0x10000 + offset.
  static int64_t Answer(size_t offset) { return 1000 + static_cast<int64_t>(offset); }
  static void* PointerAnswer(size_t offset);

 private:
  static constexpr size_t kWords = sizeof(KRCIntTable) / 8;
  void Publish();

  uint64_t words_[kWords] = {};
  KRCIntTable table_{};
};

}  // namespace tarvel::testing
