// Texts and lists into and out of the run-time engine's values for the
// request API's engine family: input string handles read as text, and texts,
// arrays of texts and upload records written into engine handles through the
// C-interface table of the request's service. One per export call, on the
// Tav's thread; the engine owns every handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kr_cint_table.h"
#include "frontend/common/text_pairs.h"
#include "hj/brx/status_chain.h"

class UploadedFilesList;

namespace tarvel {

// The text of an input string handle; false when it is missing (null pointer,
// handle or block, or a count not above 0). The text ends at its first zero byte.
bool ReadEngineText(const KRHandle* input, std::string& text);
// The bytes of an input string handle as they are (for output data).
bool ReadEngineBytes(const KRHandle* input, const char*& bytes, uint32_t& count);

class EngineValues {
 public:
  explicit EngineValues(uint32_t serviceHandle) : serviceHandle_(serviceHandle) {}
  // With the table of an engine at hand (no service to ask).
  explicit EngineValues(const KRCIntTable* table) : serviceHandle_(0), table_(table) {}

  // The service's engine table: -67159 without an application (every C_REST
  // service), -67160 without a table.
  const KRCIntTable* getCIntFuncs(hj::brx::StatusChain& status);
  // Text into the handle variable *out (created when null). Null out: 67201.
  void UserString_ToKR(const std::string& text, KRHandle* out, hj::brx::StatusChain& status);
  // Texts into an array handle; old elements past the new count are disposed,
  // and an empty text leaves a null element (an old handle there is disposed).
  void UserArray_ToKR(const std::vector<const std::string*>& texts, KRHandle* array,
                      hj::brx::StatusChain& status);
  // Names into pair[0], values into pair[1]. Null pair: -67154.
  void UserPairs_ToKR(const TextPairs& pairs, KRHandle* pair, hj::brx::StatusChain& status);
  // Upload records {local, client, content type, size} into an existing array
  // handle; records past the new count are disposed.
  void UserFiles_ToKR(const UploadedFilesList& files, KRHandle array, hj::brx::StatusChain& status);

 private:
  void Dispose(KRHandle& handle);

  const uint32_t serviceHandle_;
  const KRCIntTable* table_ = nullptr;
};

}  // namespace tarvel
