// A row of a table of named numbers (trace tags, status codes): the name as
// code spells it and its number. A table is written once as a list macro that
// gives both the constants code uses and these rows, so a check that walks the
// rows sees exactly the names the code has.
#pragma once

#include <cstdint>

namespace hj::brx {

struct NamedId {
  const char* name;
  std::int64_t id;
};

}  // namespace hj::brx

// Expands a list macro's X(name, id) entries into constants and into rows.
#define HJ_NAMED_ID_CONSTANT(type, name, id) constexpr type name = id;
#define HJ_NAMED_ID_ROW(type, name, id) ::hj::brx::NamedId{#name, id},
