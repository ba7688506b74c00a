// A parsed Tav file: name, optional password, terminals by connector-pane
// position with their types and defaults, the steps it runs and the CRC-32
// of the file's bytes. Immutable once loaded and shared by every open
// reference to the same file, so safe to read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "literal.h"
#include "tav_lexer.h"
#include "type_desc.h"

namespace krengine {

enum class StepOp {
  kSet,
  kCopy,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kConcat,
  kSleep,
  kWaitAbort,
  kLoopUntilStop,
  kFail,
  kRequest
};

struct RequestCall;

// A terminal (by connector-pane position) or a literal.
struct Operand {
  int terminal = -1;
  Literal literal;
};

struct Step {
  StepOp op = StepOp::kFail;
  int line = 0;
  int target = -1;  // position written by set, copy, arithmetic, concat; loop counter
  std::vector<Operand> args;
  int32_t code = 0;                      // fail
  std::string message;                   // fail
  const RequestCall* request = nullptr;  // request: the call; target takes its status
};

struct Terminal {
  int position = 0;
  bool output = false;
  std::string name;
  const TypeDesc* type = nullptr;
  bool hasDefault = false;
  Literal defaultValue;
};

constexpr int kMaxTerminals = 256;  // positions are 8-bit

struct TavDefinition {
  std::string path;
  std::string name;
  std::string password;  // empty: none
  std::string version;   // empty: the engine's
  uint32_t checksum = 0;
  int32_t prepareResult = 0;
  int32_t checksumResult = 0;
  TypeTable types;
  const TypeDesc* pane = nullptr;
  std::vector<Terminal> terminals;  // file order
  std::vector<Step> steps;

  const Terminal* Find(std::string_view terminalName) const;
};

// Parses the text of a Tav file; null with the reason on failure.
std::shared_ptr<TavDefinition> ParseTav(std::string_view text, ParseError* error);
// Reads, checksums and parses a Tav file. No code is ever loaded from it.
std::shared_ptr<const TavDefinition> LoadTavFile(const std::string& path, ParseError* error);

}  // namespace krengine
