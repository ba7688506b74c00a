// Builds zip archives for tests with minizip's own writer, so that entry
// names and attributes can be anything, hostile ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belmix::test {

struct ZipEntry {
  static constexpr uint64_t kActualSize = ~uint64_t{0};

  std::string name;
  std::string data;
  bool symbolicLink = false;  // Unix link attributes; data is the link's target
  // Another value is written as the entry's unpacked size, a lie the
  // extractor must not trust.
  uint64_t declaredSize = kActualSize;
};

// False when minizip refused to write the archive.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace belmix::test
