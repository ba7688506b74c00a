/*
 * Exercises TavInfo, an ordered list of terminals whose typed parameters exchange values with raw
 * caller memory. Terminals are found by name or walked in order, a loaded object is cloned, and
 * values pass through GetInputTerminalValue and SetOutputTerminalValue. Those two take an untyped
 * pointer, so the terminal's type decides how many bytes move, and much of the checking is about
 * that width. The remaining tests fix the order of the ITavInfo virtual table and the outcome of a
 * clone when memory runs out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "hj/brx/task_allocator.h"
#include "support/tav_builder.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::MakeArray;
using hj::support::TavBuilder;

std::wstring Std(const WString& text) { return std::wstring(text.c_str(), text.Length()); }

// Gives each scalar and text type in kKRDataTypeNames an input and an output, named by prefix and
// type name, such as inI32 and outI32. The tables below look terminals up by these names, so
// renaming an entry breaks them.
std::unique_ptr<TavInfo> EveryScalar() {
  TavBuilder builder(L"All");
  for (const KRDataTypeName& entry : kKRDataTypeNames) {
    if (IsScalarType(entry.type) || IsTextType(entry.type)) {
      builder.Input((std::wstring(L"in") + entry.name).c_str(), entry.type);
      builder.Output((std::wstring(L"out") + entry.name).c_str(), entry.type);
    }
  }
  return builder.Input(L"inTimestamp", KRDataType::Timestamp)
      .Output(L"outTimestamp", KRDataType::Timestamp)
      .Add(L"outCluster", 1, std::make_unique<KRClusterParameter>())
      .Add(L"outArray", 1, MakeArray(1, KRDataType::I32))
      .Build();
}

TEST(TavInfo, FindTerminalIgnoresCaseAndTakesTheFirst) {
  // The first two names differ only in case, so RESULT matches both and list order decides: the
  // input comes first and wins.
  std::unique_ptr<TavInfo> tav = TavBuilder(L"T")
                                     .Input(L"result", KRDataType::I32)
                                     .Output(L"Result", KRDataType::I32)
                                     .Input(L"other", KRDataType::I32)
                                     .Build();
  TerminalParam* found = tav->findTerminal(WString(L"RESULT"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Std(found->getName()), L"result");
  EXPECT_EQ(tav->findTerminal(WString(L"resul")), nullptr);
  EXPECT_EQ(tav->findTerminal(WString()), nullptr);

  // findTerminal keeps its own position: a walk goes on where it was.
  EXPECT_EQ(Std(tav->getFirstTerminal()->getName()), L"result");
  tav->findTerminal(WString(L"other"));
  // The lookup matched the last terminal; had it moved the walk, this call would return null
  // instead of the second terminal.
  EXPECT_EQ(Std(tav->getNextTerminal()->getName()), L"Result");
}

TEST(TavInfo, TerminalWalk) {
  std::unique_ptr<TavInfo> empty = TavBuilder(L"E").Build();
  EXPECT_EQ(empty->getNextTerminal(), nullptr);
  EXPECT_EQ(empty->getFirstTerminal(), nullptr);
  EXPECT_EQ(empty->getNextTerminal(), nullptr);
  EXPECT_EQ(empty->removeTailTerminal(), nullptr);

  std::unique_ptr<TavInfo> tav =
      TavBuilder(L"T").Input(L"a", KRDataType::I8).Input(L"b", KRDataType::I8).Build();
  EXPECT_EQ(tav->getNextTerminal(), nullptr);  // before any first
  EXPECT_EQ(Std(tav->getFirstTerminal()->getName()), L"a");
  EXPECT_EQ(Std(tav->getNextTerminal()->getName()), L"b");
  EXPECT_EQ(tav->getNextTerminal(), nullptr);
  EXPECT_EQ(tav->getNextTerminal(), nullptr);
  // The removed terminal now belongs to tail, so its name can still be read after the list has
  // shrunk to one.
  std::unique_ptr<TerminalParam> tail = tav->removeTailTerminal();
  EXPECT_EQ(Std(tail->getName()), L"b");
  EXPECT_EQ(tav->getTerminalCount(), 1u);
}

TEST(TavInfo, ACloneIsUnregisteredWithoutExtraAndWithFreshValues) {
  TavInfo source(WString(L"Add"), WString(L"/s/add.tav"), MethodKind::Auxiliary, WString(L"Calc"),
                 WString(L"extra"), 77u, true, true, false, TerminalOutputType::XML, false, false);
  auto input = std::make_unique<TerminalParam>(WString(L"a"), 3, 0);
  input->setParameter(hj::support::MakeValue(KRDataType::I32, L"a"));
  source.addTerminalToEndOfList(std::move(input));
  source.addTerminalToEndOfList(std::make_unique<TerminalParam>(WString(L"bare"), 4, 1));
  source.addTerminalToEndOfList(std::make_unique<TerminalParam>(WString(L"when"), 5, 1));
  source.getTerminalAt(2)->setParameter(hj::support::MakeValue(KRDataType::Timestamp, L"when"));
  StatusChain status;
  // Reached through the list because input was moved from above. The 9 makes a clone that copied
  // values fail the IsValueSet check below.
  TerminalParam::FillParamValue(source.getTerminalAt(0)->getParameter(), WString(L"9"), status);
  source.setRegistered(true);

  TavInfo* clone = nullptr;
  source.Clone(clone);
  ASSERT_NE(clone, nullptr);
  // Clone hands back a raw pointer that the caller must delete; owning it at once means a failing
  // ASSERT further down does not leak it.
  std::unique_ptr<TavInfo> owned(clone);
  EXPECT_FALSE(clone->isRegistered());
  EXPECT_EQ(Std(clone->getExtraString()), L"");
  EXPECT_EQ(Std(clone->getNameString()), L"Add");
  EXPECT_EQ(Std(clone->getPath()), L"/s/add.tav");
  EXPECT_EQ(clone->getMode(), MethodKind::Auxiliary);
  EXPECT_EQ(Std(clone->getServiceName()), L"Calc");
  EXPECT_EQ(clone->getChecksum(), 77u);
  EXPECT_TRUE(clone->getAutoLoad());
  EXPECT_TRUE(clone->getKeepInMemory());
  EXPECT_FALSE(clone->getAutoOutput());
  EXPECT_EQ(clone->getOutputType(), TerminalOutputType::XML);
  EXPECT_FALSE(clone->getBuffered());
  EXPECT_FALSE(clone->getHeaderMode());
  ASSERT_EQ(clone->getTerminalCount(), 3u);
  const TerminalParam& a = *clone->getTerminalAt(0);
  EXPECT_EQ(Std(a.getName()), L"a");
  EXPECT_EQ(a.getConnPaneNum(), 3);
  EXPECT_EQ(a.getIsOutput(), 0);
  ASSERT_NE(a.getParameter(), source.getTerminalAt(0)->getParameter());
  EXPECT_EQ(a.getParameter()->getType(), KRDataType::I32);
  EXPECT_FALSE(a.getParameter()->IsValueSet());
  EXPECT_EQ(clone->getTerminalAt(1)->getParameter(), nullptr);
  EXPECT_TRUE(clone->getTerminalAt(2)->getParameter()->IsValueSet());  // a timestamp counts as set
}

TEST(TavInfo, InputSlotCopiesExactlyTheTypesWidth) {
  struct Row {
    const wchar_t* terminal;
    const wchar_t* text;
    uint32_t width;  // bytes written; 0 when nothing may be written
    uint64_t bits;
  };
  // The bits column is the expected memory as an integer of the row's width: -2 is 0xFE in one
  // byte and 0xFFFE in two, and 1.5 is 0x3FC00000 as SGL. Rows of width 0 must leave the buffer
  // untouched. Their null text also skips the fill, where the unknown name would give a null
  // terminal.
  const Row rows[] = {
      {L"inBool", L"1", 1, 1},
      {L"inI8", L"-2", 1, 0xFE},
      {L"inU8", L"200", 1, 200},
      {L"inI16", L"-2", 2, 0xFFFE},
      {L"inU16", L"65535", 2, 0xFFFF},
      {L"inI32", L"-2", 4, 0xFFFFFFFE},
      {L"inU32", L"7", 4, 7},
      {L"inSGL", L"1.5", 4, 0x3FC00000},
      {L"inI64", L"-2", 8, 0xFFFFFFFFFFFFFFFE},
      {L"inU64", L"7", 8, 7},
      {L"inDBL", L"1.5", 8, 0x3FF8000000000000},
      {L"inTimestamp", nullptr, 0, 0},
      {L"outI32", nullptr, 0, 0},  // an output terminal
      {L"nosuch", nullptr, 0, 0},
  };
  std::unique_ptr<TavInfo> tav = EveryScalar();
  for (const Row& row : rows) {
    SCOPED_TRACE(hj::brx::NString(WString(row.terminal)).c_str());
    if (row.text != nullptr) {
      StatusChain status;
      TerminalParam::FillParamValue(tav->findTerminal(WString(row.terminal))->getParameter(),
                                    WString(row.text), status);
      ASSERT_EQ(status.code, 0);
    }
    // The slot starts at byte 4, so even an 8-byte value has four marker bytes on either side, and
    // a write outside the type's width changes an 0xAA.
    unsigned char storage[16];
    std::memset(storage, 0xAA, sizeof storage);
    tav->GetInputTerminalValue(WString(row.terminal), storage + 4);
    unsigned char expected[16];
    std::memset(expected, 0xAA, sizeof expected);
    // Takes the low-order bytes of bits, which come first on a little-endian machine. For inI16
    // with -2, bytes 4 and 5 become FE FF and the other 14 stay 0xAA.
    std::memcpy(expected + 4, &row.bits, row.width);
    EXPECT_EQ(std::memcmp(storage, expected, sizeof storage), 0);
  }
}

TEST(TavInfo, InputSlotCopiesUnsetValuesToo) {
  std::unique_ptr<TavInfo> tav = EveryScalar();
  int32_t number = 99;
  tav->GetInputTerminalValue(WString(L"inI32"), &number);
  EXPECT_EQ(number, 0);
  // For text types the pointer must lead to a live WString, not to raw bytes. Its old content is
  // replaced even when the terminal's value is unset.
  WString text(L"old");
  tav->GetInputTerminalValue(WString(L"inString"), &text);
  EXPECT_EQ(Std(text), L"");
  StatusChain status;
  TerminalParam::FillParamValue(tav->findTerminal(WString(L"inPath"))->getParameter(),
                                WString(L"/a/b"), status);
  tav->GetInputTerminalValue(WString(L"INPATH"), &text);
  EXPECT_EQ(Std(text), L"/a/b");
}

TEST(TavInfo, OutputSlotTakesExactlyTheTypesWidth) {
  struct Row {
    const wchar_t* terminal;
    bool set;
    const wchar_t* text;  // the value's text afterwards
  };
  // The slot is fed 0xAA bytes, so the text shows width and sign: one byte is 170 as U8 and 170 -
  // 256 = -86 as I8, two bytes are 43690 as U16 and -21846 as I16. For outBool the non-zero byte
  // reads back as 1. A null text skips the text comparison.
  const Row rows[] = {
      {L"outBool", true, L"1"},
      {L"outI8", true, L"-86"},
      {L"outU8", true, L"170"},
      {L"outI16", true, L"-21846"},
      {L"outU16", true, L"43690"},
      {L"outI32", true, L"-1431655766"},
      {L"outU32", true, L"2863311530"},
      {L"outI64", true, L"-6148914691236517206"},
      {L"outU64", true, L"12297829382473034410"},
      {L"outTimestamp", true, nullptr},  // set by the clone, never by the slot
      {L"outCluster", false, nullptr},
      {L"outArray", false, nullptr},
      {L"inI32", false, nullptr},  // an input terminal
  };
  std::unique_ptr<TavInfo> loaded = EveryScalar();
  // The slots are tried on a clone because cloning is what makes the timestamp count as set, as
  // the outTimestamp row expects.
  TavInfo* clone = nullptr;
  loaded->Clone(clone);
  std::unique_ptr<TavInfo> tav(clone);
  unsigned char bytes[8];
  std::memset(bytes, 0xAA, sizeof bytes);
  for (const Row& row : rows) {
    SCOPED_TRACE(hj::brx::NString(WString(row.terminal)).c_str());
    tav->SetOutputTerminalValue(WString(row.terminal), bytes);
    const IKRParameter* value = tav->findTerminal(WString(row.terminal))->getParameter();
    EXPECT_EQ(value->IsValueSet(), row.set);
    if (row.text != nullptr) {
      StatusChain status;
      WString text;
      value->GetStringValue(text, status);
      EXPECT_EQ(Std(text), row.text);
    }
  }
  const WString given(L"answer");
  tav->SetOutputTerminalValue(WString(L"outString"), &given);
  EXPECT_EQ(
      Std(static_cast<KRStringParameter*>(tav->findTerminal(WString(L"outString"))->getParameter())
              ->getValue()),
      L"answer");
  tav->SetOutputTerminalValue(WString(L"nosuch"), &given);  // ignored
}

// The byte offset that the Itanium ABI keeps, plus one, in a pointer to a
// virtual member function: the slot's place in the table.
template <typename Member>
uintptr_t Slot(Member member) {
  struct {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } representation;
  static_assert(sizeof member == sizeof representation, "a member-function pointer");
  std::memcpy(&representation, &member, sizeof representation);
  // With 8-byte pointers the third virtual function lies at offset 16, kept as 17, and (17 - 1) /
  // 8 gives slot 2.
  return (representation.pointer - 1) / sizeof(void*);
}

TEST(ITavInfo, SlotsKeepTheirOrder) {
  // Compiled callers reach these functions by slot number, so reordering them, or adding a virtual
  // function ahead of them, would send callers that were not rebuilt to the wrong one.
  EXPECT_EQ(Slot(&ITavInfo::GetInputTerminalValue), 0u);
  EXPECT_EQ(Slot(&ITavInfo::SetOutputTerminalValue), 1u);
  EXPECT_EQ(Slot(&ITavInfo::getExtraString), 2u);
  EXPECT_EQ(Slot(&ITavInfo::getNameString), 3u);
}

TEST(TavInfo, ACloneThatRunsOutOfMemoryIsNullOrWhole) {
  std::unique_ptr<TavInfo> loaded = EveryScalar();
  bool completed = false;
  // Each round lets one more allocation succeed before the failure, which moves the failure point
  // through Clone until a round completes. The limit of 1000 ends the test if none does.
  for (uint32_t succeeding = 0; !completed; ++succeeding) {
    SCOPED_TRACE(succeeding);
    ASSERT_LT(succeeding, 1000u);
    hj::brx::FailTaskAllocationsForTest(succeeding, 1);
    // Only a marker address, not a real TavInfo. Starting from null would hide a Clone that fails
    // without writing its result.
    TavInfo* clone = reinterpret_cast<TavInfo*>(&completed);  // must be overwritten
    loaded->Clone(clone);
    // Switched off before the checks, so that the injected failure is aimed at Clone and not at
    // later allocations.
    hj::brx::FailTaskAllocationsForTest(0, 0);
    std::unique_ptr<TavInfo> owned(clone);
    completed = clone != nullptr;
    if (completed) {
      EXPECT_EQ(clone->getTerminalCount(), loaded->getTerminalCount());
    }
  }
}

}  // namespace
}  // namespace belmix
