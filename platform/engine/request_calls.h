// The "request" step: a Tav's calls of the runtime's request API, by the
// names of the engine family without "_HJ_KRWS_". Each call has a fixed list
// of operand kinds that the parser checks; the runner passes the Tav's own
// handles (outputs are written in place) and reads the exports from the
// process when the first call runs, never linking to the runtime. Immutable
// table; calls run on the running thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace krengine {

enum class RequestArg {
  kTextIn,     // a String terminal or a "text"
  kTextOut,    // a String terminal, written by the call
  kNumberIn,   // a numeric terminal or a number
  kNumberOut,  // a numeric terminal, written by the call
  kPair,       // two String[] terminals: names, then values
  kFiles,      // a Cluster(String, String, String, U32)[] terminal
};

// The export's function type.
enum class RequestSignature {
  kId,
  kText,
  kTextText,
  kTextToText,
  kToText,
  kToPair,
  kNumber,
  kToNumber,
  kCreateSession,
  kRedirect,
  kWriteSessionVariable,
  kFiles
};

struct RequestCall {
  const char* name;
  RequestSignature signature;
  std::vector<RequestArg> args;  // after the request id
  size_t entry;                  // offset of the export in KRWSRequestApi
};

// The call of that name, or null.
const RequestCall* FindRequestCall(std::string_view name);

// What a call receives, in the order of its operand kinds: text inputs and
// outputs as handle pointers, numbers in place, the pair's two handles, the
// files array's handle.
struct RequestOperands {
  std::vector<void*> pointers;    // kTextIn, kTextOut, kPair: KRHandle*; kNumberOut: uint32_t*
  std::vector<uint32_t> numbers;  // kNumberIn
  void* files = nullptr;          // kFiles: the array handle
};

// The export's status; false when the process does not offer the export.
bool CallRequestApi(const RequestCall& call, uint32_t requestId, const RequestOperands& operands,
                    int32_t* status);

}  // namespace krengine
