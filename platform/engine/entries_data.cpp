// Entries for handles, engine paths, type descriptors and element access.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "entries.h"

namespace krengine {
namespace {

HandleStore& Handles() { return Engine::Instance().Handles(); }

// One null test in the caller thus covers both a missing descriptor and one of the wrong kind.
const TypeDesc* Of(KRTypeDesc desc, Kind kind) {
  const TypeDesc* engineDesc = FromPublic(desc);
  return engineDesc && engineDesc->kind == kind ? engineDesc : nullptr;
}

KRTypeDesc GetParamTypeDesc(KRTypeDesc blockDesc, uint8_t index) {
  const TypeDesc* pane = Of(blockDesc, Kind::kPane);
  if (!pane || index >= pane->elements.size()) return nullptr;
  return ToPublic(pane->elements[index]);
}

// Element `index` of an array block, or null when it lies outside the
// block or the block's sizes.
void* ArrayElementPtr(KRTypeDesc desc, void* data, int64_t index, KRTypeDesc* elementDesc) {
  const TypeDesc* array = Of(desc, Kind::kArray);
  if (!array || !data || index < 0) return nullptr;
  const int64_t blockSize = Handles().BlockSize(data);
  // The block opens with one 4-byte size per dimension, so it must hold all of them before the
  // loop reads them.
  if (blockSize < 4 * static_cast<int64_t>(array->dims)) return nullptr;
  int64_t count = 1;
  for (uint32_t d = 0; d < array->dims; ++d) {
    int32_t size;
    std::memcpy(&size, static_cast<char*>(data) + 4 * d, sizeof size);
    // Sizes 3 and 4 give 12. A size of zero or less makes the count 0, and it stays 0 through
    // later dimensions. Capping after each step keeps the next product within 64 bits: 65536 times
    // 65536 becomes 2147483647.
    count = size <= 0 ? 0 : std::min<int64_t>(count * size, INT32_MAX);
  }
  const TypeDesc* element = array->elements[0];
  // The offset just past the element: with elements from byte 8 on, 8 bytes each, index 2 ends at
  // 8 + 3 * 8 = 32. It is held against the block as well as the count, because the sizes may
  // promise more than the block holds.
  const int64_t end = array->elementsOffset + (index + 1) * int64_t{element->size};
  if (index >= count || end > blockSize) return nullptr;
  if (elementDesc) *elementDesc = ToPublic(element);
  return static_cast<char*>(data) + array->elementsOffset + index * element->size;
}

// Works on clusters, not arrays: the index picks an element and its byte offset. No block size is
// consulted, so data must point at a whole cluster of this type.
void* ArrayElementPtr2(KRTypeDesc desc, void* data, int64_t index, KRTypeDesc* elementDesc) {
  const TypeDesc* cluster = ClusterView(FromPublic(desc));
  if (!cluster || !data || index < 0 || index >= static_cast<int64_t>(cluster->elements.size())) {
    return nullptr;
  }
  if (elementDesc) *elementDesc = ToPublic(cluster->elements[index]);
  return static_cast<char*>(data) + cluster->offsets[index];
}

int32_t GetNumericTypeCode(KRTypeDesc desc) {
  const TypeDesc* engineDesc = FromPublic(desc);
  return engineDesc ? InfoOf(engineDesc->kind).numericKind : KR_KIND_NOT_NUMERIC;
}

// Starts a walk: *work goes in as the array's descriptor and comes out as the element's. On
// failure it is left as it was, and a block without room for one element gives null.
void* ArrayFirstElement(KRTypeDesc* work, void* arrayBlock, int64_t* elementSize) {
  const TypeDesc* array = work ? Of(*work, Kind::kArray) : nullptr;
  if (!array || !arrayBlock) return nullptr;
  const TypeDesc* element = array->elements[0];
  if (Handles().BlockSize(arrayBlock) < array->elementsOffset + int64_t{element->size}) {
    return nullptr;
  }
  *work = ToPublic(element);
  if (elementSize) *elementSize = element->size;
  return static_cast<char*>(arrayBlock) + array->elementsOffset;
}

// Knows nothing of the array's end. The caller passes the size from ArrayFirstElement and stops
// after the last element by its own count.
void* ArrayNextElement(KRTypeDesc, void* current, int64_t elementSize) {
  return current ? static_cast<char*>(current) + elementSize : nullptr;
}

KRTypeDesc ClusterFirstElementType(KRTypeDesc desc) {
  const TypeDesc* cluster = ClusterView(FromPublic(desc));
  return cluster && !cluster->elements.empty() ? ToPublic(cluster->elements[0]) : nullptr;
}

// Each element descriptor knows its position, so the walk needs no state.
void* ClusterNextElement(KRTypeDesc* work, void* current) {
  const TypeDesc* element = work ? FromPublic(*work) : nullptr;
  const TypeDesc* cluster = element ? element->parent : nullptr;
  if (!current || !cluster || cluster->kind != Kind::kCluster) return nullptr;
  const uint32_t next = element->indexInParent + 1;
  // After the last element the answer is null and *work still names that element.
  if (next >= cluster->elements.size()) return nullptr;
  *work = ToPublic(cluster->elements[next]);
  // Steps back to the start of the cluster, then forward to the next element. With offsets 0, 8
  // and 16, going on from the second element means minus 8 plus 16.
  return static_cast<char*>(current) - cluster->offsets[next - 1] + cluster->offsets[next];
}

KRTypeDesc WaveformComponentsType(KRTypeDesc desc) {
  const TypeDesc* engineDesc = FromPublic(desc);
  return engineDesc ? ToPublic(engineDesc->components) : nullptr;
}

int32_t IsNestedWaveform(KRTypeDesc desc) { return Of(desc, Kind::kDigitalData) ? 1 : 0; }

int32_t StringToHandle(KRHandle* handle, int32_t count, const char* text) {
  return Handles().SetText(handle, HandleKind::kBlock, text, count);
}

// An existing live path at *out is reused; anything else there is ignored.
int32_t TextToPath(const char* text, int64_t count, KRPath* out) {
  if (!out) return KR_ERR_ARGUMENT;
  KRHandle path = FromPath(*out);
  if (path && !Handles().IsLive(path, HandleKind::kPath)) path = nullptr;
  // SetText works on a local handle, so the caller's path changes only on success.
  const int32_t status = Handles().SetText(&path, HandleKind::kPath, text, count);
  if (status == KR_OK) *out = AsPath(path);
  return status;
}

int32_t StringToHandleOld(const char* text, int32_t count, KRPath* out) {
  return TextToPath(text, count, out);
}

int32_t StringToHandleNew(const char* text, KRPath* out) {
  // strlen may not be given null, so null text is passed on with a count of 0.
  return TextToPath(text, text ? static_cast<int64_t>(std::strlen(text)) : 0, out);
}

int32_t PathToStringHandle(KRPath path, KRHandle* out) {
  if (!out || !Handles().IsLive(FromPath(path), HandleKind::kPath)) return KR_ERR_ARGUMENT;
  // The caller gets a separate block handle to free with FreeHandle; the path stays live and is
  // still the caller's to free.
  return HandOutText(Handles().Text(FromPath(path), HandleKind::kPath), out);
}

int32_t ResizeHandle(KRHandle* handle, int64_t size) {
  return Handles().Resize(handle, HandleKind::kBlock, size);
}

int32_t FreeHandle(KRHandle handle) {
  // Null is accepted as nothing to do. Paths are another kind of handle and go through
  // FreeHandle2.
  return !handle || Handles().Dispose(handle, HandleKind::kBlock) ? KR_OK : KR_ERR_ARGUMENT;
}

int32_t FreeHandle2(KRPath path) {
  return !path || Handles().Dispose(FromPath(path), HandleKind::kPath) ? KR_OK : KR_ERR_ARGUMENT;
}

void CopyBytes(const void* source, void* destination, int64_t count) {
  // A negative count must stop here, as the cast to size_t would turn it into a huge one. memmove
  // allows the two areas to overlap.
  if (source && destination && count > 0) {
    std::memmove(destination, source, static_cast<size_t>(count));
  }
}

}  // namespace

int32_t HandOutText(const std::string& text, void* out) {
  // Starting from null asks for a new handle; whatever the out slot held before is neither read
  // nor freed.
  KRHandle handle = nullptr;
  const int32_t status = Handles().SetText(&handle, HandleKind::kBlock, text.data(),
                                           static_cast<int64_t>(text.size()));
  if (status == KR_OK) std::memcpy(out, &handle, sizeof handle);
  return status;
}

void FillDataEntries(KRCIntTable& table, int32_t version) {
  table.getParamTypeDesc = GetParamTypeDesc;
  // A table offers one of two ways to reach elements, by index from this version on or by first
  // and next before it, and leaves the other set null. The later version checks only add entries.
  if (version >= KR_TABLE_GEN_ELEMENTS) {
    table.arrayElementPtr = ArrayElementPtr;
    table.arrayElementPtr2 = ArrayElementPtr2;
    table.getNumericTypeCode = GetNumericTypeCode;
  } else {
    table.arrayFirstElement = ArrayFirstElement;
    table.arrayNextElement = ArrayNextElement;
    table.clusterFirstElementType = ClusterFirstElementType;
    table.clusterNextElement = ClusterNextElement;
  }
  table.stringToHandle = StringToHandle;
  table.stringToHandleOld = StringToHandleOld;
  table.pathToStringHandle = PathToStringHandle;
  table.resizeHandle = ResizeHandle;
  table.freeHandle = FreeHandle;
  table.freeHandle2 = FreeHandle2;
  table.copyBytes = CopyBytes;
  if (version >= KR_TABLE_GEN_PATH_NEW) table.stringToHandleNew = StringToHandleNew;
  if (version >= KR_TABLE_GEN_PROJECTS) {
    table.waveformComponentsType = WaveformComponentsType;
    table.isNestedWaveform = IsNestedWaveform;
  }
}

}  // namespace krengine
