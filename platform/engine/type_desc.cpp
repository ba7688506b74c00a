/*
 * Maps kinds to codes, sizes and names through one table and computes value layouts from it. A
 * TypeTable builds descriptors bottom-up: element types are made first, then an array, cluster or
 * pane links them and records itself as their parent. Waveforms and digital data take their layout
 * from a components cluster, which ClusterView returns so they can be walked like any cluster. The
 * free functions look up, compare and match, and change no descriptor.
 */
#include "type_desc.h"

#include <algorithm>
#include <cctype>
#include <complex>

namespace krengine {
namespace {

// Sizes are those of the inline slot: strings, paths and arrays take 8 bytes however long their
// content. Size 0 with alignment 1 is a placeholder that Aggregate or WithComponents overwrites.
constexpr KindInfo kKinds[] = {
    {Kind::kI8, "I8", KR_TYPE_I8, KR_KIND_I8, 1, 1},
    {Kind::kI16, "I16", KR_TYPE_I16, KR_KIND_I16, 2, 2},
    {Kind::kI32, "I32", KR_TYPE_I32, KR_KIND_I32, 4, 4},
    {Kind::kI64, "I64", KR_TYPE_I64, KR_KIND_I64, 8, 8},
    {Kind::kU8, "U8", KR_TYPE_U8, KR_KIND_U8, 1, 1},
    {Kind::kU16, "U16", KR_TYPE_U16, KR_KIND_U16, 2, 2},
    {Kind::kU32, "U32", KR_TYPE_U32, KR_KIND_U32, 4, 4},
    {Kind::kU64, "U64", KR_TYPE_U64, KR_KIND_U64, 8, 8},
    {Kind::kSgl, "SGL", KR_TYPE_SGL, KR_KIND_SGL, 4, 4},
    {Kind::kDbl, "DBL", KR_TYPE_DBL, KR_KIND_DBL, 8, 8},
    {Kind::kExt, "EXT", KR_TYPE_EXT, KR_KIND_EXT, sizeof(long double), alignof(long double)},
    {Kind::kCsg, "CSG", KR_TYPE_CSG, KR_KIND_CSG, sizeof(std::complex<float>),
     alignof(std::complex<float>)},
    {Kind::kCdb, "CDB", KR_TYPE_CDB, KR_KIND_CDB, sizeof(std::complex<double>),
     alignof(std::complex<double>)},
    {Kind::kCxt, "CXT", KR_TYPE_CXT, KR_KIND_CXT, sizeof(std::complex<long double>),
     alignof(std::complex<long double>)},
    {Kind::kBool, "Bool", KR_TYPE_BOOL, KR_KIND_BOOL, 1, 1},
    {Kind::kString, "String", KR_TYPE_STRING, KR_KIND_NOT_NUMERIC, 8, 8},
    {Kind::kPath, "Path", KR_TYPE_PATH, KR_KIND_NOT_NUMERIC, 8, 8},
    {Kind::kTimestamp, "Timestamp", KR_TYPE_TIMESTAMP, KR_KIND_NOT_NUMERIC, 16, 8},
    {Kind::kArray, nullptr, KR_TYPE_ARRAY, KR_KIND_NOT_NUMERIC, 8, 8},
    {Kind::kCluster, "Cluster", KR_TYPE_CLUSTER, KR_KIND_NOT_NUMERIC, 0, 1},
    {Kind::kAnalogWaveform, "AnalogWaveform", KR_TYPE_ANALOG_WAVEFORM, KR_KIND_NOT_NUMERIC, 0, 1},
    {Kind::kDigitalWaveform, "DigitalWaveform", KR_TYPE_DIGITAL_WAVEFORM, KR_KIND_NOT_NUMERIC, 0,
     1},
    {Kind::kDigitalData, nullptr, KR_TYPE_DIGITAL_DATA, KR_KIND_NOT_NUMERIC, 0, 1},
    {Kind::kPane, nullptr, KR_TYPE_CONNECTOR_PANE, KR_KIND_NOT_NUMERIC, 0, 1},
};

// Evaluated at compile time, because InfoOf indexes by enum value and a misplaced row would give a
// kind the size and code of another.
constexpr bool KindsInOrder() {
  for (size_t i = 0; i < sizeof(kKinds) / sizeof(kKinds[0]); ++i) {
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(KindsInOrder(), "kKinds is indexed by Kind");

// The next multiple of align, which must not be 0: for 5 and 4 it is 8 / 4 * 4 = 8, and 8 itself
// stays 8.
uint32_t RoundUp(uint32_t value, uint32_t align) { return (value + align - 1) / align * align; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, so each char passes through
           // unsigned char first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const KindInfo& InfoOf(Kind kind) { return kKinds[static_cast<size_t>(kind)]; }

bool KindByName(std::string_view name, Kind* out) {
  for (const KindInfo& info : kKinds) {
    // Rows with a null name are skipped, so no text can yield an array, digital data or pane kind.
    if (info.name && EqualNoCase(name, info.name)) {
      *out = info.kind;
      return true;
    }
  }
  return false;
}

// Depends on the enum order: a kind inserted before kBool would count as numeric.
bool IsNumeric(Kind kind) { return kind <= Kind::kBool; }
bool IsTextual(Kind kind) { return kind == Kind::kString || kind == Kind::kPath; }

const TypeDesc* FromPublic(KRTypeDesc desc) {
  if (!desc) return nullptr;
  // The cast relies on header being the first member, so both pointers hold the same address.
  const TypeDesc* engineDesc = reinterpret_cast<const TypeDesc*>(desc);
  return engineDesc->magic == kTypeDescMagic ? engineDesc : nullptr;
}

const TypeDesc* ClusterView(const TypeDesc* desc) {
  if (!desc) return nullptr;
  if (desc->kind == Kind::kCluster) return desc;
  return desc->components;
}

// Field names and parents are not compared, so clusters that differ only in their names are the
// same type and copy by position.
bool SameType(const TypeDesc& a, const TypeDesc& b) {
  if (a.kind != b.kind || a.dims != b.dims || a.elements.size() != b.elements.size()) return false;
  if ((a.components == nullptr) != (b.components == nullptr)) return false;
  if (a.components && !SameType(*a.components, *b.components)) return false;
  for (size_t i = 0; i < a.elements.size(); ++i) {
    const TypeDesc* x = a.elements[i];
    const TypeDesc* y = b.elements[i];
    // Unused pane positions are null and match only when they are null on both sides.
    if ((x == nullptr) != (y == nullptr) || (x && !SameType(*x, *y))) return false;
  }
  return true;
}

bool FieldsByName(const TypeDesc& target, const TypeDesc& source, std::vector<size_t>* sources,
                  std::string* fault) {
  sources->clear();
  for (size_t i = 0; i < target.names.size(); ++i) {
    const std::string& name = target.names[i];
    if (name.empty()) {
      *fault = "field " + std::to_string(i + 1) + " has no name";
      return false;
    }
    const auto found = std::find(source.names.begin(), source.names.end(), name);
    if (found == source.names.end()) {
      *fault = "the source has no field '" + name + "'";
      return false;
    }
    // A second field of that name would make the choice ambiguous, so the match fails instead of
    // taking the first.
    if (std::find(found + 1, source.names.end(), name) != source.names.end()) {
      *fault = "the source has two fields '" + name + "'";
      return false;
    }
    // With target names {b, a} and source names {a, b, c}, sources becomes {1, 0}; the extra field
    // c is ignored.
    const size_t at = static_cast<size_t>(found - source.names.begin());
    if (!SameType(*target.elements[i], *source.elements[at])) {
      *fault = "field '" + name + "' has another type in the source";
      return false;
    }
    sources->push_back(at);
  }
  return true;
}

// An array counts even when its elements are plain numbers, since its block is itself held by a
// handle.
bool OwnsHandles(const TypeDesc& desc) {
  if (IsTextual(desc.kind) || desc.kind == Kind::kArray) return true;
  if (desc.components) return OwnsHandles(*desc.components);
  return std::any_of(desc.elements.begin(), desc.elements.end(),
                     [](const TypeDesc* e) { return e && OwnsHandles(*e); });
}

TypeDesc* TypeTable::Make(Kind kind) {
  // Each node is allocated separately, so pointers already handed out stay valid when nodes_
  // grows.
  nodes_.push_back(std::make_unique<TypeDesc>());
  TypeDesc* desc = nodes_.back().get();
  const KindInfo& info = InfoOf(kind);
  desc->kind = kind;
  desc->size = info.size;
  desc->align = info.align;
  desc->header.typeCode = info.typeCode;
  // flatSize has 16 bits, so larger sizes are capped at 65535 instead of wrapping; desc->size
  // keeps the full value.
  desc->header.flatSize = static_cast<uint16_t>(std::min<uint32_t>(info.size, 0xFFFF));
  return desc;
}

TypeDesc* TypeTable::Scalar(Kind kind) { return Make(kind); }

TypeDesc* TypeTable::Array(TypeDesc* element, uint32_t dims) {
  TypeDesc* desc = Make(Kind::kArray);
  desc->dims = dims;
  desc->elementsOffset = static_cast<uint32_t>(KRArrayElementsOffset(dims, element->align));
  desc->elements.push_back(element);
  // An element descriptor has a single parent link, so using it in a second place would overwrite
  // the first.
  element->parent = desc;
  return desc;
}

// Places fields in order, each at the next offset its alignment allows. For I8, DBL, I16 the
// offsets are 0, 8 and 16; the end at 18 is rounded up to 8, giving size 24.
TypeDesc* TypeTable::Aggregate(Kind kind, const std::vector<TypeDesc*>& fields) {
  TypeDesc* desc = Make(kind);
  uint32_t offset = 0;
  uint32_t align = 1;
  for (uint32_t i = 0; i < fields.size(); ++i) {
    TypeDesc* field = fields[i];
    desc->elements.push_back(field);
    desc->offsets.push_back(0);
    // An unused position keeps its null element and offset 0, so indices still equal positions.
    if (!field) continue;
    offset = RoundUp(offset, field->align);
    desc->offsets[i] = offset;
    offset += field->size;
    align = std::max(align, field->align);
    field->parent = desc;
    field->indexInParent = i;
  }
  desc->align = align;
  // Padding at the end keeps array elements of this type aligned, as they lie exactly size bytes
  // apart.
  desc->size = RoundUp(offset, align);
  desc->header.flatSize = static_cast<uint16_t>(std::min<uint32_t>(desc->size, 0xFFFF));
  return desc;
}

TypeDesc* TypeTable::Cluster(const std::vector<TypeDesc*>& fields, std::vector<std::string> names) {
  TypeDesc* desc = Aggregate(Kind::kCluster, fields);
  // Keeps names parallel to elements; missing names become empty, which means unnamed.
  names.resize(fields.size());
  desc->names = std::move(names);
  return desc;
}

TypeDesc* TypeTable::Pane(const std::vector<TypeDesc*>& positions) {
  return Aggregate(Kind::kPane, positions);
}

// The result's own elements and offsets stay empty, so a walk over the fields has to go through
// components.
TypeDesc* TypeTable::WithComponents(Kind kind, TypeDesc* components) {
  TypeDesc* desc = Make(kind);
  desc->components = components;
  desc->size = components->size;
  desc->align = components->align;
  desc->header.flatSize = components->header.flatSize;
  return desc;
}

// With an array as samples, the fields lie at 0, 16, 24 and 32, and the 16-byte error cluster ends
// the value at 48.
TypeDesc* TypeTable::Waveform(Kind kind, TypeDesc* samples) {
  TypeDesc* error = Cluster({Scalar(Kind::kBool), Scalar(Kind::kI32), Scalar(Kind::kString)});
  return WithComponents(kind,
                        Cluster({Scalar(Kind::kTimestamp), Scalar(Kind::kDbl), samples, error}));
}

TypeDesc* TypeTable::AnalogWaveform(Kind sample) {
  return Waveform(Kind::kAnalogWaveform, Array(Scalar(sample), 1));
}

TypeDesc* TypeTable::DigitalWaveform() {
  // Two array handles take 16 bytes here, so the error cluster moves to offset 40 and the whole
  // value takes 56.
  TypeDesc* data = WithComponents(
      Kind::kDigitalData, Cluster({Array(Scalar(Kind::kU32), 1), Array(Scalar(Kind::kU8), 2)}));
  return Waveform(Kind::kDigitalWaveform, data);
}

}  // namespace krengine
