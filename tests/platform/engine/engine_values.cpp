/*
 * Moves TestValue trees in and out of engine memory through the function table. Write and Read
 * first try a type code as a plain number, then handle strings, paths, timestamps and arrays by
 * code, and take whatever is left as a cluster whose fields they visit by recursion. Element and
 * Field hide which way of finding an address the table's version offers, so the recursion is the
 * same for old and new tables. Read also needs a sample value, because it does not ask the engine
 * for dimension or field counts.
 */
#include "platform/engine/engine_values.h"

#include <cstring>
#include <sstream>

namespace {

// Masks to the low byte, so bits set above it do not disturb the comparison with the KR_TYPE_
// codes.
uint16_t CodeOf(KRTypeDesc desc) { return desc->typeCode & 0xFF; }

// Converts first and then copies bytes, so the target need not be aligned for T. The value must
// fit T: C++ leaves an out-of-range conversion from floating point to an integer undefined.
template <typename T>
void Put(void* data, long double value) {
  const T typed = static_cast<T>(value);
  std::memcpy(data, &typed, sizeof typed);
}

// Widening to long double keeps 64-bit integers exact only where that type has at least 64 bits of
// precision, as on x86 Linux; a double would turn 9007199254740993 into 9007199254740992.
template <typename T>
long double Get(const void* data) {
  T typed;
  std::memcpy(&typed, data, sizeof typed);
  return static_cast<long double>(typed);
}

// False means the code is not a plain number and data is untouched; Write relies on that to go on
// to the other kinds.
bool WriteNumber(uint16_t code, void* data, long double value) {
  switch (code) {
    case KR_TYPE_I8: Put<int8_t>(data, value); return true;
    case KR_TYPE_I16: Put<int16_t>(data, value); return true;
    case KR_TYPE_I32: Put<int32_t>(data, value); return true;
    case KR_TYPE_I64: Put<int64_t>(data, value); return true;
    case KR_TYPE_U8:
    case KR_TYPE_BOOL: Put<uint8_t>(data, value); return true;
    case KR_TYPE_U16: Put<uint16_t>(data, value); return true;
    case KR_TYPE_U32: Put<uint32_t>(data, value); return true;
    case KR_TYPE_U64: Put<uint64_t>(data, value); return true;
    case KR_TYPE_SGL: Put<float>(data, value); return true;
    case KR_TYPE_DBL: Put<double>(data, value); return true;
    case KR_TYPE_EXT: Put<long double>(data, value); return true;
    default: return false;
  }
}

// Must list the same codes as WriteNumber. A code missing in one of them would be treated as a
// number one way and as a cluster the other way.
bool ReadNumber(uint16_t code, const void* data, long double* value) {
  switch (code) {
    case KR_TYPE_I8: *value = Get<int8_t>(data); return true;
    case KR_TYPE_I16: *value = Get<int16_t>(data); return true;
    case KR_TYPE_I32: *value = Get<int32_t>(data); return true;
    case KR_TYPE_I64: *value = Get<int64_t>(data); return true;
    case KR_TYPE_U8:
    case KR_TYPE_BOOL: *value = Get<uint8_t>(data); return true;
    case KR_TYPE_U16: *value = Get<uint16_t>(data); return true;
    case KR_TYPE_U32: *value = Get<uint32_t>(data); return true;
    case KR_TYPE_U64: *value = Get<uint64_t>(data); return true;
    case KR_TYPE_SGL: *value = Get<float>(data); return true;
    case KR_TYPE_DBL: *value = Get<double>(data); return true;
    case KR_TYPE_EXT: *value = Get<long double>(data); return true;
    default: return false;
  }
}

// A null handle reads as empty text. The length comes from the block's count, so zero bytes inside
// the text survive.
std::string TextOf(KRHandle handle) {
  if (!handle) return {};
  const auto* block = static_cast<const KRStringBlock*>(*handle);
  return std::string(KRStringBytes(block), static_cast<size_t>(block->count));
}

// Copies the handle out of its slot; the slot keeps it, so callers must not free the result.
KRHandle HandleAt(const void* data) {
  KRHandle handle;
  std::memcpy(&handle, data, sizeof handle);
  return handle;
}

}  // namespace

// Compares every member whatever the kind is, which works because the builder functions leave
// unused members at their defaults. Numbers must match exactly, without tolerance.
bool TestValue::operator==(const TestValue& other) const {
  return kind == other.kind && number == other.number && text == other.text &&
         time.seconds == other.time.seconds && time.fraction == other.time.fraction &&
         shape == other.shape && items == other.items;
}

TestValue Num(long double number) {
  TestValue value;
  value.number = number;
  return value;
}

TestValue Text(const std::string& text) {
  TestValue value;
  value.kind = TestValue::Kind::kText;
  value.text = text;
  return value;
}

// The arguments come seconds first, but KRTimestamp is filled fraction first.
TestValue Time(int64_t seconds, uint64_t fraction) {
  TestValue value;
  value.kind = TestValue::Kind::kTime;
  value.time = {fraction, seconds};
  return value;
}

// The product of the sizes should equal the number of items, {3, 2} needing six; nothing here
// checks it.
TestValue Array(std::vector<int32_t> shape, std::vector<TestValue> items) {
  TestValue value;
  value.kind = TestValue::Kind::kArray;
  value.shape = std::move(shape);
  value.items = std::move(items);
  return value;
}

TestValue Cluster(std::vector<TestValue> items) {
  TestValue value;
  value.kind = TestValue::Kind::kCluster;
  value.items = std::move(items);
  return value;
}

// Array({2}, {Num(1), Num(2)}) gives "[2 1, 2, ]": sizes first, then items. Numbers print as
// doubles with the stream's six digits, so two unequal values can look alike in a message.
std::string Describe(const TestValue& value) {
  std::ostringstream out;
  switch (value.kind) {
    case TestValue::Kind::kNumber: out << static_cast<double>(value.number); break;
    case TestValue::Kind::kText: out << '"' << value.text << '"'; break;
    case TestValue::Kind::kTime:
      out << '@' << value.time.seconds << '+' << value.time.fraction;
      break;
    case TestValue::Kind::kArray:
    case TestValue::Kind::kCluster:
      out << (value.kind == TestValue::Kind::kArray ? "[" : "{");
      for (int32_t size : value.shape) out << size << ' ';
      for (const TestValue& item : value.items) out << Describe(item) << ", ";
      out << (value.kind == TestValue::Kind::kArray ? "]" : "}");
      break;
  }
  return out.str();
}

void PrintTo(const TestValue& value, std::ostream* out) { *out << Describe(value); }

// On an old table the cost grows with the index: element 2 takes one first call and two next
// calls. elementDesc must not be null there, since it is assigned even when the address is null.
void* EngineValues::Element(KRTypeDesc array, void* block, int64_t index,
                            KRTypeDesc* elementDesc) const {
  if (KRCIntTableVersion(table_) >= KR_TABLE_GEN_ELEMENTS) {
    return table_->arrayElementPtr(array, block, index, elementDesc);
  }
  KRTypeDesc work = array;
  int64_t size = 0;
  // Turns work from the array's descriptor into the element's and sets the step size; both stay
  // the same for the whole walk because elements share one type.
  void* address = table_->arrayFirstElement(&work, block, &size);
  for (int64_t i = 0; i < index && address; ++i) {
    address = table_->arrayNextElement(work, address, size);
  }
  *elementDesc = work;
  return address;
}

void* EngineValues::Field(KRTypeDesc cluster, void* data, int64_t index,
                          KRTypeDesc* fieldDesc) const {
  if (KRCIntTableVersion(table_) >= KR_TABLE_GEN_ELEMENTS) {
    return table_->arrayElementPtr2(cluster, data, index, fieldDesc);
  }
  // The first field starts at the cluster's own address, so data itself begins the walk. Each
  // later step updates work as well, since neighbouring fields may differ in type.
  KRTypeDesc work = table_->clusterFirstElementType(cluster);
  void* address = work ? data : nullptr;
  for (int64_t i = 0; i < index && address; ++i) {
    address = table_->clusterNextElement(&work, address);
  }
  *fieldDesc = work;
  return address;
}

// A plain cluster is returned unchanged, because the table's own entry answers null for one.
KRTypeDesc EngineValues::Components(KRTypeDesc desc) const {
  // Old tables have no components entry; their element walks take the
  // waveform itself.
  if (CodeOf(desc) == KR_TYPE_CLUSTER || !table_->waveformComponentsType) return desc;
  return table_->waveformComponentsType(desc);
}

int32_t EngineValues::NumericKind(KRTypeDesc desc) const {
  return table_->getNumericTypeCode ? table_->getNumericTypeCode(desc) : -1;
}

void EngineValues::Write(KRTypeDesc desc, void* data, const TestValue& value) const {
  const uint16_t code = CodeOf(desc);
  if (WriteNumber(code, data, value.number)) return;
  switch (code) {
    case KR_TYPE_STRING:
      // Passes the slot's address, not the handle in it, so the call can change which handle the
      // slot holds.
      table_->stringToHandle(static_cast<KRHandle*>(data), static_cast<int32_t>(value.text.size()),
                             value.text.data());
      return;
    case KR_TYPE_PATH:
      table_->stringToHandleOld(value.text.data(), static_cast<int32_t>(value.text.size()),
                                static_cast<KRPath*>(data));
      return;
    case KR_TYPE_TIMESTAMP: std::memcpy(data, &value.time, sizeof value.time); return;
    case KR_TYPE_ARRAY:
      // The array must already be allocated for its items, as the handle is dereferenced for each
      // one. With no items the loop never touches it, so a null handle is fine then.
      for (size_t i = 0; i < value.items.size(); ++i) {
        KRTypeDesc elementDesc = nullptr;
        void* element = Element(desc, *HandleAt(data), static_cast<int64_t>(i), &elementDesc);
        if (element) Write(elementDesc, element, value.items[i]);
      }
      return;
    // Clusters, waveforms and digital data all land here; Components turns the latter two into a
    // descriptor with fields to walk.
    default: {
      const KRTypeDesc cluster = Components(desc);
      for (size_t i = 0; i < value.items.size(); ++i) {
        KRTypeDesc fieldDesc = nullptr;
        void* field = Field(cluster, data, static_cast<int64_t>(i), &fieldDesc);
        if (field) Write(fieldDesc, field, value.items[i]);
      }
    }
  }
}

TestValue EngineValues::Read(KRTypeDesc desc, const void* data, const TestValue& shape) const {
  const uint16_t code = CodeOf(desc);
  long double number = 0;
  if (ReadNumber(code, data, &number)) return Num(number);
  switch (code) {
    case KR_TYPE_STRING: return Text(TextOf(HandleAt(data)));
    case KR_TYPE_PATH: {
      // The table fills in a temporary handle that belongs to this code. Its text is copied before
      // the free, and without the free the tests' live handle count would not return to zero.
      KRHandle text = nullptr;
      table_->pathToStringHandle(reinterpret_cast<KRPath>(HandleAt(data)), &text);
      const TestValue value = Text(TextOf(text));
      table_->freeHandle(text);
      return value;
    }
    case KR_TYPE_TIMESTAMP: {
      KRTimestamp time;
      std::memcpy(&time, data, sizeof time);
      return Time(time.seconds, time.fraction);
    }
    case KR_TYPE_ARRAY: {
      // Sizes start at zero, so a null handle reads as an empty array with the expected number of
      // dimensions, such as {0, 0}.
      TestValue value = Array(std::vector<int32_t>(shape.shape.size(), 0), {});
      const KRHandle handle = HandleAt(data);
      if (!handle) return value;
      // The block begins with one int32 size per dimension. For a 2-D array of 3 by 2, eight bytes
      // are copied and count becomes 6; one zero size makes it 0.
      std::memcpy(value.shape.data(), *handle, value.shape.size() * sizeof(int32_t));
      int64_t count = 1;
      for (int32_t size : value.shape) count *= size;
      // Elements share one type, so the first sample item describes them all.
      const TestValue& itemShape = shape.items.empty() ? shape : shape.items[0];
      for (int64_t i = 0; i < count; ++i) {
        KRTypeDesc elementDesc = nullptr;
        void* element = Element(desc, *handle, i, &elementDesc);
        // Ends with fewer items than the sizes promise, which the comparison then reports as a
        // difference.
        if (!element) break;
        value.items.push_back(Read(elementDesc, element, itemShape));
      }
      return value;
    }
    default: {
      TestValue value = Cluster({});
      const KRTypeDesc cluster = Components(desc);
      // The sample decides how many fields are read; further fields in the engine's cluster are
      // not visited.
      for (size_t i = 0; i < shape.items.size(); ++i) {
        KRTypeDesc fieldDesc = nullptr;
        // Field takes a mutable pointer because Write uses it too; nothing is modified on this
        // path.
        void* field = Field(cluster, const_cast<void*>(data), static_cast<int64_t>(i), &fieldDesc);
        if (!field) break;
        value.items.push_back(Read(fieldDesc, field, shape.items[i]));
      }
      return value;
    }
  }
}
