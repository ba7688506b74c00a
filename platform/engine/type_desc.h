// Layout of one value in the engine's memory: engine type code, inline size
// and alignment, and for aggregates their elements. A TypeTable owns the
// descriptors of one Tav definition; they are immutable once built and
// shared by every instance of that Tav. Each descriptor stands for one
// position (it knows its parent), so the old element walks can step on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kr_engine_types.h"

namespace krengine {

enum class Kind : uint8_t {
  kI8,
  kI16,
  kI32,
  kI64,
  kU8,
  kU16,
  kU32,
  kU64,
  kSgl,
  kDbl,
  kExt,
  kCsg,
  kCdb,
  kCxt,
  kBool,
  kString,
  kPath,
  kTimestamp,
  kArray,
  kCluster,
  kAnalogWaveform,
  kDigitalWaveform,
  kDigitalData,
  kPane
};

// One row per kind: the single mapping of kinds to codes, sizes and names.
struct KindInfo {
  Kind kind;
  const char* name;  // as Tav files write it; null when files cannot name it
  uint16_t typeCode;
  int32_t numericKind;
  uint32_t size, align;
};
const KindInfo& InfoOf(Kind kind);
// The kind that Tav files name `name` (scalars, Cluster, AnalogWaveform,
// DigitalWaveform), ignoring case; false when there is none.
bool KindByName(std::string_view name, Kind* out);
bool IsNumeric(Kind kind);  // integers, floats, complex, Bool
bool IsTextual(Kind kind);  // String, Path

constexpr uint32_t kTypeDescMagic = 0x4B525444;  // "KRTD"

struct TypeDesc {
  KRTypeDescHeader header;  // must stay first: callers read it
  uint32_t magic = kTypeDescMagic;
  Kind kind = Kind::kI32;
  uint32_t size = 0, align = 1;
  uint32_t dims = 0;            // arrays
  uint32_t elementsOffset = 0;  // arrays: block offset of element 0
  // Cluster and pane fields (a pane has null at unused positions); an
  // array's single element type.
  std::vector<const TypeDesc*> elements;
  std::vector<uint32_t> offsets;
  std::vector<std::string> names;        // clusters: as the Tav file names the fields ("" unnamed)
  const TypeDesc* components = nullptr;  // waveforms and digital data
  const TypeDesc* parent = nullptr;
  uint32_t indexInParent = 0;
};

// The engine descriptor behind a public one; null for anything else.
const TypeDesc* FromPublic(KRTypeDesc desc);
inline KRTypeDesc ToPublic(const TypeDesc* desc) { return desc ? &desc->header : nullptr; }
// The cluster view of a cluster, waveform or digital data; else null.
const TypeDesc* ClusterView(const TypeDesc* desc);
// Structural equality: same kinds, dimensions and elements.
bool SameType(const TypeDesc& a, const TypeDesc& b);
// The source field of each field of cluster `target`, matched by name: one
// field of `source` of the same name and type each. Otherwise false, and
// `fault` says which target field has none.
bool FieldsByName(const TypeDesc& target, const TypeDesc& source, std::vector<size_t>* sources,
                  std::string* fault);
// Whether a value of this type owns handles or paths that must be disposed.
bool OwnsHandles(const TypeDesc& desc);

class TypeTable {
 public:
  TypeDesc* Scalar(Kind kind);
  TypeDesc* Array(TypeDesc* element, uint32_t dims);
  TypeDesc* Cluster(const std::vector<TypeDesc*>& fields, std::vector<std::string> names = {});
  TypeDesc* AnalogWaveform(Kind sample);
  TypeDesc* DigitalWaveform();
  // Terminal types by connector-pane position; null where unused.
  TypeDesc* Pane(const std::vector<TypeDesc*>& positions);

 private:
  TypeDesc* Make(Kind kind);
  TypeDesc* Aggregate(Kind kind, const std::vector<TypeDesc*>& fields);
  TypeDesc* Waveform(Kind kind, TypeDesc* samples);
  // A descriptor laid out as its components cluster.
  TypeDesc* WithComponents(Kind kind, TypeDesc* components);
  std::vector<std::unique_ptr<TypeDesc>> nodes_;
};

}  // namespace krengine
