// Values of every data type in the memory layout engine handles have:
// defaults from Tav literals, inputs written and outputs read through the
// table (on an old and a new table version), and no handle left behind.
#include "platform/engine/engine_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine/engine_copy.h"

namespace {

// Timestamp fractions count in units of 2^-64 second, so the top bit alone is half a second and
// kHalf >> 1 a quarter.
constexpr uint64_t kHalf = uint64_t{1} << 63;

// One data type with its Tav spelling, the value the input must hold after opening and a second
// value to send through. A null literal means the terminal declares no default.
struct TypeRow {
  const char* name;
  const char* type;
  const char* literal;  // default of the input terminal
  TestValue defaultValue;
  TestValue written;  // same shape as the default
};

// Must stand before kTypeRows, which copies it: objects in one source file are initialised in the
// order of their definition. The Bool in front is read as the number 0.
const TestValue kNoError = Cluster({Num(0), Num(0), Text("")});

// Several values sit at the edges of their type. -9007199254740993 is one step beyond what a
// double holds exactly, so a detour through double would show. "@-1.25" becomes seconds -2 with a
// fraction of three quarters, because the fraction only adds: -2 + 0.75 = -1.25. The SGL values
// 0.5 and -1.25 are exact in a float, which the comparison without tolerance needs.
const TypeRow kTypeRows[] = {
    {"I8", "I8", "-7", Num(-7), Num(-128)},
    {"I16", "I16", "300", Num(300), Num(-32768)},
    {"I32", "I32", "-100000", Num(-100000), Num(2147483647)},
    {"I64 beyond doubles", "I64", "-9007199254740993", Num(-9007199254740993.0L),
     Num(9223372036854775807.0L)},
    {"U8", "U8", "255", Num(255), Num(1)},
    {"U16", "U16", "65535", Num(65535), Num(2)},
    {"U32", "U32", "4000000000", Num(4000000000.0L), Num(3)},
    {"U64", "U64", "18446744073709551615", Num(18446744073709551615.0L), Num(4)},
    {"SGL", "SGL", "0.5", Num(0.5), Num(-1.25)},
    {"DBL", "DBL", "-2.25", Num(-2.25), Num(1e300)},
    {"EXT", "EXT", "1e-300", Num(1e-300L), Num(3.5)},
    {"Bool", "Bool", "true", Num(1), Num(0)},
    {"String", "String", "\"h\\xc3\\xa9llo\"", Text("h\xc3\xa9llo"), Text("")},
    {"Path", "Path", "\"/tmp/in.txt\"", Text("/tmp/in.txt"), Text("/var/out dir/x")},
    {"Timestamp", "Timestamp", "@3600.5", Time(3600, kHalf), Time(-2, kHalf >> 1)},
    {"negative timestamp", "Timestamp", "@-1.25", Time(-2, kHalf + (kHalf >> 1)), Time(0, 1)},
    {"1-D array", "I32[]", "[1, 2, 3]", Array({3}, {Num(1), Num(2), Num(3)}),
     Array({3}, {Num(7), Num(8), Num(9)})},
    {"2-D array", "DBL[,]", "[[1, 2], [3, 4], [5, 6]]",
     Array({3, 2}, {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)}),
     Array({3, 2}, {Num(6), Num(5), Num(4), Num(3), Num(2), Num(1)})},
    {"3-D array", "U8[,,]", "[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]",
     Array({2, 2, 2}, {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(7), Num(8)}),
     Array({2, 2, 2}, {Num(8), Num(7), Num(6), Num(5), Num(4), Num(3), Num(2), Num(1)})},
    {"empty array", "I32[,]", "[]", Array({0, 0}, {}), Array({0, 0}, {})},
    {"array without default", "I32[]", nullptr, Array({0}, {}), Array({0}, {})},
    {"string array", "String[]", "[\"a\", \"bb\"]", Array({2}, {Text("a"), Text("bb")}),
     Array({2}, {Text("x"), Text("")})},
    {"cluster", "Cluster(I32, name: String, Timestamp)", "{7, \"x\", @1}",
     Cluster({Num(7), Text("x"), Time(1, 0)}), Cluster({Num(-1), Text("yz"), Time(2, 3)})},
    {"cluster holding an array", "Cluster(code: I32, names: String[])", "{1, [\"p\", \"q\"]}",
     Cluster({Num(1), Array({2}, {Text("p"), Text("q")})}),
     Cluster({Num(2), Array({2}, {Text("r"), Text("s")})})},
    {"array of clusters", "Cluster(Bool, DBL)[]", "[{true, 1.5}, {false, 2.5}]",
     Array({2}, {Cluster({Num(1), Num(1.5)}), Cluster({Num(0), Num(2.5)})}),
     Array({2}, {Cluster({Num(0), Num(9)}), Cluster({Num(1), Num(8)})})},
    {"analog waveform", "AnalogWaveform(DBL)", "{@10, 0.5, [1, 2, 3], {false, 0, \"\"}}",
     Cluster({Time(10, 0), Num(0.5), Array({3}, {Num(1), Num(2), Num(3)}), kNoError}),
     Cluster({Time(11, 0), Num(0.25), Array({3}, {Num(4), Num(5), Num(6)}),
              Cluster({Num(1), Num(-3), Text("dev")})})},
    {"digital waveform", "DigitalWaveform", "{@0, 1, {[0, 2], [[1, 0], [0, 1]]}, {true, 5, \"d\"}}",
     Cluster(
         {Time(0, 0), Num(1),
          Cluster({Array({2}, {Num(0), Num(2)}), Array({2, 2}, {Num(1), Num(0), Num(0), Num(1)})}),
          Cluster({Num(1), Num(5), Text("d")})}),
     Cluster(
         {Time(5, 0), Num(2),
          Cluster({Array({2}, {Num(3), Num(4)}), Array({2, 2}, {Num(0), Num(1), Num(1), Num(0)})}),
          kNoError})},
};

// For the I8 row this gives "Terminal 0 = in x : I8 = -7", "Terminal 1 = out y : I8" and "Step
// copy y x", the destination coming first. Without a literal the " = ..." part is left out.
std::string CopyTav(const TypeRow& row) {
  std::string input = std::string("Terminal 0 = in x : ") + row.type;
  if (row.literal) input += std::string(" = ") + row.literal;
  return TavText(input + "\nTerminal 1 = out y : " + row.type + "\nStep copy y x\n");
}

// The parameter is the table version the engine is told to offer.
class EngineValuesTest : public ::testing::TestWithParam<int32_t> {};

// Takes each type along the whole path: default into the input, a written value over it, a run
// that copies it, and the output read back. All rows share one engine, so the counts at the end
// cover every type at once.
TEST_P(EngineValuesTest, EveryTypeGoesInAndComesOut) {
  EngineCopy engine({"TableVersion = " + std::to_string(GetParam()) + "\n"});
  const KRCIntTable* table = engine.Table();
  const EngineValues values(table);
  const KRRefId app = engine.OpenApp();
  for (const TypeRow& row : kTypeRows) {
    SCOPED_TRACE(row.name);
    // Every row rewrites the same file name. That works because the reference is closed at the end
    // of each row; while one stays open, the engine goes on serving the file it has loaded.
    OpenedTav tav = engine.OpenTav(app, engine.WriteFile("copy.tav", CopyTav(row)));
    ASSERT_EQ(tav.status, KR_OK) << tav.error;
    const KRTypeDesc in = table->getParamTypeDesc(tav.desc, 0);
    const KRTypeDesc out = table->getParamTypeDesc(tav.desc, 1);
    ASSERT_NE(in, nullptr);
    // The Tav has terminals 0 and 1, so asking for position 2 must give null and not a descriptor.
    EXPECT_EQ(table->getParamTypeDesc(tav.desc, 2), nullptr);
    // Read before any run: opening alone must have put the default into the input's memory. The
    // expected value doubles as the sample that tells Read the dimensions and fields.
    const TestValue initial = values.Read(in, tav.block[0].data, row.defaultValue);
    EXPECT_EQ(initial, row.defaultValue);

    // Overwrites in place, so the written value needs the same array sizes as the default.
    values.Write(in, tav.block[0].data, row.written);
    ASSERT_EQ(table->tavPrepareRun(tav.id), KR_OK);
    char error[KR_ERROR_TEXT_SIZE] = {};
    ASSERT_EQ(table->tavRun(tav.id, 0, 0, error), KR_OK) << error;
    const TestValue result = values.Read(out, tav.block[1].data, row.written);
    EXPECT_EQ(result, row.written);
    // The run must copy strings and arrays, not move them out, so the input still holds what was
    // written.
    EXPECT_EQ(values.Read(in, tav.block[0].data, row.written), row.written);
    EXPECT_EQ(table->closeTavRef(&tav.id), KR_OK);
    // Closing clears the caller's id through the pointer it is given.
    EXPECT_EQ(tav.id, 0u);
  }
  // Taken after the last close. Handles made by writing, by the copy step and by reading paths
  // must all be gone by now, and no free may have been refused.
  const KREngineStatsForTest stats = engine.Stats();
  EXPECT_EQ(stats.liveTavRefs, 0);
  EXPECT_EQ(stats.liveHandles, 0);
  EXPECT_EQ(stats.livePaths, 0);
  EXPECT_EQ(stats.badFrees, 0);
}

// 18 is below the version that brought the element entries, so it drives the first/next walks; 31
// drives the direct entries. Both are needed to cover the two branches of Element and Field.
INSTANTIATE_TEST_SUITE_P(OldAndNewTables, EngineValuesTest, ::testing::Values(18, 31));

// Pairs a type's Tav name with its type code and with its numeric kind, which the table reports
// separately.
struct KindRow {
  const char* type;
  uint16_t typeCode;
  int32_t numericKind;
};

// Bool has a numeric kind of its own. Aggregates are not numeric even when their contents are:
// DBL[] and AnalogWaveform(I16) both report KR_KIND_NOT_NUMERIC.
const KindRow kKindRows[] = {
    {"I8", KR_TYPE_I8, KR_KIND_I8},
    {"I16", KR_TYPE_I16, KR_KIND_I16},
    {"I32", KR_TYPE_I32, KR_KIND_I32},
    {"I64", KR_TYPE_I64, KR_KIND_I64},
    {"U8", KR_TYPE_U8, KR_KIND_U8},
    {"U16", KR_TYPE_U16, KR_KIND_U16},
    {"U32", KR_TYPE_U32, KR_KIND_U32},
    {"U64", KR_TYPE_U64, KR_KIND_U64},
    {"SGL", KR_TYPE_SGL, KR_KIND_SGL},
    {"DBL", KR_TYPE_DBL, KR_KIND_DBL},
    {"EXT", KR_TYPE_EXT, KR_KIND_EXT},
    {"CSG", KR_TYPE_CSG, KR_KIND_CSG},
    {"CDB", KR_TYPE_CDB, KR_KIND_CDB},
    {"CXT", KR_TYPE_CXT, KR_KIND_CXT},
    {"Bool", KR_TYPE_BOOL, KR_KIND_BOOL},
    {"String", KR_TYPE_STRING, KR_KIND_NOT_NUMERIC},
    {"Path", KR_TYPE_PATH, KR_KIND_NOT_NUMERIC},
    {"Timestamp", KR_TYPE_TIMESTAMP, KR_KIND_NOT_NUMERIC},
    {"DBL[]", KR_TYPE_ARRAY, KR_KIND_NOT_NUMERIC},
    {"Cluster(DBL)", KR_TYPE_CLUSTER, KR_KIND_NOT_NUMERIC},
    {"AnalogWaveform(I16)", KR_TYPE_ANALOG_WAVEFORM, KR_KIND_NOT_NUMERIC},
    {"DigitalWaveform", KR_TYPE_DIGITAL_WAVEFORM, KR_KIND_NOT_NUMERIC},
};

TEST(EngineTypes, TypeCodesAndNumericKinds) {
  EngineCopy engine;
  const KRRefId app = engine.OpenApp();
  for (const KindRow& row : kKindRows) {
    SCOPED_TRACE(row.type);
    OpenedTav tav = engine.OpenTav(
        app,
        engine.WriteFile("k.tav", TavText(std::string("Terminal 0 = in v : ") + row.type + "\n")));
    ASSERT_EQ(tav.status, KR_OK) << tav.error;
    const KRTypeDesc desc = engine.Table()->getParamTypeDesc(tav.desc, 0);
    // Only the low byte is the type code, the same mask EngineValues applies.
    EXPECT_EQ(desc->typeCode & 0xFF, row.typeCode);
    EXPECT_EQ(engine.Table()->getNumericTypeCode(desc), row.numericKind);
    // Lets the next row load its own k.tav instead of sharing this one.
    engine.Table()->closeTavRef(&tav.id);
  }
}

// Checks what EngineValues::Components and its recursion depend on: digital data inside a waveform
// is no plain cluster and must be unwrapped again before its fields can be walked.
TEST(EngineTypes, DigitalDataIsANestedWaveform) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav =
      engine.OpenTav(engine.OpenApp(),
                     engine.WriteFile("d.tav", TavText("Terminal 0 = out w : DigitalWaveform\n")));
  const KRTypeDesc waveform = table->getParamTypeDesc(tav.desc, 0);
  const KRTypeDesc components = table->waveformComponentsType(waveform);
  KRTypeDesc field = nullptr;
  // Index 2 is the digital data, after the start time and the interval. The call also fills field,
  // which the checks below use, so a null result has to stop the test.
  ASSERT_NE(table->arrayElementPtr2(components, tav.block[0].data, 2, &field), nullptr);
  EXPECT_EQ(table->isNestedWaveform(field), 1);
  EXPECT_EQ(table->isNestedWaveform(components), 0);
  EXPECT_NE(table->waveformComponentsType(field), nullptr);
  // A components cluster has no components of its own; this null is why Components hands clusters
  // back unchanged.
  EXPECT_EQ(table->waveformComponentsType(components), nullptr);
  // The waveform has four fields, 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(table->arrayElementPtr2(components, tav.block[0].data, 4, &field), nullptr);
  table->closeTavRef(&tav.id);
}

// The request API builds arrays itself: a count at 0, 8-byte string handles
// from offset 8, and 32-byte upload records {String, String, String, U32}.
TEST(EngineLayout, ArraysBuiltByTheCallerFollowTheDocumentedLayout) {
  // The input is laid out by hand, without EngineValues::Write, so that the engine's copy step and
  // the descriptor-based read have to agree with these offsets.
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  const EngineValues values(table);
  OpenedTav tav = engine.OpenTav(
      engine.OpenApp(),
      engine.WriteFile("files.tav",
                       TavText("Terminal 0 = in files : Cluster(String, String, String, U32)[]\n"
                               "Terminal 1 = out copy : Cluster(String, String, String, U32)[]\n"
                               "Step copy copy files\n")));
  ASSERT_EQ(tav.status, KR_OK) << tav.error;
  auto* array = static_cast<KRHandle*>(tav.block[0].data);
  // 8 + 32 * 2 = 72 bytes: the int32 count padded to 8, then two records. The block may move when
  // it is resized, so its address is taken again through the slot afterwards.
  ASSERT_EQ(table->resizeHandle(array, 8 + 32 * 2), KR_OK);
  *static_cast<int32_t*>(**array) = 2;
  for (int i = 0; i < 2; ++i) {
    // Record 1 starts at 8 + 32 = 40, with its handles at 40, 48 and 56 and its number at 64; four
    // bytes of padding end it at 72.
    char* record = static_cast<char*>(**array) + 8 + 32 * i;
    for (int field = 0; field < 3; ++field) {
      // Texts carry record and field number, "f12" being record 1, field 2, so a swapped field or
      // record shows in the comparison.
      const std::string text = "f" + std::to_string(i) + std::to_string(field);
      table->stringToHandle(reinterpret_cast<KRHandle*>(record + 8 * field),
                            static_cast<int32_t>(text.size()), text.data());
    }
    const uint32_t size = 100u + static_cast<uint32_t>(i);
    std::memcpy(record + 24, &size, sizeof size);
  }
  // Runs without tavPrepareRun and with a null error buffer.
  ASSERT_EQ(table->tavRun(tav.id, 0, 0, nullptr), KR_OK);
  const TestValue expected =
      Array({2}, {Cluster({Text("f00"), Text("f01"), Text("f02"), Num(100)}),
                  Cluster({Text("f10"), Text("f11"), Text("f12"), Num(101)})});
  EXPECT_EQ(values.Read(table->getParamTypeDesc(tav.desc, 1), tav.block[1].data, expected),
            expected);
  table->closeTavRef(&tav.id);
  // Closing must release the strings inside the records along with both arrays.
  EXPECT_EQ(engine.Stats().liveHandles, 0);
}

TEST(EngineLayout, ElementAccessStaysInsideTheBlock) {
  EngineCopy engine;
  const KRCIntTable* table = engine.Table();
  OpenedTav tav = engine.OpenTav(
      engine.OpenApp(),
      engine.WriteFile("a.tav", TavText("Terminal 0 = in a : I32[,] = [[1, 2], [3, 4]]\n")));
  const KRTypeDesc desc = table->getParamTypeDesc(tav.desc, 0);
  // The slot holds a handle and the handle points to the block, hence two dereferences.
  void* block = **static_cast<KRHandle*>(tav.block[0].data);
  KRTypeDesc element = nullptr;
  // Two int32 sizes take 8 bytes, so the first element of a 2-D array lies at offset 8.
  EXPECT_EQ(table->arrayElementPtr(desc, block, 0, &element), static_cast<char*>(block) + 8);
  EXPECT_EQ(table->getNumericTypeCode(element), KR_KIND_I32);
  // Two by two gives indexes 0 to 3. The descriptor output may be null when the caller does not
  // need it.
  EXPECT_NE(table->arrayElementPtr(desc, block, 3, nullptr), nullptr);
  EXPECT_EQ(table->arrayElementPtr(desc, block, 4, nullptr), nullptr);
  EXPECT_EQ(table->arrayElementPtr(desc, block, -1, nullptr), nullptr);
  // The sizes now claim 1000 * 2 elements, so index 5 passes a check against them. The block still
  // has 8 + 4 * 4 = 24 bytes and element 5 would start at 28, so the block's real size must
  // decide.
  int32_t rows = 1000;  // sizes larger than the block are refused too
  std::memcpy(block, &rows, sizeof rows);
  EXPECT_EQ(table->arrayElementPtr(desc, block, 5, nullptr), nullptr);
  EXPECT_EQ(table->arrayElementPtr(desc, &rows, 0, nullptr), nullptr);  // not a block
  // The block still claims 1000 rows here, and closing must free it all the same.
  table->closeTavRef(&tav.id);
  EXPECT_EQ(engine.Stats().liveHandles, 0);
}

}  // namespace
