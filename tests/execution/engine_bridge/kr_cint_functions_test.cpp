// The checked table wrappers against a recording table: which entry each
// wrapper reaches at which table version, what it answers without reaching
// one, and the element and numeric-kind fallbacks of tables below 19.
#include "execution/engine_bridge/kr_cint_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "execution/engine_bridge/recording_table.h"

namespace tarvel {
namespace {

using testing::RecordingTable;

// Calls each table wrapper on a table whose entries note that they were reached, and names an
// entry by its byte offset in the table. A row gives the table version, the call, the expected
// answer and the offsets expected in order; one loop runs all rows. That way a wrapper is checked
// both for what it returns and for what it touched on the way, including touching nothing. The
// remaining tests cover the version each wrapper class demands, how the version is read from the
// table, and the replacements used when a table is older than 19.
constexpr int32_t kNoTable = INT32_MIN;  // the row's wrapper gets a null table

int64_t Answer(size_t offset) { return RecordingTable::Answer(offset); }
// Pointer answers are turned into integers so that one expected field of type int64_t serves the
// wrappers that return numbers and those that return addresses.
int64_t PointerAnswer(size_t offset) {
  return reinterpret_cast<intptr_t>(RecordingTable::PointerAnswer(offset));
}
int64_t Address(const void* pointer) { return reinterpret_cast<intptr_t>(pointer); }

using Call = std::function<int64_t(const KRCIntTable*)>;

struct CallRow {
  const char* name;
  // The version written into the table, or kNoTable to pass a null table instead.
  int32_t version;
  Call call;
  int64_t expected;
  // The entries reached, in call order, with repeats kept. An empty list means the wrapper must
  // answer by itself.
  std::vector<size_t> offsets;
};

// These arguments live at namespace scope because the calls below capture nothing, yet need
// variables whose addresses they can pass.
char err[KR_ERROR_TEXT_SIZE];
KRRefId id = 7;
KRHandle handle = nullptr;
KRPath path = nullptr;
KRParamRecord* block = nullptr;
KRTypeDesc desc = nullptr;
// Stands in wherever a call needs some address for data or output; one row also expects this very
// address back.
uint64_t word = 0;

const Call kOpenTav = [](const KRCIntTable* t) {
  return KRCIntFunctions(t).OpenTavRef(1, "a.tav", nullptr, 0, &id, &block, &desc, err);
};
// The same call as kOpenTav through the newest wrapper class. Comparing the two shows that the
// table's version picks the entry, not the class used: at 19 both reach offset 40.
const Call kOpenTavThrough90 = [](const KRCIntTable* t) {
  return KRCIntFunctions90(t).OpenTavRef(1, "a.tav", nullptr, 0, &id, &block, &desc, err);
};
const Call kOpenTav2 = [](const KRCIntTable* t) {
  return KRCIntFunctions82(t).OpenTavRef2(1, "a.tav", nullptr, 0, &id, &block, &desc, err);
};
const Call kSetCallbacks = [](const KRCIntTable* t) {
  return KRCIntFunctions80(t).AppSetCallbacks(1, &word, &word);
};
// This asks for the new path entry and nothing else, so at 30 it fails with 53. TextToPath below
// has a fallback and at 30 reaches the old entry at 280.
const Call kPathNew = [](const KRCIntTable* t) {
  return KRCIntFunctions90(t).StringToHandleNew("/a", &path);
};
const Call kTextToPath = [](const KRCIntTable* t) {
  return KRCIntFunctions90(t).TextToPath("/a", 2, &path);
};
const Call kTavRun = [](const KRCIntTable* t) { return KRCIntFunctions(t).TavRun(id, 0, 0, err); };
const Call kOpenProject = [](const KRCIntTable* t) {
  return KRCIntFunctions90(t).OpenProject(1, "p", &id, &id, err);
};
const Call kProjNum = [](const KRCIntTable* t) {
  return KRCIntFunctions90(t).ProjGetNumProperty(id, 1);
};
// Index 2 is chosen so that the walk on an old table needs more than one step and a missing or
// extra step shows in the offsets.
const Call kElement = [](const KRCIntTable* t) {
  return Address(KRCIntFunctions(t).ArrayElementPtr(desc, &word, 2, &desc));
};
const Call kClusterElement = [](const KRCIntTable* t) {
  return Address(KRCIntFunctions(t).ArrayElementPtr2(desc, &word, 2, &desc));
};
const Call kNumericKind = [](const KRCIntTable* t) {
  return KRCIntFunctions(t).GetNumericTypeCode(desc);
};

// What a wrapper answers without an entry depends on its group. With no table, calls that return
// an error code give 1, while numbers and pointers give 0. Second open, callbacks and the new path
// entry give 53 when the table is too old, but opening a project gives 1 and a project number
// gives 0. For element 2 at version 18 the array walk reaches 224 once and 232 twice, and returns
// the answer of the last step.
const CallRow kCallRows[] = {
    // Plain forwarders reach their entry at any version, 0 and below included.
    {"open application",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).OpenAppRef(nullptr, 3363, -1, &id, err);
     },
     Answer(32),
     {32}},
    {"prepare run",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavPrepareRun(id); },
     Answer(48),
     {48}},
    {"get parameter block",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).TavGetParamBlock(id, &block, &desc, err);
     },
     Answer(56),
     {56}},
    {"release parameter block",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavReleaseParamBlock(id, err); },
     Answer(64),
     {64}},
    {"run", 31, kTavRun, Answer(72), {72}},
    {"run at table version 0", 0, kTavRun, Answer(72), {72}},
    {"run at a negative table version", -5, kTavRun, Answer(72), {72}},
    {"close application",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).CloseAppRef(&id); },
     Answer(80),
     {80}},
    {"close Tav",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).CloseTavRef(&id); },
     Answer(88),
     {88}},
    {"application number",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).AppGetNumProperty(id, 1); },
     Answer(112),
     {112}},
    {"Tav number",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavGetNumProperty(id, 1); },
     Answer(120),
     {120}},
    {"application number 2",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).AppGetNumProperty2(id, 1, 2); },
     Answer(128),
     {128}},
    {"Tav number 2",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavGetNumProperty2(id, 1, 2); },
     Answer(136),
     {136}},
    {"application handle property",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).AppGetPropertyHandle(id, 2, &handle, err);
     },
     Answer(144),
     {144}},
    {"Tav handle property",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).TavGetPropertyHandle(id, 639, &word, err);
     },
     Answer(152),
     {152}},
    {"application data property",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).AppGetPropertyData(id, 1, &word, err); },
     Answer(160),
     {160}},
    {"Tav data property",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavGetPropertyData(id, 1, &word, err); },
     Answer(168),
     {168}},
    {"application method",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).AppInvokeMethod(id, 2066, 0, nullptr, err);
     },
     Answer(176),
     {176}},
    {"Tav method",
     31,
     [](const KRCIntTable* t) {
       return KRCIntFunctions(t).TavInvokeMethod(id, 1004, 0, nullptr, err);
     },
     Answer(184),
     {184}},
    {"terminal descriptor",
     31,
     [](const KRCIntTable* t) { return Address(KRCIntFunctions(t).GetParamTypeDesc(desc, 3)); },
     PointerAnswer(192),
     {192}},
    {"text to handle",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).StringToHandle(&handle, 1, "x"); },
     Answer(272),
     {272}},
    {"text to path, old",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).StringToHandleOld("/a", 2, &path); },
     Answer(280),
     {280}},
    {"path to text",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).PathToStringHandle(path, &handle); },
     Answer(296),
     {296}},
    {"resize handle",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).ResizeHandle(&handle, 8); },
     Answer(336),
     {336}},
    {"free handle",
     31,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).FreeHandle(handle); },
     Answer(344),
     {344}},
    {"free path",
     31,
     [](const KRCIntTable* t) {
       // The wrapper returns nothing, so the call supplies the 0 itself and only the recorded
       // offset says anything about the wrapper.
       KRCIntFunctions(t).FreeHandle2(path);
       return 0;
     },
     0,
     {352}},
    {"copy bytes",
     31,
     [](const KRCIntTable* t) {
       // Even a copy of 0 bytes goes through the table entry; the wrapper does not cut it short.
       KRCIntFunctions(t).CopyBytes(&word, &word, 0);
       return 0;
     },
     0,
     {360}},

    // Without a table nothing is called.
    {"run without a table", kNoTable, kTavRun, 1, {}},
    {"number without a table",
     kNoTable,
     [](const KRCIntTable* t) { return KRCIntFunctions(t).TavGetNumProperty(id, 1); },
     0,
     {}},
    {"descriptor without a table",
     kNoTable,
     [](const KRCIntTable* t) { return Address(KRCIntFunctions(t).GetParamTypeDesc(desc, 0)); },
     0,
     {}},
    {"free path without a table",
     kNoTable,
     [](const KRCIntTable* t) {
       // The 0 comes from the call itself. The row shows that the wrapper returns without using
       // the missing table.
       KRCIntFunctions(t).FreeHandle2(path);
       return 0;
     },
     0,
     {}},
    {"copy bytes without a table",
     kNoTable,
     [](const KRCIntTable* t) {
       KRCIntFunctions(t).CopyBytes(&word, &word, 0);
       return 0;
     },
     0,
     {}},

    // Opening a Tav picks its entry by the table version alone.
    {"open Tav at 19", 19, kOpenTav, Answer(40), {40}},
    {"open Tav at 20", 20, kOpenTav, Answer(520), {520}},
    {"open Tav at 19 through the newest wrapper", 19, kOpenTavThrough90, Answer(40), {40}},
    {"open Tav at 31 through the newest wrapper", 31, kOpenTavThrough90, Answer(520), {520}},
    {"open Tav without a table", kNoTable, kOpenTav, 1, {}},

    // Entries of later generations.
    {"second open at 20", 20, kOpenTav2, Answer(512), {512}},
    {"second open at 19", 19, kOpenTav2, 53, {}},
    {"second open without a table", kNoTable, kOpenTav2, 1, {}},
    {"callbacks at 18", 18, kSetCallbacks, Answer(480), {480}},
    {"callbacks at 17", 17, kSetCallbacks, 53, {}},
    {"callbacks at table version 0", 0, kSetCallbacks, 53, {}},
    {"callbacks without a table", kNoTable, kSetCallbacks, 1, {}},
    {"new path entry at 31", 31, kPathNew, Answer(616), {616}},
    {"new path entry at 30", 30, kPathNew, 53, {}},
    {"new path entry at 29", 29, kPathNew, 53, {}},
    {"new path entry without a table", kNoTable, kPathNew, 1, {}},
    {"text to path at 31", 31, kTextToPath, Answer(616), {616}},
    {"text to path at 30", 30, kTextToPath, Answer(280), {280}},

    // Project and waveform entries need generation 30.
    {"open project at 30", 30, kOpenProject, Answer(664), {664}},
    {"open project at 29", 29, kOpenProject, 1, {}},
    {"open project at table version 0", 0, kOpenProject, 1, {}},
    {"project number at 30", 30, kProjNum, Answer(632), {632}},
    {"project number at 29", 29, kProjNum, 0, {}},
    {"item number",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).ProjItemGetNumProperty(id, 1); },
     Answer(640),
     {640}},
    {"project number 2",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).ProjGetNumProperty2(id, 1, 2); },
     Answer(648),
     {648}},
    {"item number 2",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).ProjItemGetNumProperty2(id, 1, 2); },
     Answer(656),
     {656}},
    {"close project",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).CloseProject(&id, &id); },
     Answer(672),
     {672}},
    {"project method",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjInvokeMethod(id, 1, 0, nullptr, err);
     },
     Answer(680),
     {680}},
    {"project handle property",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjGetPropertyHandle(id, 1, &handle, err);
     },
     Answer(688),
     {688}},
    {"project data property",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjGetPropertyData(id, 1, &word, err);
     },
     Answer(696),
     {696}},
    {"close item",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).CloseProjectItem(&id); },
     Answer(704),
     {704}},
    {"item method",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjItemInvokeMethod(id, 1, 0, nullptr, err);
     },
     Answer(712),
     {712}},
    {"item handle property",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjItemGetPropertyHandle(id, 1, &handle, err);
     },
     Answer(720),
     {720}},
    {"item data property",
     30,
     [](const KRCIntTable* t) {
       return KRCIntFunctions90(t).ProjItemGetPropertyData(id, 1, &word, err);
     },
     Answer(728),
     {728}},
    {"waveform components at 30",
     30,
     [](const KRCIntTable* t) {
       return Address(KRCIntFunctions90(t).WaveformComponentsType(desc));
     },
     PointerAnswer(736),
     {736}},
    {"waveform components at 29",
     29,
     [](const KRCIntTable* t) {
       // Below 30 the wrapper gives a null pointer, which a caller cannot tell from an engine
       // answering null.
       return Address(KRCIntFunctions90(t).WaveformComponentsType(desc));
     },
     0,
     {}},
    {"nested waveform at 30",
     30,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).IsNestedWaveform(desc); },
     Answer(744),
     {744}},
    {"nested waveform at 29",
     29,
     [](const KRCIntTable* t) { return KRCIntFunctions90(t).IsNestedWaveform(desc); },
     0,
     {}},

    // Element access: the engine's entries from 19, the older walks below.
    {"array element at 19", 19, kElement, PointerAnswer(488), {488}},
    {"array element at 18 walks", 18, kElement, PointerAnswer(232), {224, 232, 232}},
    {"cluster element at 19", 19, kClusterElement, PointerAnswer(496), {496}},
    {"cluster element at 18 walks", 18, kClusterElement, PointerAnswer(264), {256, 264, 264}},
    {"cluster element 0 at 18 is the data",
     18,
     [](const KRCIntTable* t) {
       // Element 0 needs no steps, so only the first entry of the walk at 256 is reached and the
       // data address comes back unchanged. The place for the element's descriptor may be null.
       return Address(KRCIntFunctions(t).ArrayElementPtr2(desc, &word, 0, nullptr));
     },
     Address(&word),
     {256}},
    {"array element without a table", kNoTable, kElement, 0, {}},
    {"numeric kind at 19", 19, kNumericKind, Answer(504), {504}},
    {"numeric kind without a table", kNoTable, kNumericKind, KR_KIND_NOT_NUMERIC, {}},
};

TEST(KRCIntFunctions, EachWrapperReachesItsEntryOrAnswersWithoutOne) {
  for (const CallRow& row : kCallRows) {
    SCOPED_TRACE(row.name);
    // Rows without a table still build one, at 31, so that the comparison of recorded calls below
    // works for them too and must come out empty.
    RecordingTable table(row.version == kNoTable ? 31 : row.version);
    // Only the argument differs for kNoTable: the wrapper is constructed on a null table pointer.
    const int64_t result = row.call(row.version == kNoTable ? nullptr : table.Table());
    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(table.TakeCalls(), row.offsets);
  }
}

struct SupportRow {
  const char* name;
  int32_t version;
  // One column for each wrapper class, from the base class to the newest.
  bool base, v80, v82, v86, v861, v90;
};

// The rows sit around the limits: 1 is enough for the base class but 0 and negative versions are
// not, 18 satisfies only the 80 class beyond that, 20 adds 82, 86 and 861, and 90 turns from false
// at 29 to true at 30.
const SupportRow kSupportRows[] = {
    {"negative", -1, false, false, false, false, false, false},
    {"zero", 0, false, false, false, false, false, false},
    {"one", 1, true, false, false, false, false, false},
    {"18", 18, true, true, false, false, false, false},
    {"20", 20, true, true, true, true, true, false},
    {"29", 29, true, true, true, true, true, false},
    {"30", 30, true, true, true, true, true, true},
};

TEST(KRCIntFunctions, EachGenerationDemandsItsTableVersion) {
  for (const SupportRow& row : kSupportRows) {
    SCOPED_TRACE(row.name);
    RecordingTable table(row.version);
    EXPECT_EQ(KRCIntFunctions(table.Table()).IsSupported(), row.base);
    EXPECT_EQ(KRCIntFunctions80(table.Table()).IsSupported(), row.v80);
    EXPECT_EQ(KRCIntFunctions82(table.Table()).IsSupported(), row.v82);
    EXPECT_EQ(KRCIntFunctions86(table.Table()).IsSupported(), row.v86);
    EXPECT_EQ(KRCIntFunctions861(table.Table()).IsSupported(), row.v861);
    EXPECT_EQ(KRCIntFunctions90(table.Table()).IsSupported(), row.v90);
  }
  // The cast picks a constructor, since a bare nullptr would fit the table pointer and the
  // reference pointer alike. Either way the wrapper ends up unsupported and does not fail.
  EXPECT_FALSE(KRCIntFunctions90(static_cast<const KRCIntTable*>(nullptr)).IsSupported());
  EXPECT_FALSE(KRCIntFunctions(static_cast<I_KRRef*>(nullptr)).IsSupported());
}

TEST(KRCIntFunctions, VersionIsTheLowWordOnly) {
  // The source table has version 0, so the 20 read below can only come from the word written over
  // it.
  RecordingTable table(0);
  uint64_t words[sizeof(KRCIntTable) / 8];
  // The table is copied into 64-bit words and back with memcpy, which allows changing its first 8
  // bytes as a number without breaking the aliasing rules.
  std::memcpy(words, table.Table(), sizeof words);
  // The first word becomes 0x0000ABCD00000014. The low half is 20 and the high half is noise that
  // the version must not pick up.
  words[0] = (uint64_t{0xABCD} << 32) | 20u;
  KRCIntTable high{};
  std::memcpy(&high, words, sizeof high);
  EXPECT_EQ(KRCIntFunctions(&high).TableVersion(), 20);
  // Opening a Tav depends on the version, so offset 520 shows that the choice of entry uses the
  // low half too. The copied entries still report to the first table.
  KRCIntFunctions(&high).OpenTavRef(1, "a", nullptr, 0, &id, nullptr, nullptr, err);
  EXPECT_EQ(table.TakeCalls(), std::vector<size_t>{520});
}

// The older element walks as an engine below 19 offers them: 8-byte
// elements after a 4-byte header.
KRTypeDescHeader elementDesc{8, KR_TYPE_DBL};
// Gives the walk its three starting values: the element's descriptor, a step of 8 bytes, and the
// address just past the 4-byte header.
void* FirstElement(KRTypeDesc* work, void* block, int64_t* size) {
  *work = &elementDesc;
  *size = 8;
  return static_cast<char*>(block) + 4;
}
// Moves on by the size that the first call handed out, so the walk has to carry that size from one
// call to the next.
void* NextElement(KRTypeDesc, void* current, int64_t size) {
  return static_cast<char*>(current) + size;
}

TEST(KRCIntFunctions, ArrayWalkOfOldTablesStepsFromTheFirstElement) {
  RecordingTable table(18);
  // Offsets 224 and 232 are the pair that array elements use below version 19. Real functions
  // replace the recording ones here so that the resulting addresses can be checked.
  table.Set(224, reinterpret_cast<const void*>(&FirstElement));
  table.Set(232, reinterpret_cast<const void*>(&NextElement));
  const KRCIntFunctions functions(table.Table());
  char data[64] = {};
  KRTypeDescHeader arrayDesc{8, KR_TYPE_ARRAY};
  KRTypeDesc element = nullptr;
  // Index 0 takes the first address as it is, data + 4, and still hands back the element's
  // descriptor.
  EXPECT_EQ(functions.ArrayElementPtr(&arrayDesc, data, 0, &element), data + 4);
  EXPECT_EQ(element, &elementDesc);
  // Three steps of 8 bytes from data + 4 end at data + 28. A null place for the descriptor is
  // accepted.
  EXPECT_EQ(functions.ArrayElementPtr(&arrayDesc, data, 3, nullptr), data + 4 + 24);
  // Empties the record so that the check below sees only calls made for index -1.
  table.TakeCalls();
  // A negative index is turned away before the walk begins, since there is nothing to step back
  // to.
  EXPECT_EQ(functions.ArrayElementPtr(&arrayDesc, data, -1, &element), nullptr);
  EXPECT_TRUE(table.TakeCalls().empty());
}

TEST(KRCIntFunctions, NumericKindOfOldTablesComesFromTheTypeCode) {
  struct Row {
    uint16_t code;
    int32_t kind;
  };
  // Codes 1 to 4 become 0, 2, 4, 6 and codes 5 to 8 fill the gaps with 1, 3, 5, 7. Codes 9 to 11
  // run backwards as 10, 9, 8, and 12 to 14 shift down by one. Code 33 becomes 14, and the
  // remaining small codes give 15. For 0x140A the low byte is 10, hence 9.
  const Row kRows[] = {
      {1, 0},   {2, 2},  {3, 4},   {4, 6},   {5, 1},     {6, 3},     {7, 5},
      {8, 7},   {9, 10}, {10, 9},  {11, 8},  {12, 11},   {13, 12},   {14, 13},
      {33, 14}, {0, 15}, {15, 15}, {32, 15}, {0x30, 15}, {0x140A, 9}};  // only the low byte counts
  // Version 18 is just below the limit for the engine's own entry at 504, so the wrapper has to
  // work out the kind from the header alone.
  RecordingTable table(18);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.code);
    const KRTypeDescHeader header{8, row.code};
    EXPECT_EQ(KRCIntFunctions(table.Table()).GetNumericTypeCode(&header), row.kind);
  }
  // A null descriptor has no type code to read, so it is answered before any lookup.
  EXPECT_EQ(KRCIntFunctions(table.Table()).GetNumericTypeCode(nullptr), KR_KIND_NOT_NUMERIC);
  // No entry may be reached in any of the calls above, because a table this old does not offer one
  // for the numeric kind.
  EXPECT_TRUE(table.TakeCalls().empty());
}

}  // namespace
}  // namespace tarvel
