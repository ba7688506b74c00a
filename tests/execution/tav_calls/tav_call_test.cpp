// Tav calls through the application server with the stand-in engine: values
// of every data type in and out, checksums, failing calls and hard stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "execution/tav_calls/tav_application.h"
#include "execution/tav_calls/tav_call_abort.h"
#include "execution/tav_calls/request_values.h"
#include "support/tav_builder.h"
#include "execution/tav_calls/tav_instance_manager.h"
#include "execution/tav_calls/tav_world.h"
#include "service_model/values/kr_array_parameter.h"
#include "service_model/values/kr_cluster_parameter.h"
#include "service_model/values/kr_timestamp_parameter.h"

namespace tarvel::testing {
namespace {

using belmix::KRDataType;
using belmix::MethodKind;
using hj::brx::StatusChain;
using hj::support::AnalogWaveform;
using hj::support::Array;
using hj::support::Cluster;
using hj::support::Describe;
using hj::support::DigitalWaveform;
using hj::support::ParameterFactory;
using hj::support::Scalar;
using hj::support::TerminalSpec;
using hj::support::Text;
using hj::support::Timestamp;

// Copies the value's bytes into a zeroed slot without converting or sign-extending: on a
// little-endian machine int8_t -5 becomes 0xFB, not a 64-bit -5. T may be at most 8 bytes wide, or
// the copy would run past the slot.
template <typename T>
uint64_t Bits(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

// One input and its output twin per scalar type; the Tav copies each input
// to its output. The values sit at the edges that a copy through a double or
// a too-narrow slot would spoil.
struct ScalarRow {
  // Also the input's name in the Tav text, so it must spell the same as the wide input below.
  const char* name;
  const wchar_t* input;
  // Must be "o_" followed by name, because RegisterTypesTav builds the output's name in the Tav
  // text that way.
  const wchar_t* output;
  KRDataType type;
  // The same type as the field above, as the Tav text spells it; the two must agree.
  const char* tavType;
  // The value as raw bytes in a zeroed 64-bit slot, so one field and one comparison serve every
  // type.
  uint64_t bits;
};
// For example, 4000000000 does not fit a signed 32-bit slot, UINT64_MAX - 2 and INT64_MIN + 1 need
// more than the 53 bits a double keeps exactly, and -1.25e300 is beyond the range of a float.
const ScalarRow kScalarRows[] = {
    {"b", L"b", L"o_b", KRDataType::Bool, "Bool", 1},
    {"i8", L"i8", L"o_i8", KRDataType::I8, "I8", Bits<int8_t>(-5)},
    {"u8", L"u8", L"o_u8", KRDataType::U8, "U8", 200},
    {"i16", L"i16", L"o_i16", KRDataType::I16, "I16", Bits<int16_t>(-30000)},
    {"u16", L"u16", L"o_u16", KRDataType::U16, "U16", 60000},
    {"i32", L"i32", L"o_i32", KRDataType::I32, "I32", Bits<int32_t>(-2000000000)},
    {"u32", L"u32", L"o_u32", KRDataType::U32, "U32", 4000000000u},
    {"i64", L"i64", L"o_i64", KRDataType::I64, "I64", Bits<int64_t>(INT64_MIN + 1)},
    {"u64", L"u64", L"o_u64", KRDataType::U64, "U64", UINT64_MAX - 2},
    {"sgl", L"sgl", L"o_sgl", KRDataType::SGL, "SGL", Bits<float>(2.5f)},
    {"dbl", L"dbl", L"o_dbl", KRDataType::DBL, "DBL", Bits<double>(-1.25e300)},
};

// The text counterpart of ScalarRow, with the same naming rule for input and output.
struct TextRow {
  const char* name;
  const wchar_t* input;
  const wchar_t* output;
  KRDataType type;
  const char* tavType;
  // UTF-8, as SetText takes it and TextOf gives it back.
  const char* value;
};
// The first row has characters of two bytes each in UTF-8, so a conversion that treats bytes as
// characters would show.
const TextRow kTextRows[] = {
    {"s", L"s", L"o_s", KRDataType::String, "String", "h\xC3\xA9llo w\xC3\xB6rld"},
    {"empty", L"empty", L"o_empty", KRDataType::String, "String", ""},
    {"p", L"p", L"o_p", KRDataType::Path, "Path", "/srv/data/x.txt"},
};

// Outputs the Tav sets itself, with defaults larger than some results.
const char* const kAggregateBody =
    "Terminal 100 = out ts : Timestamp = @3600.5\n"
    "Terminal 101 = out cl : Cluster(code: I32, text: String, flag: Bool) = {7, \"x\", true}\n"
    "Terminal 102 = out grid : I32[,]\n"
    "Terminal 103 = out cube : U8[,,]\n"
    "Terminal 104 = out names : String[] = [\"a\", \"b\", \"c\"]\n"
    "Terminal 105 = out gone : DBL[] = [1, 2]\n"
    "Terminal 106 = out wave : AnalogWaveform(DBL) = {@3600, 0.5, [1, 2, 3], {false, 0, \"\"}}\n"
    "Terminal 107 = out dwave : DigitalWaveform = "
    "{@0, 1, {[0, 2], [[1, 0], [0, 1]]}, {true, 5, \"src\"}}\n"
    "Step set grid [[1, 2], [3, 4], [5, 6]]\n"
    "Step set cube [[[1, 2], [3, 4], [5, 6]], [[7, 8], [9, 10], [11, 12]]]\n"
    "Step set names [\"x\"]\n"
    "Step set gone []\n";

// Names, numbers and types must match the declarations in kAggregateBody. The numbers start at 100
// to stay clear of those RegisterTypesTav gives out: its 14 rows take 0 to 13 for inputs and 50 to
// 63 for outputs.
std::vector<TerminalSpec> AggregateTerminals() {
  return {
      {L"ts", 100, true, Timestamp()},
      {L"cl", 101, true,
       Cluster({{L"code", Scalar(KRDataType::I32)},
                {L"text", Text(KRDataType::String)},
                {L"flag", Scalar(KRDataType::Bool)}})},
      {L"grid", 102, true, Array(2, Scalar(KRDataType::I32))},
      {L"cube", 103, true, Array(3, Scalar(KRDataType::U8))},
      {L"names", 104, true, Array(1, Text(KRDataType::String))},
      {L"gone", 105, true, Array(1, Scalar(KRDataType::DBL))},
      {L"wave", 106, true, AnalogWaveform(KRDataType::DBL)},
      {L"dwave", 107, true, DigitalWaveform()},
  };
}

// Registers the Tav of every data type and answers its description.
belmix::TavInfo* RegisterTypesTav(TavWorld& world, StatusChain& status) {
  std::string body;
  std::vector<TerminalSpec> terminals;
  uint8_t pane = 0;
  // Adds one row to the text and to the description together, so the two cannot drift apart. The
  // first row, "b", yields "Terminal 0 = in b : Bool", "Terminal 50 = out o_b : Bool" and "Step
  // copy o_b b".
  auto add = [&](const char* name, const wchar_t* input, const wchar_t* output, const char* tavType,
                 ParameterFactory make) {
    const std::string n = std::to_string(pane);
    // The offset of 50 keeps outputs apart from inputs as long as there are at most 50 rows.
    const std::string o = std::to_string(pane + 50);
    body += "Terminal " + n + " = in " + name + " : " + tavType + "\n";
    body += "Terminal " + o + " = out o_" + name + " : " + tavType + "\n";
    body += std::string("Step copy o_") + name + " " + name + "\n";
    terminals.push_back({input, pane, false, make});
    terminals.push_back({output, static_cast<uint8_t>(pane + 50), true, make});
    ++pane;
  };
  for (const ScalarRow& row : kScalarRows) {
    add(row.name, row.input, row.output, row.tavType, Scalar(row.type));
  }
  for (const TextRow& row : kTextRows)
    add(row.name, row.input, row.output, row.tavType, Text(row.type));
  for (TerminalSpec& spec : AggregateTerminals()) terminals.push_back(spec);
  // The file is written before Describe is called, since the checksum is computed from the file at
  // this path.
  const std::string path = world.WriteTav("types.tav", body + kAggregateBody);
  return world.Register(
      Describe(L"Types", path, MethodKind::WebMethod, TavWorld::Checksum(path), false, terminals),
      status);
}

// Answers the request after the call because the outputs are written into it. The status is left
// to the caller, who must check it before reading them.
std::unique_ptr<belmix::TavInfo> RunTypesTav(TavWorld& world, const belmix::TavInfo& registered,
                                             StatusChain& status) {
  auto request = RequestOf(registered);
  for (const ScalarRow& row : kScalarRows) {
    // Hands over the raw bytes of the row; the parameter's own type decides how many of them
    // count.
    static_cast<belmix::KRScalarParameter*>(ParameterOf(*request, row.input))
        ->SetValueFrom(&row.bits);
  }
  for (const TextRow& row : kTextRows) SetText(*request, row.input, row.value);
  world.Server().RunTav(TavWorld::kService, request.get(), status);
  return request;
}

// The parameter is the version string that TavWorld is created with.
class TavCallVersions : public ::testing::TestWithParam<const char*> {};

TEST_P(TavCallVersions, EveryScalarAndTextTypeComesBackAsItWent) {
  TavWorld world(GetParam());
  StatusChain status;
  belmix::TavInfo* types = RegisterTypesTav(world, status);
  // Fatal, because without a registered Tav the rest of the test means nothing.
  ASSERT_EQ(status.code, 0);
  auto request = RunTypesTav(world, *types, status);
  ASSERT_EQ(status.code, 0);
  for (const ScalarRow& row : kScalarRows) {
    SCOPED_TRACE(row.name);
    auto* output = static_cast<belmix::KRScalarParameter*>(ParameterOf(*request, row.output));
    ASSERT_TRUE(output->IsValueSet());
    // Zeroed first, so that the bytes a narrow type leaves untouched compare equal to the zeros in
    // row.bits.
    uint64_t bits = 0;
    output->CopyValueTo(&bits);
    EXPECT_EQ(bits, row.bits);
  }
  for (const TextRow& row : kTextRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(ParameterOf(*request, row.output)->IsValueSet());
    EXPECT_EQ(TextOf(ParameterOf(*request, row.output)), row.value);
  }
}

// The Tav sets each of these arrays to a size that differs from its default or has no default at
// all. The result must take the shape that was set, with nothing left over from the default.
TEST_P(TavCallVersions, ArraysTakeTheResultsShape) {
  TavWorld world(GetParam());
  StatusChain status;
  belmix::TavInfo* types = RegisterTypesTav(world, status);
  auto request = RunTypesTav(world, *types, status);
  // Also covers the registration, which reported into the same status.
  ASSERT_EQ(status.code, 0);
  const struct {
    const char* name;
    const wchar_t* terminal;
    // In the form of ArrayText: the shape, a colon, then the elements by rows. The grid [[1, 2],
    // [3, 4], [5, 6]] is three rows of two, hence "3x2:1,2,3,4,5,6".
    const char* expected;
  } rows[] = {
      {"2-D grown from one template", L"grid", "3x2:1,2,3,4,5,6"},
      {"3-D grown from one template", L"cube", "2x3x2:1,2,3,4,5,6,7,8,9,10,11,12"},
      {"smaller than its default", L"names", "1:x"},
      {"empty after a default", L"gone", "unset"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ArrayText(ParameterOf(*request, row.terminal)), row.expected);
  }
}

// Runs both parameterized tests once per version, six runs in all; the plain tests below use the
// world's default.
INSTANTIATE_TEST_SUITE_P(Engines, TavCallVersions, ::testing::Values("9.0", "8.6", "8.0"));

// No step sets these four outputs, so the expected values are the defaults written in
// kAggregateBody, carried through the call.
TEST(TavCall, TimestampClusterAndWaveformOutputs) {
  TavWorld world;
  StatusChain status;
  belmix::TavInfo* types = RegisterTypesTav(world, status);
  auto request = RunTypesTav(world, *types, status);
  ASSERT_EQ(status.code, 0);

  auto* ts = static_cast<belmix::KRTimestampParameter*>(ParameterOf(*request, L"ts"));
  // The text says @3600.5. The fraction counts in units of 2^-64 seconds, so half a second is
  // 2^63, next to 3600 whole seconds.
  EXPECT_EQ(ts->getTime(), hj::brx::AbsTime(uint64_t{1} << 63, 3600));

  auto* cl = static_cast<belmix::KRClusterParameter*>(ParameterOf(*request, L"cl"));
  EXPECT_TRUE(cl->IsValueSet());
  // Elements are found by position, in the order code, text, flag; the flag's true reads as "1".
  EXPECT_EQ(TextOf(cl->getElements().At(0)), "7");
  EXPECT_EQ(TextOf(cl->getElements().At(1)), "x");
  EXPECT_EQ(TextOf(cl->getElements().At(2)), "1");

  auto* wave = static_cast<belmix::KRClusterParameter*>(ParameterOf(*request, L"wave"));
  EXPECT_TRUE(wave->IsValueSet());
  // Element 1 is the 0.5 of the default and element 2 its samples; a DBL is rendered with six
  // decimals.
  EXPECT_EQ(TextOf(wave->getElements().At(1)), "0.500000");
  EXPECT_EQ(ArrayText(wave->getElements().At(2)), "3:1.000000,2.000000,3.000000");

  auto* dwave = static_cast<belmix::KRClusterParameter*>(ParameterOf(*request, L"dwave"));
  // Digital samples are a cluster of two arrays, one of them two-dimensional, so this reaches an
  // array inside a cluster inside a cluster.
  auto* samples = static_cast<belmix::KRClusterParameter*>(dwave->getElements().At(2));
  EXPECT_EQ(ArrayText(samples->getElements().At(0)), "2:0,2");
  EXPECT_EQ(ArrayText(samples->getElements().At(1)), "2x2:1,0,0,1");
  auto* error = static_cast<belmix::KRClusterParameter*>(dwave->getElements().At(3));
  EXPECT_EQ(TextOf(error->getElements().At(1)), "5");
  EXPECT_EQ(TextOf(error->getElements().At(2)), "src");
}

TEST(TavCall, CallIsCountedAndReportedOnce) {
  TavWorld world;
  StatusChain status;
  const std::string path = world.WriteTav(
      "add.tav",
      "Terminal 0 = in a : DBL\nTerminal 1 = in b : DBL\nTerminal 2 = out sum : DBL\n"
      "Step add sum a b\n");
  belmix::TavInfo* add =
      world.Register(Describe(L"Add", path, MethodKind::WebMethod, TavWorld::Checksum(path), false,
                              {{L"a", 0, false, Scalar(KRDataType::DBL)},
                               {L"b", 1, false, Scalar(KRDataType::DBL)},
                               {L"sum", 2, true, Scalar(KRDataType::DBL)}}),
                     status);
  auto request = RequestOf(*add);
  SetScalar(*request, L"a", 1.5);
  SetScalar(*request, L"b", 2.0);
  world.Server().RunTav(TavWorld::kService, request.get(), status);
  EXPECT_EQ(status.code, 0);
  // Exact comparison is sound here: 1.5, 2.0 and 3.5 all have exact binary forms.
  EXPECT_EQ(ScalarOf<double>(*request, L"sum"), 3.5);
  // A peak of 1 with nothing active afterwards shows that the call was counted once and discounted
  // again.
  EXPECT_EQ(world.Hooks().Peak(), 1);
  EXPECT_EQ(world.Hooks().Active(), 0);
  EXPECT_EQ(world.Hooks().Events(), (std::vector<std::string>{"begin Add", "end Add"}));
}

TEST(TavCall, ChecksumMismatchRefusesRegistrationAndCall) {
  TavWorld world;
  const std::string path = world.WriteTav("c.tav", "Terminal 0 = out n : I32\nStep set n 1\n");
  const uint32_t checksum = TavWorld::Checksum(path);
  {
    // A status of its own, closed with this block, so the expected error does not reach the second
    // registration.
    StatusChain status;
    belmix::TavInfo* wrong = world.Register(
        Describe(L"Wrong", path, MethodKind::WebMethod, checksum + 1, false, {}), status);
    EXPECT_EQ(status.code, kStatusChecksum);
    // A refused registration still answers a description, used here for its name, but must leave
    // no manager behind that could run it.
    EXPECT_EQ(world.Server()
                  .FindApplicationForTest(TavWorld::kService)
                  ->FindManagerForTest(wrong->getName()),
              nullptr);
  }
  StatusChain status;
  belmix::TavInfo* right =
      world.Register(Describe(L"Right", path, MethodKind::WebMethod, checksum, false,
                              {{L"n", 0, true, Scalar(KRDataType::I32)}}),
                     status);
  ASSERT_EQ(status.code, 0);
  // The file changes after registration: every call checks again.
  world.WriteTav("c.tav", "Terminal 0 = out n : I32\nStep set n 2\n");
  auto request = RequestOf(*right);
  // The new text is as long as the old one and differs in a single digit, so the check has to
  // depend on the content and not on the size.
  world.Server().RunTav(TavWorld::kService, request.get(), status);
  EXPECT_EQ(status.code, kStatusChecksum);
  // An output left unset shows that the changed Tav did not deliver a result before the refusal.
  EXPECT_FALSE(ParameterOf(*request, L"n")->IsValueSet());
  EXPECT_EQ(world.Hooks().Active(), 0);
}

// After every bad call a good one goes to the same service, so a failure that leaves a count, a
// lock or an engine reference behind shows up at the row that caused it.
TEST(TavCall, BadCallsLeaveTheServiceUsable) {
  TavWorld world;
  const std::string good = world.WriteTav(
      "good.tav", "Terminal 0 = in a : DBL\nTerminal 1 = out r : I32 = 3\nStep copy r a\n");
  const std::string failing = world.WriteTav(
      "fail.tav", "Terminal 0 = in a : DBL\nTerminal 1 = out r : I32\nStep fail 5 \"broken\"\n");
  // Describes a file with types of the caller's choice, which may differ from those in the file.
  // Good.tav really takes a DBL and gives an I32; TextIn and WideOut each claim one type wrongly.
  auto describe = [&](const wchar_t* name, const std::string& path, KRDataType input,
                      KRDataType output) {
    return Describe(name, path, MethodKind::WebMethod, TavWorld::Checksum(path), false,
                    {{L"a", 0, false, input == KRDataType::String ? Text(input) : Scalar(input)},
                     {L"r", 1, true, Scalar(output)}});
  };
  StatusChain registering;
  belmix::TavInfo* ok =
      world.Register(describe(L"Good", good, KRDataType::DBL, KRDataType::I32), registering);
  belmix::TavInfo* fails =
      world.Register(describe(L"Fails", failing, KRDataType::DBL, KRDataType::I32), registering);
  belmix::TavInfo* textIn =
      world.Register(describe(L"TextIn", good, KRDataType::String, KRDataType::I32), registering);
  belmix::TavInfo* wideOut =
      world.Register(describe(L"WideOut", good, KRDataType::DBL, KRDataType::DBL), registering);
  // The wrong claims pass registration; a type mismatch is found only when the Tav is called.
  ASSERT_EQ(registering.code, 0);
  // Taken after all registrations, whose references stay; only what the calls add and fail to
  // release would change it.
  const int64_t refsBefore = world.Stats().liveTavRefs;

  // Described but not registered, so the service has no Tav of this name.
  auto unknownTav = describe(L"Nobody", good, KRDataType::DBL, KRDataType::I32);
  const struct {
    const char* name;
    uint32_t service;
    belmix::TavInfo* tav;
    int32_t code;
  } rows[] = {
      {"engine call fails", TavWorld::kService, fails, kStatusTavCallFailed},
      {"unknown service", TavWorld::kService + 1, ok, kStatusUnknownService},
      {"unknown Tav", TavWorld::kService, unknownTav.get(), kStatusUnknownTav},
      {"text into a number terminal", TavWorld::kService, textIn, kStatusUnsupportedType},
      {"DBL read from an I32 terminal", TavWorld::kService, wideOut, kStatusUnsupportedType},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto request = RequestOf(*row.tav);
    // The setter must fit the parameter's real class, since both helpers cast without a check.
    if (row.tav == textIn) {
      SetText(*request, L"a", "12");
    } else {
      SetScalar(*request, L"a", 12.0);
    }
    // Fresh for each row, because an error from one call must not carry over into the next.
    StatusChain status;
    world.Server().RunTav(row.service, request.get(), status);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(world.Hooks().Active(), 0);

    auto after = RequestOf(*ok);
    SetScalar(*after, L"a", 7.0);
    StatusChain next;
    world.Server().RunTav(TavWorld::kService, after.get(), next);
    EXPECT_EQ(next.code, 0);
    // The Tav copies a DBL into an I32 terminal, so 7.0 comes back as the integer 7, replacing the
    // default of 3.
    EXPECT_EQ(ScalarOf<int32_t>(*after, L"r"), 7);
  }
  EXPECT_EQ(world.Stats().liveTavRefs, refsBefore);
}

// Timestamps work as outputs, as the test above on ts shows, but not as inputs. The Tav has no
// steps, so the error can only come from passing the input.
TEST(TavCall, UnsupportedInputTypeIsRefused) {
  TavWorld world;
  const std::string path = world.WriteTav("t.tav", "Terminal 0 = in when : Timestamp\n");
  StatusChain status;
  belmix::TavInfo* tav =
      world.Register(Describe(L"When", path, MethodKind::WebMethod, TavWorld::Checksum(path), false,
                              {{L"when", 0, false, Timestamp()}}),
                     status);
  auto request = RequestOf(*tav);
  static_cast<belmix::KRTimestampParameter*>(ParameterOf(*request, L"when"))
      ->SetTime(hj::brx::AbsTime(5));
  world.Server().RunTav(TavWorld::kService, request.get(), status);
  EXPECT_EQ(status.code, kStatusUnsupportedType);
}

// The sleep between the two results makes calls overlap, so outputs shared between them would be
// overwritten by another thread. Each input carries the thread and call number, which makes a
// mixed-up result recognizable.
TEST(TavCall, SixteenThreadsGetTheirOwnOutputs) {
  TavWorld world;
  const std::string path = world.WriteTav(
      "mix.tav",
      "Terminal 0 = in a : DBL\nTerminal 1 = in b : DBL\nTerminal 2 = out sum : DBL\n"
      "Terminal 3 = in who : String\nTerminal 4 = out greeting : String\n"
      "Step add sum a b\nStep sleep 1\nStep concat greeting \"Hello, \" who\n");
  StatusChain status;
  belmix::TavInfo* mix =
      world.Register(Describe(L"Mix", path, MethodKind::WebMethod, TavWorld::Checksum(path), false,
                              {{L"a", 0, false, Scalar(KRDataType::DBL)},
                               {L"b", 1, false, Scalar(KRDataType::DBL)},
                               {L"sum", 2, true, Scalar(KRDataType::DBL)},
                               {L"who", 3, false, Text(KRDataType::String)},
                               {L"greeting", 4, true, Text(KRDataType::String)}}),
                     status);
  ASSERT_EQ(status.code, 0);
  constexpr int kThreads = 16;
  constexpr int kCalls = 25;
  // One slot per thread, written by that thread alone and read after the join, so no lock or
  // atomic is needed.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kCalls; ++k) {
        auto request = RequestOf(*mix);
        SetScalar(*request, L"a", double(t));
        SetScalar(*request, L"b", double(k) / 4);
        const std::string who = "t" + std::to_string(t) + "-" + std::to_string(k);
        SetText(*request, L"who", who);
        StatusChain own;
        world.Server().RunTav(TavWorld::kService, request.get(), own);
        // Quarters are exact in binary, so the sum can be compared without a tolerance: thread 3,
        // call 5 must give 4.25.
        if (own.code != 0 || ScalarOf<double>(*request, L"sum") != t + double(k) / 4 ||
            TextOf(ParameterOf(*request, L"greeting")) != "Hello, " + who) {
          ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_EQ(world.Hooks().Active(), 0);
  // A begin and an end per call: 2 * 16 * 25 = 800.
  EXPECT_EQ(world.Hooks().Events().size(), size_t{2 * kThreads * kCalls});
  // The manager must have forgotten every finished call, or a later hard stop would still find
  // them in its list.
  EXPECT_EQ(world.Server()
                .FindApplicationForTest(TavWorld::kService)
                ->FindManagerForTest(mix->getName())
                ->RunningCountForTest(),
            size_t{0});
}

TEST(TavCall, HardStopAbortsATavThatWaitsUntilAborted) {
  TavWorld world;
  const std::string path = world.WriteTav("w.tav", "Step wait_abort\n");
  StatusChain status;
  belmix::TavInfo* waits = world.Register(
      Describe(L"Waits", path, MethodKind::WebMethod, TavWorld::Checksum(path), false, {}), status);
  ASSERT_EQ(status.code, 0);
  const int64_t abortedBefore = world.Stats().runsAborted;
  constexpr int kCalls = 3;
  // Starts at 0, the code of success, so a call that stored no failure fails the check below.
  std::vector<int32_t> results(kCalls, 0);
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&, i] {
      auto request = RequestOf(*waits);
      StatusChain own;
      world.Server().RunTav(TavWorld::kService, request.get(), own);
      results[i] = own.code;
    });
  }
  // The stop must come after all three calls have begun. One that started later would not be
  // reached by it and would wait without end, and so would the join.
  ASSERT_TRUE(world.WaitRunning(kCalls));
  StatusChain stopping;
  world.Server().HammerStop(TavWorld::kService, stopping);
  for (std::thread& call : calls) call.join();
  // The failure belongs to the aborted calls; the stop itself succeeds.
  EXPECT_EQ(stopping.code, 0);
  for (int32_t result : results) EXPECT_EQ(result, kStatusTavCallFailed);
  EXPECT_EQ(world.Stats().runsAborted - abortedBefore, kCalls);
  EXPECT_EQ(world.Hooks().Active(), 0);
  // Aborted calls report both their begin and their end too, which makes six events.
  EXPECT_EQ(world.Hooks().Events().size(), size_t{2 * kCalls});
}

// What a request does when its client goes: only its own call ends; an abort
// that comes before the call aborts it as soon as it starts.
TEST(TavCall, CallAbortEndsOnlyItsOwnCall) {
  TavWorld world;
  const std::string path = world.WriteTav("w.tav", "Step wait_abort\n");
  StatusChain status;
  belmix::TavInfo* waits = world.Register(
      Describe(L"Waits", path, MethodKind::WebMethod, TavWorld::Checksum(path), false, {}), status);
  ASSERT_EQ(status.code, 0);
  // Passed to the calls by pointer, so both must outlive the threads that use them.
  TavCallAbort first;
  TavCallAbort second;
  int32_t firstResult = 0;
  int32_t secondResult = 0;
  // Makes one call with its own request and status and stores only the code, so the threads share
  // nothing but the registered description.
  const auto call = [&](TavCallAbort& abort, int32_t& result) {
    auto request = RequestOf(*waits);
    StatusChain own;
    world.Server().RunTav(TavWorld::kService, request.get(), own, &abort);
    result = own.code;
  };
  std::thread one([&] { call(first, firstResult); });
  std::thread two([&] { call(second, secondResult); });
  ASSERT_TRUE(world.WaitRunning(2));
  first.Abort();
  // Returns only if the first abort was enough to end the first call, since the second has not
  // been aborted yet.
  one.join();
  EXPECT_EQ(firstResult, kStatusTavCallFailed);
  EXPECT_EQ(world.Hooks().Active(), 1);  // the other call still runs
  second.Abort();
  two.join();
  EXPECT_EQ(secondResult, kStatusTavCallFailed);

  TavCallAbort early;
  // No call is attached yet, so the request to abort has to be remembered by the object.
  early.Abort();
  int32_t earlyResult = 0;
  // Runs on the test's own thread: if the early abort were lost, wait_abort would keep this call
  // from returning.
  call(early, earlyResult);
  EXPECT_EQ(earlyResult, kStatusTavCallFailed);
  EXPECT_EQ(world.Hooks().Active(), 0);
}

}  // namespace
}  // namespace tarvel::testing
