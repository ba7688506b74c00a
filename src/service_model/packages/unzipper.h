// Unpacks one ".krws" package (a zip archive) into a directory with minizip.
// Entries are written into a fresh directory beside the destination and moved
// into place only when every entry succeeded, so a failed package leaves
// nothing behind. Entry names are confined to the destination; links, names
// given twice (without regard to case), an end record that miscounts the
// entries, and packages past the size or entry limits are refused. One
// thread; one use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace hj::brx::osdep {
class BinaryFile;
}

namespace belmix {

// Bounds on what one package may unpack to.
struct ExtractionLimits {
  uint64_t maxTotalBytes = uint64_t{1} << 30;  // unpacked bytes of all entries
  uint32_t maxEntries = 10000;
};

class Unzipper {
 public:
  // Keeps both paths; with a clean status appends '/' to the destination
  // (which must not be empty: InvalidArgument is thrown) and allocates the
  // archive holder (-67500 when memory is short).
  Unzipper(const hj::brx::WString& archivePath, const hj::brx::WString& destinationDirectory,
           hj::brx::StatusChain& status, const ExtractionLimits& limits = ExtractionLimits());
  ~Unzipper();
  Unzipper(const Unzipper&) = delete;
  Unzipper& operator=(const Unzipper&) = delete;

  // Opens the archive (or the same path with ".zip"), unpacks every entry and
  // moves the result into the destination. Archive, file and name failures
  // set -1, unexpected exceptions -67506.
  void extract(hj::brx::StatusChain& status);

  // Turns '\' into '/', the separator of this platform, in place.
  static void fixDelimiters(hj::brx::WString& path);
  static void fixDelimiters(hj::brx::NString& path);

  // Every missing directory of the path (of its part up to the last '/').
  static void createDestinationDirectory(const hj::brx::WString& path,
                                         hj::brx::StatusChain& status);

  // The archive path as finally opened (".zip" appended when that opened).
  const hj::brx::NString& ArchivePathNarrow() const { return archivePathNarrow_; }

 private:
  struct Archive;
  // The entry being unpacked, as its trace lines name it.
  struct EntryLabel {
    uint32_t number;
    uint32_t count;
    const char* name;
  };

  bool OpenArchive();
  // False when the central directory holds an entry past the count of the end record.
  bool DirectoryEndsAfter(uint32_t count);
  void ExtractThroughStaging(hj::brx::StatusChain& status);
  void do_extract(const hj::brx::WString& root, hj::brx::StatusChain& status);
  void do_extract_currentfile(const hj::brx::WString& root, uint32_t number, uint32_t count,
                              hj::brx::StatusChain& status);
  void ExtractDirectory(const hj::brx::WString& path, hj::brx::StatusChain& status);
  void ExtractFile(const hj::brx::WString& path, uint64_t declaredSize, const EntryLabel& label,
                   hj::brx::StatusChain& status);
  // Copies the open entry into the file; false when the entry must stay open
  // (a failed write or the size limit).
  bool CopyEntry(hj::brx::osdep::BinaryFile& file, hj::brx::StatusChain& status);

  hj::brx::WString destinationDirectory_;
  hj::brx::NString destinationDirectoryNarrow_;
  hj::brx::WString archivePath_;
  hj::brx::NString archivePathNarrow_;
  std::unique_ptr<Archive> archive_;
  std::array<char, 8192> copyBuffer_;
  ExtractionLimits limits_;
  uint64_t unpackedBytes_ = 0;
  std::set<hj::brx::WString> unpackedPaths_;  // ordered without regard to case
};

}  // namespace belmix
