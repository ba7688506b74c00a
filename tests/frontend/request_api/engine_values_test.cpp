// Texts, arrays and upload records written into the stand-in engine's handles
// as the request API's engine family writes them: what is reused, what is
// disposed, and that nothing leaks or is freed twice.
#include "frontend/request_api/engine_values.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kr_cint_signatures.h"
#include "engine/kr_engine_test_hooks.h"
#include "frontend/request_api/uploaded_files_list.h"

namespace tarvel {
namespace {

// Runs the writer against the engine library loaded at run time and judges it by the engine's own
// counters, compared with those taken in SetUp.
class EngineValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = dlopen(KR_ENGINE_DIR "/9.0/krrt.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    table_ = reinterpret_cast<KRGetCIntTableFn>(dlsym(module_, KR_EXPORT_TABLE))();
    stats_ = reinterpret_cast<KRGetStatsForTestFn>(dlsym(module_, KR_EXPORT_GET_STATS_FOR_TEST));
    ASSERT_NE(table_, nullptr);
    ASSERT_NE(stats_, nullptr);
    // Taken last, so handles that were live before the test's own writes do not count in
    // NewHandles.
    before_ = Stats();
  }
  void TearDown() override {
    // Read before dlclose, because stats_ points into the library.
    EXPECT_EQ(Stats().badFrees, before_.badFrees);
    dlclose(module_);
  }
  KREngineStatsForTest Stats() {
    KREngineStatsForTest stats{};
    stats_(&stats);
    return stats;
  }
  int64_t NewHandles() { return Stats().liveHandles - before_.liveHandles; }
  // An array's block starts with its 32-bit count. The array must not be null, since the handle is
  // dereferenced here.
  static int32_t CountOf(KRHandle array) {
    int32_t count = 0;
    std::memcpy(&count, *array, sizeof count);
    return count;
  }
  // Elements start 8 bytes in, which keeps the handles aligned after the 4-byte count. A plain
  // text array has a stride of 8; an upload record takes 32 bytes, with three handles at 0, 8 and
  // 16 and the size at 24. The second text of record 1 is at 8 + 1 * 32 + 8 = 48.
  static KRHandle ElementOf(KRHandle array, int index, int stride = 8, int offset = 0) {
    KRHandle element = nullptr;
    std::memcpy(&element, static_cast<char*>(*array) + 8 + index * stride + offset, sizeof element);
    return element;
  }
  // The length comes from the block's count and not from a terminator. A null element must be
  // checked before this call.
  static std::string TextOf(KRHandle handle) {
    const auto* block = static_cast<const KRStringBlock*>(*handle);
    return std::string(KRStringBytes(block), static_cast<size_t>(block->count));
  }
  void WriteArray(const std::vector<std::string>& texts, KRHandle* array) {
    std::vector<const std::string*> pointers;
    for (const std::string& text : texts) pointers.push_back(&text);
    EngineValues(table_).UserArray_ToKR(pointers, array, status_);
    ASSERT_EQ(status_.code, 0);
  }
  // Elements go first, because their handles are read out of the array's own block. One text per
  // record means the plain layout with stride 8, otherwise records of 32 bytes. Null elements are
  // passed on to freeHandle as well.
  void Release(KRHandle array, int records, int texts) {
    for (int i = 0; i < records; ++i) {
      for (int t = 0; t < texts; ++t)
        table_->freeHandle(ElementOf(array, i, texts == 1 ? 8 : 32, 8 * t));
    }
    table_->freeHandle(array);
  }

  void* module_ = nullptr;
  const KRCIntTable* table_ = nullptr;
  KRGetStatsForTestFn stats_ = nullptr;
  KREngineStatsForTest before_{};
  hj::brx::StatusChain status_;
};

TEST_F(EngineValuesTest, ShorterListsDisposeTheOldElementsAndEmptyTextsLeaveNull) {
  KRHandle array = nullptr;
  WriteArray({"a", "b", "c", "d", "e"}, &array);
  EXPECT_EQ(CountOf(array), 5);
  // Five texts and the array itself.
  EXPECT_EQ(NewHandles(), 6);
  const KRHandle reused = ElementOf(array, 0);
  WriteArray({"x", "", "zz"}, &array);
  EXPECT_EQ(CountOf(array), 3);
  // The slot's old handle is written again instead of being replaced, which a new handle with the
  // right text would not show.
  EXPECT_EQ(ElementOf(array, 0), reused);
  EXPECT_EQ(TextOf(ElementOf(array, 0)), "x");
  EXPECT_EQ(ElementOf(array, 1), nullptr);  // its old text "b" is gone, not left behind
  EXPECT_EQ(TextOf(ElementOf(array, 2)), "zz");
  EXPECT_EQ(NewHandles(), 3);  // the array and two texts
  Release(array, 3, 1);
  EXPECT_EQ(NewHandles(), 0);
}

TEST_F(EngineValuesTest, EmptyTextIsAZeroLengthString) {
  KRHandle text = nullptr;
  EngineValues(table_).UserString_ToKR("", &text, status_);
  ASSERT_EQ(status_.code, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(TextOf(text), "");
  // With no place to store a handle the call reports 67201, and the text made above is still the
  // test's to free.
  EngineValues(table_).UserString_ToKR("abc", nullptr, status_);
  EXPECT_EQ(status_.code, 67201);
  table_->freeHandle(text);
}

TEST_F(EngineValuesTest, FewerUploadRecordsDisposeTheDroppedOnes) {
  KRHandle array = nullptr;
  // The file writer takes the handle itself and not its address, so it cannot make the array; one
  // must exist first. Eight bytes hold the count and its padding, with no record yet.
  ASSERT_EQ(table_->resizeHandle(&array, 8), KR_OK);
  UploadedFilesList three;
  three.insert(L"/tmp/tmp11.tmp", L"a.txt", L"text/plain", 5, status_);
  three.insert(L"/tmp/tmp21.tmp", L"b.bin", L"", 6, status_);
  three.insert(L"/tmp/tmp31.tmp", L"c.txt", L"text/plain", 7, status_);
  EngineValues(table_).UserFiles_ToKR(three, array, status_);
  ASSERT_EQ(status_.code, 0);
  EXPECT_EQ(CountOf(array), 3);
  // One array and three texts for each of three records. The empty content type of b.bin has a
  // handle too, unlike an empty text in a plain array.
  EXPECT_EQ(NewHandles(), 1 + 9);
  UploadedFilesList one;
  one.insert(L"/tmp/tmp12.tmp", L"d.txt", L"text/csv", 9, status_);
  EngineValues(table_).UserFiles_ToKR(one, array, status_);
  ASSERT_EQ(status_.code, 0);
  EXPECT_EQ(CountOf(array), 1);
  // Records 1 and 2 are dropped with their six texts, which leaves the array and the three texts
  // of record 0.
  EXPECT_EQ(NewHandles(), 1 + 3);
  EXPECT_EQ(TextOf(ElementOf(array, 0, 32, 0)), "/tmp/tmp12.tmp");
  EXPECT_EQ(TextOf(ElementOf(array, 0, 32, 8)), "d.txt");
  EXPECT_EQ(TextOf(ElementOf(array, 0, 32, 16)), "text/csv");
  uint32_t size = 0;
  // The size follows the array's 8-byte head and the record's three handles of 8 bytes.
  std::memcpy(&size, static_cast<char*>(*array) + 8 + 24, sizeof size);
  EXPECT_EQ(size, 9u);
  Release(array, 1, 3);
  EXPECT_EQ(NewHandles(), 0);
}

}  // namespace
}  // namespace tarvel
