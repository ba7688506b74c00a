// Test-side reading and writing of engine values through the C-interface
// table only, the way the runtime's bridge and request API reach them:
// numbers by engine type code, strings and paths through handles, arrays
// and clusters through the element entries of the table's version (the old
// first/next walks below version 19). A TestValue describes a value tree.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/kr_cint_table.h"

struct TestValue {
  enum class Kind { kNumber, kText, kTime, kArray, kCluster };
  Kind kind = Kind::kNumber;
  long double number = 0;
  std::string text;
  KRTimestamp time{};
  std::vector<int32_t> shape;    // arrays: sizes, outermost first
  std::vector<TestValue> items;  // arrays: row-major elements; clusters: fields

  bool operator==(const TestValue& other) const;
};

TestValue Num(long double number);
TestValue Text(const std::string& text);
TestValue Time(int64_t seconds, uint64_t fraction);
TestValue Array(std::vector<int32_t> shape, std::vector<TestValue> items);
TestValue Cluster(std::vector<TestValue> items);
std::string Describe(const TestValue& value);
void PrintTo(const TestValue& value, std::ostream* out);  // for test failure messages

class EngineValues {
 public:
  explicit EngineValues(const KRCIntTable* table) : table_(table) {}

  // Writes into an existing value: arrays keep the shape they have.
  void Write(KRTypeDesc desc, void* data, const TestValue& value) const;
  // `shape` gives what the engine's layout cannot: the number of dimensions.
  TestValue Read(KRTypeDesc desc, const void* data, const TestValue& shape) const;

  void* Element(KRTypeDesc array, void* block, int64_t index, KRTypeDesc* elementDesc) const;
  void* Field(KRTypeDesc cluster, void* data, int64_t index, KRTypeDesc* fieldDesc) const;
  // The cluster of a waveform's or digital data's components.
  KRTypeDesc Components(KRTypeDesc desc) const;
  int32_t NumericKind(KRTypeDesc desc) const;

 private:
  const KRCIntTable* table_;
};
