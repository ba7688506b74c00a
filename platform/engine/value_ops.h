// Type-directed operations on values in the engine's memory layout:
// initialise from a literal (or to zero), dispose deeply, copy, and read or
// write numbers and texts. Strings, paths and arrays are handles made and
// disposed through the HandleStore. A slot is zero-filled before Init, and
// a zero-filled slot is a valid value, so Release is safe at any point.
// A value is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "handle_store.h"
#include "literal.h"
#include "type_desc.h"

namespace krengine {

// The elements of an array value, bounded by its block.
struct ArrayView {
  char* elements = nullptr;
  int64_t count = 0;           // elements that lie inside the block
  std::vector<int32_t> sizes;  // per dimension, outermost first
  bool intact = true;          // the sizes describe exactly `count` elements
};

class ValueOps {
 public:
  explicit ValueOps(HandleStore& handles) : handles_(handles) {}

  // KR_ERR_NO_MEMORY when a handle cannot be made; the slot stays releasable.
  int32_t Init(const TypeDesc& type, void* slot, const Literal* literal);
  void Release(const TypeDesc& type, void* slot);
  // `copy` semantics: numbers and texts convert; aggregates are alike, or a
  // cluster (an array of clusters) takes fields of the source by name.
  int32_t Copy(const TypeDesc& target, void* to, const TypeDesc& source, const void* from);

  std::string ReadText(const TypeDesc& type, const void* slot) const;
  int32_t WriteText(const TypeDesc& type, void* slot, const std::string& text);
  ArrayView View(const TypeDesc& array, const void* slot) const;
  HandleStore& Handles() const { return handles_; }

 private:
  int32_t InitArray(const TypeDesc& type, void* slot, const Literal& literal);
  // `alike`: target and source are of the same type, copied by position.
  int32_t CopyValue(const TypeDesc& target, void* to, const TypeDesc& source, const void* from,
                    bool alike);
  int32_t CopyArray(const TypeDesc& target, void* to, const TypeDesc& source, const void* from,
                    bool alike);
  // Field i from field i of the source, or from field byName[i].
  int32_t CopyFields(const TypeDesc& target, void* to, const TypeDesc& source, const void* from,
                     const std::vector<size_t>* byName);
  int32_t NewArray(const TypeDesc& type, const std::vector<int32_t>& sizes, KRHandle* out);

  HandleStore& handles_;
};

inline HandleKind HandleKindOf(Kind kind) {
  return kind == Kind::kPath ? HandleKind::kPath : HandleKind::kBlock;
}

}  // namespace krengine
