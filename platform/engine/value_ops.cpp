/*
 * Walks a value and its type descriptor together to initialise, copy or release it. Numbers and
 * timestamps are handled in place, texts go through the HandleStore, and arrays and cluster-like
 * kinds recurse into their elements. Array blocks hold the dimension sizes first and the elements
 * from elementsOffset on; NewArray writes that form and View reads it back with bounds checks.
 * Copy compares the types once and passes the answer down as `alike`, so nested values are not
 * compared again. Failures travel up as status codes, and the first one ends the walk.
 */
#include "value_ops.h"

#include <cstring>
#include <limits>

#include "number_ops.h"

namespace krengine {
namespace {

// memcpy reads the handle without asking for an aligned or typed slot pointer.
KRHandle HandleIn(const void* slot) {
  KRHandle handle;
  std::memcpy(&handle, slot, sizeof handle);
  return handle;
}

void SetHandleIn(void* slot, KRHandle handle) { std::memcpy(slot, &handle, sizeof handle); }

char* At(void* base, uint64_t offset) { return static_cast<char*>(base) + offset; }
const char* At(const void* base, uint64_t offset) {
  return static_cast<const char*>(base) + offset;
}

// The kinds for which ClusterView gives a cluster to walk.
bool IsClusterLike(Kind kind) {
  return kind == Kind::kCluster || kind == Kind::kAnalogWaveform ||
         kind == Kind::kDigitalWaveform || kind == Kind::kDigitalData;
}

}  // namespace

// Without a literal the zero-filled slot is already the value, so nothing is written. A cluster
// literal needs an item for each field, as items are taken by field index.
int32_t ValueOps::Init(const TypeDesc& type, void* slot, const Literal* literal) {
  if (IsNumeric(type.kind)) {
    if (literal) {
      const bool isBool = literal->form == Literal::Form::kBool;
      WriteNumberAt(type.kind, slot, isBool ? (literal->flag ? 1 : 0) : literal->number);
    }
    return KR_OK;
  }
  if (IsTextual(type.kind)) return literal ? WriteText(type, slot, literal->text) : KR_OK;
  if (type.kind == Kind::kTimestamp) {
    if (literal) std::memcpy(slot, &literal->time, sizeof literal->time);
    return KR_OK;
  }
  if (type.kind == Kind::kArray) return literal ? InitArray(type, slot, *literal) : KR_OK;
  if (!IsClusterLike(type.kind)) return KR_OK;
  const TypeDesc& cluster = *ClusterView(&type);
  for (size_t i = 0; i < cluster.elements.size(); ++i) {
    const Literal* item = literal ? &literal->items[i] : nullptr;
    const int32_t status = Init(*cluster.elements[i], At(slot, cluster.offsets[i]), item);
    if (status != KR_OK) return status;
  }
  return KR_OK;
}

// For sizes {2, 3} and 4-byte elements the block takes elementsOffset + 6 * 4 bytes. Callers treat
// the new elements as zero-filled slots, which Init and Release both require.
int32_t ValueOps::NewArray(const TypeDesc& type, const std::vector<int32_t>& sizes, KRHandle* out) {
  int64_t count = 1;
  for (int32_t size : sizes) count *= size;  // bounded by the callers
  const uint32_t stride = type.elements[0]->size;
  *out = nullptr;
  const int32_t status =
      handles_.Resize(out, HandleKind::kBlock, type.elementsOffset + count * stride);
  if (status == KR_OK) std::memcpy(**out, sizes.data(), sizes.size() * sizeof(int32_t));
  return status;
}

int32_t ValueOps::InitArray(const TypeDesc& type, void* slot, const Literal& literal) {
  std::vector<int32_t> sizes;
  for (int64_t size : ArrayShape(literal, type.dims)) sizes.push_back(static_cast<int32_t>(size));
  KRHandle handle = nullptr;
  int32_t status = NewArray(type, sizes, &handle);
  if (status != KR_OK) return status;
  // Stored before the elements are filled, so that after a failure Release on the slot still
  // reaches the block and the elements already made. An earlier handle in the slot is overwritten,
  // not disposed.
  SetHandleIn(slot, handle);
  std::vector<const Literal*> items;
  FlattenArray(literal, type.dims, &items);
  const TypeDesc& element = *type.elements[0];
  char* elements = At(*handle, type.elementsOffset);
  for (size_t i = 0; i < items.size() && status == KR_OK; ++i) {
    status = Init(element, elements + i * element.size, items[i]);
  }
  return status;
}

void ValueOps::Release(const TypeDesc& type, void* slot) {
  if (IsTextual(type.kind)) {
    if (KRHandle handle = HandleIn(slot)) handles_.Dispose(handle, HandleKindOf(type.kind));
    // Clearing the slot makes a second Release a no-op.
    SetHandleIn(slot, nullptr);
  } else if (type.kind == Kind::kArray) {
    const KRHandle handle = HandleIn(slot);
    if (!handle) return;
    const TypeDesc& element = *type.elements[0];
    // Elements go before the block, since their handles are stored in it; arrays of plain numbers
    // skip the loop.
    if (OwnsHandles(element)) {
      const ArrayView view = View(type, slot);
      for (int64_t i = 0; i < view.count; ++i) Release(element, view.elements + i * element.size);
    }
    handles_.Dispose(handle, HandleKind::kBlock);
    SetHandleIn(slot, nullptr);
  } else if (IsClusterLike(type.kind) && OwnsHandles(type)) {
    const TypeDesc& cluster = *ClusterView(&type);
    for (size_t i = 0; i < cluster.elements.size(); ++i) {
      Release(*cluster.elements[i], At(slot, cluster.offsets[i]));
    }
  }
}

ArrayView ValueOps::View(const TypeDesc& array, const void* slot) const {
  ArrayView view;
  const KRHandle handle = HandleIn(slot);
  // A null handle is an empty array: intact, with count 0 and no sizes at all, not zeros per
  // dimension.
  if (!handle) return view;
  void* block = nullptr;
  int64_t blockSize = 0;
  // Stays false through the early returns below, so a block that cannot be read or a negative size
  // gives a view with count 0 that is not intact.
  view.intact = false;
  if (!handles_.Block(handle, HandleKind::kBlock, &block, &blockSize) ||
      blockSize < 4 * static_cast<int64_t>(array.dims)) {
    return view;
  }
  view.sizes.resize(array.dims);
  std::memcpy(view.sizes.data(), block, array.dims * sizeof(int32_t));
  int64_t count = 1;
  for (int32_t size : view.sizes) {
    if (size < 0) return view;
    // Capping after each factor keeps the next product within 64 bits; once a size is 0 the count
    // stays 0.
    count = size == 0 ? 0 : std::min<int64_t>(count * size, std::numeric_limits<int32_t>::max());
  }
  const int64_t stride = array.elements[0]->size;
  const int64_t room = blockSize - array.elementsOffset;
  const int64_t fits = room > 0 ? room / stride : 0;
  view.elements = At(block, array.elementsOffset);
  // For sizes {3, 4} of 8-byte elements the count is 12; with room for only 80 bytes 10 fit, so
  // count is 10 and intact is false.
  view.count = std::min(count, fits);
  view.intact = count <= fits;
  return view;
}

int32_t ValueOps::CopyArray(const TypeDesc& target, void* to, const TypeDesc& source,
                            const void* from, bool alike) {
  const ArrayView view = View(source, from);
  if (!view.intact) return KR_ERR_ARGUMENT;
  const TypeDesc& element = *target.elements[0];
  const TypeDesc& sourceElement = *source.elements[0];
  // Matched once for all elements when the element types differ.
  std::vector<size_t> byName;
  std::string fault;
  if (!alike && !FieldsByName(element, sourceElement, &byName, &fault)) return KR_ERR_ARGUMENT;
  KRHandle copy = nullptr;
  // A null source skips the allocation, and the target ends up as a null handle too.
  if (HandleIn(from)) {
    const int32_t status = NewArray(target, view.sizes, &copy);
    if (status != KR_OK) return status;
    char* elements = At(*copy, target.elementsOffset);
    for (int64_t i = 0; i < view.count; ++i) {
      char* into = elements + i * element.size;
      const char* out = view.elements + i * sourceElement.size;
      const int32_t copied = alike ? CopyValue(element, into, sourceElement, out, true)
                                   : CopyFields(element, into, sourceElement, out, &byName);
      if (copied != KR_OK) {
        // The local handle serves as a slot here, so the elements copied so far are released with
        // the block.
        Release(target, &copy);
        return copied;
      }
    }
  }
  // The old value goes only after the copy is complete, so a failed copy leaves the target array
  // as it was.
  Release(target, to);
  SetHandleIn(to, copy);
  return KR_OK;
}

// A failure part way leaves the earlier target fields already overwritten.
int32_t ValueOps::CopyFields(const TypeDesc& target, void* to, const TypeDesc& source,
                             const void* from, const std::vector<size_t>* byName) {
  const TypeDesc& targetCluster = *ClusterView(&target);
  const TypeDesc& sourceCluster = *ClusterView(&source);
  for (size_t i = 0; i < targetCluster.elements.size(); ++i) {
    const size_t j = byName ? (*byName)[i] : i;
    // alike is true on both paths: either the whole types matched, or FieldsByName compared each
    // pair of fields.
    const int32_t status =
        CopyValue(*targetCluster.elements[i], At(to, targetCluster.offsets[i]),
                  *sourceCluster.elements[j], At(from, sourceCluster.offsets[j]), true);
    if (status != KR_OK) return status;
  }
  return KR_OK;
}

int32_t ValueOps::Copy(const TypeDesc& target, void* to, const TypeDesc& source, const void* from) {
  return CopyValue(target, to, source, from, SameType(target, source));
}

int32_t ValueOps::CopyValue(const TypeDesc& target, void* to, const TypeDesc& source,
                            const void* from, bool alike) {
  if (to == from) return KR_OK;
  // The target kind picks the conversion. A source that is not numeric is read as text, so it must
  // hold a string or path handle.
  if (IsNumeric(target.kind)) {
    const long double value = IsNumeric(source.kind) ? ReadNumberAt(source.kind, from)
                                                     : ParseNumber(ReadText(source, from));
    WriteNumberAt(target.kind, to, value);
    return KR_OK;
  }
  if (IsTextual(target.kind)) {
    // Reading by the source kind and writing by the target kind also converts between String and
    // Path.
    return WriteText(target, to,
                     IsNumeric(source.kind)
                         ? FormatNumber(source.kind, ReadNumberAt(source.kind, from))
                         : ReadText(source, from));
  }
  if (target.kind == Kind::kTimestamp) {
    std::memmove(to, from, sizeof(KRTimestamp));
    return KR_OK;
  }
  if (target.kind == Kind::kArray) return CopyArray(target, to, source, from, alike);
  if (alike) return CopyFields(target, to, source, from, nullptr);
  std::vector<size_t> byName;
  std::string fault;
  // Reached for clusters of different types; the fault text is dropped and the caller gets only
  // the status.
  if (!FieldsByName(target, source, &byName, &fault)) return KR_ERR_ARGUMENT;
  return CopyFields(target, to, source, from, &byName);
}

std::string ValueOps::ReadText(const TypeDesc& type, const void* slot) const {
  return handles_.Text(HandleIn(slot), HandleKindOf(type.kind));
}

int32_t ValueOps::WriteText(const TypeDesc& type, void* slot, const std::string& text) {
  KRHandle handle = HandleIn(slot);
  const int32_t status = handles_.SetText(&handle, HandleKindOf(type.kind), text.data(),
                                          static_cast<int64_t>(text.size()));
  // SetText works on a local copy of the handle and may change it, so it is stored back whatever
  // the status.
  SetHandleIn(slot, handle);
  return status;
}

}  // namespace krengine
