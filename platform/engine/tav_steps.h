// Carries out the steps of one run over one instance's data space, in
// order, stopping at the first step that does not succeed or at an abort
// (checked before every step and inside every wait). Lives for one run on
// the running thread.
#pragma once

#include <string>

#include "abort_signal.h"
#include "tav_definition.h"
#include "value_ops.h"

namespace krengine {

struct RequestFrame;

class StepRunner {
 public:
  StepRunner(const TavDefinition& tav, char* data, ValueOps& values, AbortSignal& abort,
             char* error)
      : tav_(tav), data_(data), values_(values), abort_(abort), error_(error) {}

  int32_t Run();

 private:
  int32_t Do(const Step& step);
  int32_t Arithmetic(const Step& step);
  int32_t Concat(const Step& step);
  int32_t LoopUntilStop(const Step& step);
  int32_t Request(const Step& step);
  void PassOperands(const Step& step, RequestFrame& frame);
  void TakeOutputs(const Step& step, const RequestFrame& frame);
  int32_t Wait(long double milliseconds);
  char* Slot(int position) const;
  const TypeDesc& Type(int position) const;
  long double Number(const Operand& operand) const;
  std::string Text(const Operand& operand) const;

  const TavDefinition& tav_;
  char* data_;
  ValueOps& values_;
  AbortSignal& abort_;
  char* error_;
};

}  // namespace krengine
