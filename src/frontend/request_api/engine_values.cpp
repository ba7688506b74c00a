// Engine values for the request API.
#include "frontend/request_api/engine_values.h"

#include <cstring>

#include "execution/engine_bridge/execution_status.h"
#include "execution/engine_bridge/kr_ref_interfaces.h"
#include "frontend/common/frontend_runtime.h"
#include "frontend/common/frontend_status.h"
#include "frontend/request_api/uploaded_files_list.h"
#include "service_management/service_manager.h"

namespace tarvel {
namespace {

constexpr int64_t kArrayHeader = 8;  // the count word, padded to the elements' alignment
// Three handles of 8 bytes, a 4-byte size and 4 bytes of padding make 32.
constexpr int64_t kFileRecord = 32;  // local, client, content type, size, padding
constexpr int64_t kStringHandle = 8;

char* Block(KRHandle handle) { return handle != nullptr ? static_cast<char*>(*handle) : nullptr; }

// A missing array or a negative count reads as 0, so the loops that dispose old elements do
// nothing for an array that is still to be created.
int32_t Count(KRHandle array) {
  char* block = Block(array);
  if (block == nullptr) return 0;
  int32_t count = 0;
  std::memcpy(&count, block, sizeof count);
  return count < 0 ? 0 : count;
}

// Nothing is checked: the block must exist and the index lie within it. Text 1 of file record 2 is
// at 8 + 2 * 32 + 8 = 80. The block's address is read anew on each call, so a resize in between
// does no harm.
KRHandle* Element(KRHandle array, int64_t index, int64_t stride, int64_t offset = 0) {
  return reinterpret_cast<KRHandle*>(Block(array) + kArrayHeader + index * stride + offset);
}

}  // namespace

// The bytes are not copied: they point into the engine's block and hold only as long as that block
// is unchanged.
bool ReadEngineBytes(const KRHandle* input, const char*& bytes, uint32_t& count) {
  if (input == nullptr || *input == nullptr || **input == nullptr) return false;
  const auto* block = static_cast<const KRStringBlock*>(**input);
  if (block->count <= 0) return false;
  bytes = KRStringBytes(block);
  count = static_cast<uint32_t>(block->count);
  return true;
}

bool ReadEngineText(const KRHandle* input, std::string& text) {
  const char* bytes = nullptr;
  uint32_t count = 0;
  if (!ReadEngineBytes(input, bytes, count)) return false;
  // The search for a zero byte stops at count, as the block need not hold one; five bytes "ab",
  // zero, "cd" give "ab".
  text.assign(bytes, strnlen(bytes, count));
  return true;
}

// Looks the table up once and keeps it. A table already at hand is returned even when status holds
// an error, so a caller that must stop on errors has to test status itself, as the loops below do.
const KRCIntTable* EngineValues::getCIntFuncs(hj::brx::StatusChain& status) {
  if (table_ != nullptr || status.IsError()) return table_;
  ServiceManager* manager = GetFrontendRuntime().serviceManager;
  hj::brx::StatusChain lookup;  // a C_REST service or a gone one: no application
  I_AppRef* application = manager != nullptr ? manager->GetAppRef(serviceHandle_, lookup) : nullptr;
  if (application == nullptr) {
    status.SetError(kStatusNoAppRef);
    return nullptr;
  }
  table_ = application->GetCIntFunctionTable();
  if (table_ == nullptr) status.SetError(kStatusNoCIntTable);
  return table_;
}

// Uses the stored table directly, so getCIntFuncs must have succeeded before. The null left behind
// prevents a second free and lets the next write create a fresh handle.
void EngineValues::Dispose(KRHandle& handle) {
  if (handle != nullptr) table_->freeHandle(handle);
  handle = nullptr;
}

void EngineValues::UserString_ToKR(const std::string& text, KRHandle* out,
                                   hj::brx::StatusChain& status) {
  const KRCIntTable* table = getCIntFuncs(status);
  if (table == nullptr) return;
  if (out == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  // Keeps count + 4 below within the range of int32_t.
  if (text.size() > static_cast<size_t>(INT32_MAX - 4)) {
    status.SetError(kStatusStringCopy);
    return;
  }
  const auto count = static_cast<int32_t>(text.size());
  // The handle is given 4 bytes more than the text, so "abc" asks for 7. An empty text skips this
  // step and goes straight to stringToHandle.
  if (count > 0 && table->resizeHandle(out, count + 4) != KR_OK) {
    status.SetError(kStatusAllocationFailure);
    return;
  }
  if (table->stringToHandle(out, count, text.data()) != KR_OK) status.SetError(kStatusStringCopy);
}

void EngineValues::UserArray_ToKR(const std::vector<const std::string*>& texts, KRHandle* array,
                                  hj::brx::StatusChain& status) {
  const KRCIntTable* table = getCIntFuncs(status);
  if (table == nullptr) return;
  if (array == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  const auto count = static_cast<int64_t>(texts.size());
  // Must run before the resize, which cuts these handles off and would leak their texts. Going
  // from 5 elements to 3 disposes elements 3 and 4, then sizes the block to 8 + 3 * 8 = 32 bytes.
  for (int64_t i = count; i < Count(*array); ++i) Dispose(*Element(*array, i, kStringHandle));
  // The count word has 32 bits, so a larger count is refused before the engine is asked for
  // memory.
  if (count > INT32_MAX ||
      table->resizeHandle(array, kArrayHeader + kStringHandle * count) != KR_OK) {
    status.SetError(kStatusArrayResize);
    return;
  }
  const auto count32 = static_cast<int32_t>(count);
  std::memcpy(Block(*array), &count32, sizeof count32);
  for (int64_t i = 0; i < count && !status.IsError(); ++i) {
    KRHandle& element = *Element(*array, i, kStringHandle);
    if (texts[i]->empty()) {
      Dispose(element);  // an old text would pass for this call's value
    } else {
      UserString_ToKR(*texts[i], &element, status);
    }
  }
}

// pair must point to two handle variables. Both arrays are filled in the order of pairs, so a name
// and its value share one index; duplicate names stay separate elements.
void EngineValues::UserPairs_ToKR(const TextPairs& pairs, KRHandle* pair,
                                  hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (pair == nullptr) {
    status.SetError(kStatusNullList);
    return;
  }
  // Pointers to the caller's texts, not copies; they are needed only until both arrays are
  // written.
  std::vector<const std::string*> names, values;
  names.reserve(pairs.size());
  values.reserve(pairs.size());
  for (const auto& [name, value] : pairs) {
    names.push_back(&name);
    values.push_back(&value);
  }
  UserArray_ToKR(names, &pair[0], status);
  UserArray_ToKR(values, &pair[1], status);
}

// The handle comes by value, so a newly created one could not reach the caller; hence a null
// handle is turned down here, while UserArray_ToKR can fill a null variable.
void EngineValues::UserFiles_ToKR(const UploadedFilesList& files, KRHandle array,
                                  hj::brx::StatusChain& status) {
  const KRCIntTable* table = getCIntFuncs(status);
  if (table == nullptr) return;
  if (array == nullptr) {
    status.SetCode(kWarningMissingArgument);
    return;
  }
  const int64_t count = files.GetCount();
  // Each dropped record owns three text handles, while its size needs no release. Going from 4
  // records to 2 disposes six handles and leaves 8 + 2 * 32 = 72 bytes.
  for (int64_t i = count; i < Count(array); ++i) {
    for (int64_t text = 0; text < 3; ++text)
      Dispose(*Element(array, i, kFileRecord, kStringHandle * text));
  }
  if (table->resizeHandle(&array, kArrayHeader + kFileRecord * count) != KR_OK) {
    status.SetError(kStatusArrayResize);
    return;
  }
  const auto count32 = static_cast<int32_t>(count);
  std::memcpy(Block(array), &count32, sizeof count32);
  int64_t i = 0;
  // The index follows the list, and Element checks no bounds, so the list must not yield more
  // entries than GetCount reported.
  for (const UploadedFileEntry* entry = files.GetFirst(); entry != nullptr && !status.IsError();
       entry = files.GetNext(entry), ++i) {
    const hj::brx::WString* texts[] = {&entry->GetLocalFilename(), &entry->GetClientFilename(),
                                       &entry->GetContentType()};
    for (int64_t text = 0; text < 3; ++text) {
      // An empty text is written as a text of length 0 here, not left as a null element as in
      // UserArray_ToKR.
      UserString_ToKR(hj::brx::NString(*texts[text]).c_str(),
                      Element(array, i, kFileRecord, kStringHandle * text), status);
    }
    // The size goes to offset 24, behind the three handles; only 4 bytes are written and the
    // padding stays as it is.
    const uint32_t size = entry->GetSize();
    std::memcpy(Element(array, i, kFileRecord, 3 * kStringHandle), &size, sizeof size);
  }
}

}  // namespace tarvel
