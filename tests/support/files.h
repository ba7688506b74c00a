// Whole files read and written in one call, for tests that lay out inputs and
// read back what the code under test wrote. No dependency beyond the standard
// library, so tests of the stand-ins under platform/ use it too.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hj::support {

// Every byte of the file; empty when it is missing or unreadable.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file with bytes, making its parent directories first.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace hj::support
