// Reads a table of named numbers (hj::brx::NamedId rows) for the tests that
// check no two names share a number unless the table means them to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hj/brx/named_id.h"

namespace test_support {

// Every number that more than one row carries, with those rows' names in
// table order.
template <std::size_t N>
std::map<std::int64_t, std::vector<std::string>> SharedIds(const hj::brx::NamedId (&rows)[N]) {
  std::map<std::int64_t, std::vector<std::string>> byId;
  for (const auto& row : rows) byId[row.id].push_back(row.name);
  for (auto it = byId.begin(); it != byId.end();) {
    it = it->second.size() > 1 ? std::next(it) : byId.erase(it);
  }
  return byId;
}

}  // namespace test_support
