/*
 * Moves text between C strings and the engine's counted string blocks, leaving the writing,
 * copying and freeing to the table wrapper.
 */
#include "execution/engine_bridge/kr_handle_text.h"

#include <cstring>
#include <limits>

#include "execution/engine_bridge/kr_cint_functions.h"

namespace tarvel {

int32_t PutHandleText(const KRCIntFunctions& functions, KRHandle* handle, const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  // The engine takes the count as int32_t: 2147483647 passes, while 2147483648 would not fit the
  // cast below.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return kKRNoTable;
  return functions.StringToHandle(handle, static_cast<int32_t>(length), text ? text : "");
}

hj::brx::NString ReadHandleText(const KRCIntFunctions& functions, KRHandle handle) {
  if (handle == nullptr || *handle == nullptr) return hj::brx::NString();
  const auto* block = static_cast<const KRStringBlock*>(*handle);
  if (block->count <= 0) return hj::brx::NString();
  // The string gets its full size first, because CopyBytes writes straight into its buffer and
  // cannot grow it.
  hj::brx::NString text(static_cast<uint32_t>(block->count), '\0');
  functions.CopyBytes(KRStringBytes(block), &text[0], block->count);
  return text;
}

void DisposeHandle(const KRCIntFunctions& functions, KRHandle handle) {
  if (handle != nullptr) functions.FreeHandle(handle);
}

}  // namespace tarvel
