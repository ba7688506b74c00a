// Every data type through a Tav reference: written into an input, run,
// read back from an output, on engines of table versions 31, 20 and 18, and
// the positions a Tav does not have.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "execution/engine_bridge/engine_ref_test.h"
#include "execution/engine_bridge/kr_cint_functions.h"
#include "execution/engine_bridge/kr_handle_text.h"

namespace tarvel {
namespace {

using testing::AppPtr;
using testing::EngineWatch;
using testing::TavPtr;

class TavRefValuesTest : public testing::EngineRefTest {};

constexpr int32_t kOutputs = 32;  // output n + kOutputs copies input n

// What a row's functions get to work with: one terminal's data and type, and the means to reach
// inside it. It holds references, so it must not outlive the Tav or the function wrapper.
struct Terminal {
  I_TavRef& tav;
  const KRCIntFunctions90& functions;
  int32_t index;
  void* data;
  KRTypeDesc desc;
};

// One data type under test. write fills the input terminal before the run, and check reads the
// matching output terminal after it, so check sees only what the engine copied.
struct ValueRow {
  const char* name;
  const char* type;
  std::function<void(const Terminal&)> write;
  std::function<void(const Terminal&)> check;
};

// T is the type the terminal stores. The expected value is given apart from the input because
// storing may change it: -70000.9 into an I32 comes back as -70000, and 0.25 into a Bool as 1.
template <typename T>
ValueRow Numeric(const char* name, const char* type, double value, T expected) {
  return {name, type,
          [value](const Terminal& t) {
            EXPECT_EQ(t.tav.SetNumericParam(t.index, value, nullptr), S_OK);
          },
          [expected](const Terminal& t) {
            T stored;
            std::memcpy(&stored, t.data, sizeof stored);
            EXPECT_EQ(stored, expected);
          }};
}

// Kinds a double cannot be stored into: written as raw bytes.
template <typename T>
ValueRow Raw(const char* name, const char* type, T value) {
  return {name, type,
          [value](const Terminal& t) {
            uint32_t error = 0;
            // The refusal is checked first, with its error code 1, and only then are the raw bytes
            // put in place.
            EXPECT_EQ(t.tav.SetNumericParam(t.index, 1.0, &error), E_UNEXPECTED);
            EXPECT_EQ(error, 1u);
            std::memcpy(t.data, &value, sizeof value);
          },
          [value](const Terminal& t) {
            T stored;
            std::memcpy(&stored, t.data, sizeof stored);
            // The timestamp is compared field by field, the other types with their own equality.
            if constexpr (std::is_same_v<T, KRTimestamp>) {
              EXPECT_EQ(stored.seconds, value.seconds);
              EXPECT_EQ(stored.fraction, value.fraction);
            } else {
              EXPECT_EQ(stored, value);  // by value: an extended number has padding bytes
            }
          }};
}

ValueRow Text(const char* name, const char* text) {
  return {name, "String",
          [text](const Terminal& t) {
            // For a string the terminal's data is a slot that holds a handle. Writing takes the
            // slot's address, while reading below takes the handle found in it.
            EXPECT_EQ(PutHandleText(t.functions, static_cast<KRHandle*>(t.data), text), 0);
          },
          [text](const Terminal& t) {
            EXPECT_STREQ(ReadHandleText(t.functions, *static_cast<KRHandle*>(t.data)).c_str(),
                         text);
          }};
}

// Builds a path in the terminal's slot from text, and turns the output's path back into text to
// compare the two.
ValueRow Path(const char* name, const char* text) {
  return {name, "Path",
          [text](const Terminal& t) {
            // The length is passed separately and leaves out the closing zero byte.
            EXPECT_EQ(t.functions.StringToHandleOld(text, static_cast<int32_t>(std::strlen(text)),
                                                    static_cast<KRPath*>(t.data)),
                      0);
          },
          [text](const Terminal& t) {
            KRHandle handle = nullptr;
            ASSERT_EQ(t.functions.PathToStringHandle(*static_cast<KRPath*>(t.data), &handle), 0);
            EXPECT_STREQ(ReadHandleText(t.functions, handle).c_str(), text);
            // The conversion gave this function a handle of its own. Without the disposal it would
            // still be counted in liveHandles at the end of the test.
            DisposeHandle(t.functions, handle);
          }};
}

const int32_t kList[] = {-7, 0, 2147483647};

ValueRow List() {
  return {"list", "I32[]",
          [](const Terminal& t) {
            auto* slot = static_cast<KRHandle*>(t.data);
            const int32_t count = 3;
            // Makes room for the part before the elements plus three elements of 4 bytes, 12 bytes
            // in all. The block is looked up through the slot only after this call.
            ASSERT_EQ(t.functions.ResizeHandle(slot, KRArrayElementsOffset(1, 4) + 4 * count), 0);
            // The element count sits at the very start of the block, where the check reads it
            // back.
            std::memcpy(**slot, &count, sizeof count);
            for (int32_t i = 0; i < count; ++i) {
              // The null says that the element's type is not wanted. The check passes a pointer
              // instead and confirms that the type is I32.
              void* element = t.functions.ArrayElementPtr(t.desc, **slot, i, nullptr);
              ASSERT_NE(element, nullptr);
              std::memcpy(element, &kList[i], sizeof kList[i]);
            }
          },
          [](const Terminal& t) {
            void* block = **static_cast<KRHandle*>(t.data);
            int32_t count = 0;
            std::memcpy(&count, block, sizeof count);
            // Must stop here on a wrong count, since the loop below uses it to index both the
            // block and kList.
            ASSERT_EQ(count, 3);
            for (int32_t i = 0; i < count; ++i) {
              KRTypeDesc element = nullptr;
              const void* at = t.functions.ArrayElementPtr(t.desc, block, i, &element);
              ASSERT_NE(at, nullptr);
              EXPECT_EQ(t.functions.GetNumericTypeCode(element), KR_KIND_I32);
              EXPECT_EQ(*static_cast<const int32_t*>(at), kList[i]);
            }
          }};
}

// A cluster of a number and a string. Its elements lie in the terminal's data itself, so t.data is
// passed as it is, whereas the list has to go through its handle first.
ValueRow Pair() {
  return {"pair", "Cluster(I32, String)",
          [](const Terminal& t) {
            // A cluster takes no number as a whole, even though its first element is one.
            EXPECT_EQ(t.tav.SetNumericParam(t.index, 1.0, nullptr), E_UNEXPECTED);
            const int32_t number = 41;
            std::memcpy(t.functions.ArrayElementPtr2(t.desc, t.data, 0, nullptr), &number,
                        sizeof number);
            // The second element is itself a string slot, so it is filled and read in the same way
            // as a String terminal.
            auto* text =
                static_cast<KRHandle*>(t.functions.ArrayElementPtr2(t.desc, t.data, 1, nullptr));
            EXPECT_EQ(PutHandleText(t.functions, text, "forty-one"), 0);
          },
          [](const Terminal& t) {
            KRTypeDesc first = nullptr;
            const void* number = t.functions.ArrayElementPtr2(t.desc, t.data, 0, &first);
            EXPECT_EQ(t.functions.GetNumericTypeCode(first), KR_KIND_I32);
            EXPECT_EQ(*static_cast<const int32_t*>(number), 41);
            auto* text =
                static_cast<KRHandle*>(t.functions.ArrayElementPtr2(t.desc, t.data, 1, nullptr));
            EXPECT_STREQ(ReadHandleText(t.functions, *text).c_str(), "forty-one");
          }};
}

// A row's place in this table is its terminal number, and its name is the terminal's name, so
// names must differ. With more than kOutputs rows, the later inputs would take the numbers of the
// first outputs.
const ValueRow kValues[] = {
    Numeric<int8_t>("i8", "I8", -1.5, -1),
    Numeric<int16_t>("i16", "I16", -300, -300),
    Numeric<int32_t>("i32", "I32", -70000.9, -70000),
    Numeric<int64_t>("i64", "I64", -5e9, -5000000000LL),
    Numeric<uint8_t>("u8", "U8", 200, 200),
    Numeric<uint16_t>("u16", "U16", 60000, 60000),
    Numeric<uint32_t>("u32", "U32", 3e9, 3000000000u),
    Numeric<uint64_t>("u64", "U64", 1e19, 10000000000000000000ull),
    Numeric<float>("sgl", "SGL", 1.25, 1.25f),
    Numeric<double>("dbl", "DBL", 0.1, 0.1),
    Numeric<uint8_t>("flag", "Bool", 0.25, 1),
    Raw<long double>("ext", "EXT", 1.0L / 3),
    // The engine copies complex numbers by their real part.
    Raw<std::complex<double>>("cdb", "CDB", {2.5, 0}),
    Raw<KRTimestamp>("when", "Timestamp", {0x8000000000000000ull, 3786825600}),
    Text("text", "h\xC3\xA9llo, \"world\""),
    Text("blank", ""),
    Path("file", "/srv/a b/c.txt"),
    List(),
    Pair(),
};

// Writes the Tav from the same table that drives the test. The row i32, at place 2, gives input
// terminal 2, output terminal 34 named o_i32, and the step "copy o_i32 i32".
std::string EveryTypeTav() {
  std::string body = "Name = EveryType\n";
  int index = 0;
  for (const ValueRow& row : kValues) {
    body += "Terminal " + std::to_string(index) + " = in " + row.name + " : " + row.type + "\n";
    body += "Terminal " + std::to_string(index + kOutputs) + " = out o_" + row.name + " : " +
            row.type + "\n";
    ++index;
  }
  // A second pass, so that the copy steps come after all the terminals they name.
  for (const ValueRow& row : kValues)
    body += std::string("Step copy o_") + row.name + " " + row.name + "\n";
  return body;
}

// Runs the same Tav with the same values on each engine, so a difference between table versions
// shows up as a failing row under that version's trace.
TEST_F(TavRefValuesTest, EveryTypeGoesInAndComesBackOnEveryTableVersion) {
  const std::string path = WriteTav("every.tav", EveryTypeTav());
  const struct {
    const char* version;
    int32_t tableVersion;
  } kEngines[] = {{"9.0", 31}, {"8.6", 20}, {"8.0", 18}};
  for (const auto& [version, tableVersion] : kEngines) {
    SCOPED_TRACE(version);
    EngineWatch watch(EngineFile(version));
    {
      AppPtr app = OpenApp(version);
      ASSERT_TRUE(app);
      I_TavRef* opened = nullptr;
      uint32_t error = 99;
      ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, true, &opened, &error), S_OK) << error;
      TavPtr tav = TavPtr::Adopt(opened);
      // Built from the opened Tav's own table, so the rows go through the table of the engine
      // being tested.
      const KRCIntFunctions90 functions(tav->GetCIntFunctionTable());
      int32_t index = 0;
      for (const ValueRow& row : kValues) {
        SCOPED_TRACE(row.name);
        void* data = nullptr;
        KRTypeDesc desc = nullptr;
        ASSERT_EQ(tav->GetParam(index, &data, &desc, nullptr), S_OK);
        ASSERT_NE(data, nullptr);
        // The index moves on only after GetParam has used it. Braces evaluate their items from
        // left to right, so the Terminal gets the value from before the increment.
        row.write({*tav.Get(), functions, index++, data, desc});
      }
      // A single run copies every type at once, which is why all inputs are written before it and
      // all outputs are read after it.
      ASSERT_EQ(tav->Run(&error, 0, 0, false), S_OK) << tav->GetErrorText();
      index = 0;
      for (const ValueRow& row : kValues) {
        SCOPED_TRACE(row.name);
        void* data = nullptr;
        KRTypeDesc desc = nullptr;
        ASSERT_EQ(tav->GetParam(index + kOutputs, &data, &desc, nullptr), S_OK);
        ASSERT_NE(data, nullptr);
        // Outputs lie kOutputs above their inputs, so row 0 is checked at terminal 32.
        row.check({*tav.Get(), functions, index++ + kOutputs, data, desc});
      }
    }
    const KREngineStatsForTest stats = watch.Stats();
    // Confirms that the intended table version was really in use, not just that the values came
    // through.
    EXPECT_EQ(stats.tableVersion, tableVersion);
    EXPECT_EQ(stats.runsStarted, 1);
    // The counts from here on must all be zero: whatever the rows put into handles and paths has
    // to be released exactly once by the time the Tav and the application are closed.
    EXPECT_EQ(stats.liveHandles, 0);
    EXPECT_EQ(stats.livePaths, 0);
    EXPECT_EQ(stats.liveTavRefs, 0);
    EXPECT_EQ(stats.liveAppIds, 0);
    EXPECT_EQ(stats.liveContexts, 0);
    EXPECT_EQ(stats.badFrees, 0);
    EXPECT_EQ(stats.liveStarts, 0);
  }
}

TEST_F(TavRefValuesTest, PositionsTheTavLacksGiveNoData) {
  const std::string path =
      WriteTav("one.tav", "Terminal 0 = in a : DBL\nTerminal 3 = out b : DBL\n");
  AppPtr app = OpenApp("9.0");
  I_TavRef* opened = nullptr;
  ASSERT_EQ(app->OpenTavRef(path.c_str(), nullptr, 0, true, &opened, nullptr), S_OK);
  TavPtr tav = TavPtr::Adopt(opened);
  // The Tav has terminals 0 and 3. Position 1 is the gap between them, 4 is the first after the
  // last, and 255 is the highest position accepted.
  for (int32_t index : {1, 4, 200, 255}) {
    SCOPED_TRACE(index);
    // Both start non-null, so the nulls checked below must have been written by GetParam.
    void* data = &index;
    KRTypeDesc desc = reinterpret_cast<KRTypeDesc>(&index);
    // An empty position is no error when asked for, but storing a number into it is refused below.
    EXPECT_EQ(tav->GetParam(index, &data, &desc, nullptr), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(desc, nullptr);
    uint32_t error = 0;
    EXPECT_EQ(tav->SetNumericParam(index, 1.0, &error), E_UNEXPECTED);
    EXPECT_EQ(error, 1u);
  }
  uint32_t error = 0;
  // These lie just outside the range 0 to 255, and here GetParam itself fails.
  for (int32_t index : {-1, 256}) {
    EXPECT_EQ(tav->GetParam(index, nullptr, nullptr, &error), E_UNEXPECTED);
    EXPECT_EQ(error, 1u);
  }
  void* data = nullptr;
  // The gap before terminal 3 does not shift it: it is still found under its own number.
  EXPECT_EQ(tav->GetParam(3, &data, nullptr, nullptr), S_OK);
  EXPECT_NE(data, nullptr);
}

}  // namespace
}  // namespace tarvel
