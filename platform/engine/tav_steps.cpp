/*
 * Runs the steps of a parsed Tav in order over one block of terminal data. Run checks for an abort
 * before each step, Do picks the operation, and the first status other than KR_OK ends the run
 * with earlier results left in place. Slot and Type turn a terminal position into its address and
 * type through the pane, and Number and Text read an operand from there or from its literal. A
 * request step gathers its operands in a RequestFrame, makes the call and then takes the outputs
 * back.
 */
#include "tav_steps.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <vector>

#include "error_text.h"
#include "number_ops.h"
#include "request_calls.h"

namespace krengine {

int32_t StepRunner::Run() {
  for (const Step& step : tav_.steps) {
    if (abort_.Take()) return KR_ERR_ABORTED;
    const int32_t status = Do(step);
    if (status != KR_OK) return status;
  }
  return KR_OK;
}

int32_t StepRunner::Do(const Step& step) {
  switch (step.op) {
    case StepOp::kSet: {
      const TypeDesc& type = Type(step.target);
      // The old value is released before the new one is built in the same slot; the other order
      // would release the literal just written.
      values_.Release(type, Slot(step.target));
      return values_.Init(type, Slot(step.target), &step.args[0].literal);
    }
    case StepOp::kCopy: {
      const int source = step.args[0].terminal;
      return values_.Copy(Type(step.target), Slot(step.target), Type(source), Slot(source));
    }
    case StepOp::kAdd:
    case StepOp::kSub:
    case StepOp::kMul:
    case StepOp::kDiv: return Arithmetic(step);
    case StepOp::kConcat: return Concat(step);
    // A terminal may hold a negative number here, so the clamp turns -5 into 0 and keeps it apart
    // from the -1 that wait_abort passes.
    case StepOp::kSleep: return Wait(std::clamp<long double>(Number(step.args[0]), 0, INT32_MAX));
    case StepOp::kWaitAbort: return Wait(-1);
    case StepOp::kLoopUntilStop: return LoopUntilStop(step);
    case StepOp::kRequest: return Request(step);
    case StepOp::kFail:
      if (step.message.empty()) {
        WriteError(error_, "%s: step at line %d failed with %d", tav_.name.c_str(), step.line,
                   step.code);
      } else {
        // The message comes from the Tav file, so it goes in as an argument and a % in it is not
        // taken as a format.
        WriteError(error_, "%s", step.message.c_str());
      }
      return step.code;
  }
  return KR_ERR_ARGUMENT;
}

int32_t StepRunner::Arithmetic(const Step& step) {
  const long double a = Number(step.args[0]);
  const long double b = Number(step.args[1]);
  long double result = 0;
  switch (step.op) {
    case StepOp::kAdd: result = a + b; break;
    case StepOp::kSub: result = a - b; break;
    case StepOp::kMul: result = a * b; break;
    default: result = a / b; break;  // x/0 saturates (or is 0 for 0/0) in integer targets
  }
  WriteNumberAt(Type(step.target).kind, Slot(step.target), result);
  return KR_OK;
}

int32_t StepRunner::Concat(const Step& step) {
  // Joining in a local string lets the target also be an operand: with s holding ab, concat s s
  // "c" gives abc.
  std::string text;
  for (const Operand& operand : step.args) text += Text(operand);
  return values_.WriteText(Type(step.target), Slot(step.target), text);
}

// Other threads write the stop terminal and may watch the counter.
int32_t StepRunner::LoopUntilStop(const Step& step) {
  const int stop = step.args[0].terminal;
  const long double period = step.args[1].literal.number;
  // The stop terminal is read before the first count, so a loop already told to stop leaves the
  // counter alone. The counter goes on from its present value. With a period of 100 ms and a stop
  // at 250 ms, it counts at about 0, 100 and 200 ms and returns at 300.
  while (ReadNumberAtomic(Type(stop).kind, Slot(stop)) == 0) {
    if (step.target >= 0) {
      const Kind counter = Type(step.target).kind;
      WriteNumberAtomic(counter, Slot(step.target), ReadNumberAt(counter, Slot(step.target)) + 1);
    }
    if (Wait(period) != KR_OK) return KR_ERR_ABORTED;
  }
  return KR_OK;
}

// What one request step hands to its call and takes back afterwards.
struct RequestFrame {
  // reserve keeps the literals in place: PassOperands stores their addresses, and a reallocation
  // would leave those dangling. Each argument adds one literal at most.
  explicit RequestFrame(size_t args) : numbersOut(args, 0) { literals.reserve(args); }
  std::vector<KRHandle> literals;  // handles made for literal texts
  std::vector<uint32_t> numbersOut;
  std::array<KRHandle, 2> pair{};
  std::array<int, 2> pairTerminals{-1, -1};
  RequestOperands operands;
};

namespace {

uint32_t ToU32(long double value) {
  // The clamp comes first because casting -3 or 5e9 directly is undefined; they give 0 and
  // 4294967295, and 2.9 gives 2.
  return static_cast<uint32_t>(std::clamp<long double>(value, 0, UINT32_MAX));
}

}  // namespace

// The call gets the Tav's own handles, so outputs land in its terminals; a
// literal text goes in a handle made for the call. The status goes into the
// step's target and never ends the run.
int32_t StepRunner::Request(const Step& step) {
  const RequestCall& call = *step.request;
  RequestFrame frame(call.args.size());
  PassOperands(step, frame);
  int32_t status = 0;
  const bool offered = CallRequestApi(call, ToU32(Number(step.args[0])), frame.operands, &status);
  for (KRHandle literal : frame.literals) values_.Handles().Dispose(literal, HandleKind::kBlock);
  if (!offered) {
    WriteError(error_, "%s: the request API call %s is not offered by this process",
               tav_.name.c_str(), call.name);
    return KR_ERR_ARGUMENT;
  }
  TakeOutputs(step, frame);
  WriteNumberAt(Type(step.target).kind, Slot(step.target), status);
  return KR_OK;
}

void StepRunner::PassOperands(const Step& step, RequestFrame& frame) {
  const RequestCall& call = *step.request;
  RequestOperands& operands = frame.operands;
  size_t next = 1;  // operand 0 is the request id
  for (size_t i = 0; i < call.args.size(); ++i) {
    // next runs ahead of i once a pair has taken two operands. A text, a pair and a number use
    // operand 1, operands 2 and 3, and operand 4.
    const Operand& operand = step.args[next++];
    switch (call.args[i]) {
      case RequestArg::kTextIn:
        if (operand.terminal >= 0) {
          operands.pointers.push_back(Slot(operand.terminal));
          break;
        }
        frame.literals.push_back(nullptr);
        values_.Handles().SetText(&frame.literals.back(), HandleKind::kBlock,
                                  operand.literal.text.data(),
                                  static_cast<int64_t>(operand.literal.text.size()));
        operands.pointers.push_back(&frame.literals.back());
        break;
      case RequestArg::kTextOut: operands.pointers.push_back(Slot(operand.terminal)); break;
      case RequestArg::kNumberIn: operands.numbers.push_back(ToU32(Number(operand))); break;
      case RequestArg::kNumberOut: operands.pointers.push_back(&frame.numbersOut[i]); break;
      case RequestArg::kPair:
        frame.pairTerminals = {operand.terminal, step.args[next++].terminal};
        // The call gets the two handles side by side, so they are copied out of their separate
        // slots.
        for (size_t k = 0; k < 2; ++k)
          std::memcpy(&frame.pair[k], Slot(frame.pairTerminals[k]), sizeof(KRHandle));
        operands.pointers.push_back(frame.pair.data());
        break;
      case RequestArg::kFiles: {
        auto* slot = reinterpret_cast<KRHandle*>(Slot(operand.terminal));
        if (*slot == nullptr)
          values_.Handles().Resize(slot, HandleKind::kBlock, 8);  // an empty array to fill
        operands.files = *slot;
        break;
      }
    }
  }
}

void StepRunner::TakeOutputs(const Step& step, const RequestFrame& frame) {
  // If the call replaced a handle of the pair, the terminal would keep the old one without this
  // copy.
  for (size_t k = 0; k < 2; ++k) {
    if (frame.pairTerminals[k] >= 0)
      std::memcpy(Slot(frame.pairTerminals[k]), &frame.pair[k], sizeof(KRHandle));
  }
  const RequestCall& call = *step.request;
  for (size_t i = 0, operand = 1; i < call.args.size(); ++i, ++operand) {
    // Moves to the second operand of the pair, and the loop's own step then passes it, matching
    // the count in PassOperands.
    if (call.args[i] == RequestArg::kPair) ++operand;
    if (call.args[i] != RequestArg::kNumberOut) continue;
    const int terminal = step.args[operand].terminal;
    WriteNumberAt(Type(terminal).kind, Slot(terminal), frame.numbersOut[i]);
  }
}

int32_t StepRunner::Wait(long double milliseconds) {
  const auto timeout = std::chrono::milliseconds(static_cast<int64_t>(milliseconds));
  if (!abort_.WaitFor(timeout)) return KR_OK;
  return KR_ERR_ABORTED;
}

// The position must be that of a declared terminal; the step parser takes it from a terminal found
// by name.
char* StepRunner::Slot(int position) const { return data_ + tav_.pane->offsets[position]; }

const TypeDesc& StepRunner::Type(int position) const { return *tav_.pane->elements[position]; }

long double StepRunner::Number(const Operand& operand) const {
  if (operand.terminal < 0) return operand.literal.number;
  return ReadNumberAt(Type(operand.terminal).kind, Slot(operand.terminal));
}

std::string StepRunner::Text(const Operand& operand) const {
  if (operand.terminal < 0) return operand.literal.text;
  return values_.ReadText(Type(operand.terminal), Slot(operand.terminal));
}

}  // namespace krengine
