/*
 * Unpacks a zip archive into a staging directory beside the destination and moves the result over
 * only after the whole archive has been accepted. extract opens the archive, ExtractThroughStaging
 * prepares the staging directory, do_extract walks the entries, and Publish moves them. Failures
 * travel in the StatusChain, and the walk stops at the first one. The set of unpacked paths and
 * the running byte count are shared by the entries. OpenArchive has to run before do_extract,
 * since it sets both the handle and the file name that DirectoryEndsAfter opens again.
 */
#include "service_model/packages/unzipper.h"

#include <sys/stat.h>
#include <unzip.h>

#include <cstring>
#include <string_view>
#include <new>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/osdep/confined_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/service_model_status.h"
#include "service_model/packages/staging_directory.h"

namespace belmix {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
using hj::traceengine::FunctionTraceScope;
namespace osdep = hj::brx::osdep;

// Entry names must fit this buffer with their terminating NUL.
constexpr uLong kNameBufferBytes = 512;
// The host system code that the upper byte of an entry's "version made by" field carries for Unix.
constexpr uLong kMadeByUnix = 3;
// The fixed part of a central directory header, and its signature.
constexpr int64_t kDirectoryHeaderBytes = 46;
// The end record starts with 'P', 'K', 5, 6 instead, so four bytes tell the two apart.
constexpr unsigned char kDirectoryHeaderSignature[4] = {'P', 'K', 1, 2};

// Works in place and keeps the length; the template serves both the narrow and the wide string.
template <typename String>
void ReplaceBackslashes(String& path) {
  for (uint32_t i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
}

// For a Unix host the upper 16 bits of the external attributes are the file mode. Attributes of
// 0xA1FF0000 give 0xA1FF, whose type bits 0xA000 are S_IFLNK. The host is tested first because for
// other hosts those bits need not be a mode.
bool IsSymbolicLink(const unz_file_info& info) {
  return (info.version >> 8) == kMadeByUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Why the raw entry name may not be unpacked, or null when it may. The
// confined join refuses absolute names and ".." components afterwards.
const char* NameRefusal(const unz_file_info& info, const char* name) {
  // The length test goes first: a name that was cut to fit the buffer would otherwise be reported
  // as holding a NUL. The longest name accepted has 511 bytes.
  if (info.size_filename >= kNameBufferBytes) return "name too long";
  // The header gives the stored length while strlen stops at the first NUL, so a difference means
  // that the visible name is only part of the stored one.
  if (std::strlen(name) != info.size_filename) return "name holds a NUL character";
  if (std::strchr(name, ':') != nullptr) return "name holds a drive or stream colon";
  if (IsSymbolicLink(info)) return "symbolic link";
  return nullptr;
}

// minizip cannot open an archive without entries (its end record at offset 0
// reads as "not found"), so that one layout is recognised here: the end
// record alone, with no entries and its comment up to the end of the file.
bool IsEmptyZipArchive(const NString& path) {
  using namespace std::string_view_literals;
  // The signature and 16 zero bytes, 20 in all. The sv suffix keeps the zeros; a plain C string
  // would end at the first of them.
  constexpr std::string_view kEmptyEndRecord = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv;
  unsigned char record[22];
  osdep::BinaryFile file;
  try {
    file.Open(WString(path), osdep::BinaryFile::kReadOnly);
  } catch (const hj::brx::exception::Exception&) {
    return false;
  }
  if (file.Read(record, sizeof record) != static_cast<int>(sizeof record) ||
      std::memcmp(record, kEmptyEndRecord.data(), kEmptyEndRecord.size()) != 0)
    return false;
  // The comment length is stored low byte first: bytes 5 and 1 give 5 + 256 = 261, and the file
  // must then be 22 + 261 = 283 bytes long.
  const int64_t commentLength = record[20] | record[21] << 8;
  return file.Seek(0, SEEK_END) == static_cast<int64_t>(sizeof record) + commentLength;
}

// Gives "docs/" and "docs" one spelling, so that a directory and a file of the same name collide
// in the set of unpacked paths. A lone "/" is kept.
WString WithoutTrailingSlash(const WString& path) {
  uint32_t length = path.Length();
  while (length > 1 && path[length - 1] == L'/') --length;
  return path.Substr(0, length);
}

bool IsDirectoryEntry(const NString& name) {
  // Zip marks a directory by a trailing slash. An empty name is tested first, since it has no last
  // character to look at.
  return name.IsEmpty() || name[name.Length() - 1] == '/';
}

// The "In"/"Out" lines of an Unzipper operation.
struct UnzipperScope : FunctionTraceScope {
  explicit UnzipperScope(const char* function)
      : FunctionTraceScope(belmix::Logger(), kTagUnzipper, function) {}
};

}  // namespace

// Owns the minizip handle and closes it on destruction.
struct Unzipper::Archive {
  // Null before opening, and also for an empty archive, which OpenArchive accepts without a
  // handle.
  unzFile handle = nullptr;
  ~Archive() {
    if (handle != nullptr) unzClose(handle);
  }
};

Unzipper::Unzipper(const WString& archivePath, const WString& destinationDirectory,
                   StatusChain& status, const ExtractionLimits& limits)
    : destinationDirectory_(destinationDirectory),
      destinationDirectoryNarrow_(destinationDirectory),
      archivePath_(archivePath),
      archivePathNarrow_(archivePath),
      limits_(limits) {
  const UnzipperScope scope("Unzipper::Unzipper");
  HJ_TRACE(Logger(), kTagUnzipSteps, scope.Function(), "file='%s', destDir='%s'",
           archivePathNarrow_.c_str(), destinationDirectoryNarrow_.c_str());
  // On an earlier error archive_ stays null, which makes extract return without doing anything.
  if (status.IsError()) return;
  // The closing separator is relied on later: ExtractThroughStaging cuts exactly one character off
  // to find the parent, and StagingDirectory expects it too.
  osdep::AppendBackslash(destinationDirectory_);
  // Converted again so that the traces show the path with its separator.
  destinationDirectoryNarrow_ = NString(destinationDirectory_);
  // The nothrow form turns a failed allocation into a status instead of an exception from the
  // constructor.
  archive_.reset(new (std::nothrow) Archive);
  if (!archive_) status.SetError(kStatusModelOutOfMemory);
}

// Only traces; the archive is closed afterwards, when archive_ is destroyed.
Unzipper::~Unzipper() { const UnzipperScope scope("Unzipper::~Unzipper"); }

void Unzipper::fixDelimiters(WString& path) {
  const UnzipperScope scope("Unzipper::fixDelimiters");
  ReplaceBackslashes(path);
}

void Unzipper::fixDelimiters(NString& path) {
  const UnzipperScope scope("Unzipper::fixDelimiters");
  ReplaceBackslashes(path);
}

// Translates the exceptions of CreateDirectories into status codes, so callers need only look at
// the status. A directory that already exists is no failure and leaves the status unchanged.
void Unzipper::createDestinationDirectory(const WString& path, StatusChain& status) {
  const UnzipperScope scope("Unzipper::createDestinationDirectory");
  try {
    osdep::CreateDirectories(path);
  } catch (const hj::brx::exception::InvalidArgument&) {
    scope.Error("CreateDir %s: Exception InvalidArgument caught", NString(path).c_str());
    status.SetError(kStatusPackageFailure);
  } catch (const hj::brx::exception::ObjectAlreadyExists&) {
    HJ_TRACE(Logger(), kTagUnzipPackage, scope.Function(), "CreateDir %s: Directory already exists",
             NString(path).c_str());
  } catch (const hj::brx::exception::AccessDenied&) {
    scope.Error("CreateDir %s: Exception AccessDenied caught", NString(path).c_str());
    status.SetError(kStatusPackageFailure);
  } catch (...) {
    scope.Error("CreateDir %s: Exception is not explicitly handled", NString(path).c_str());
    status.SetError(kStatusUnexpectedException);
  }
}

bool Unzipper::OpenArchive() {
  const UnzipperScope scope("Unzipper::OpenArchive");
  if (archive_->handle != nullptr) unzClose(archive_->handle);  // extracting again starts afresh
  archive_->handle = nullptr;
  // The name as given is tried first, then with ".zip" added: "pkg" leads to "pkg" and then
  // "pkg.zip".
  const NString candidates[] = {archivePathNarrow_, archivePathNarrow_ + ".zip"};
  for (const NString& candidate : candidates) {
    archive_->handle = unzOpen(candidate.c_str());
    // An empty archive counts as opened although its handle is null; do_extract then has nothing
    // to do and the empty staging directory is still published.
    if (archive_->handle != nullptr || IsEmptyZipArchive(candidate)) {
      // Remembers which candidate matched, because DirectoryEndsAfter opens the file by this name.
      archivePathNarrow_ = candidate;
      return true;
    }
  }
  return false;
}

void Unzipper::extract(StatusChain& status) {
  const UnzipperScope scope("Unzipper::extract");
  if (status.IsError() || !archive_) return;
  HJ_TRACE(Logger(), kTagUnzipSteps, scope.Function(), "Unzip Starting");
  const bool opened = OpenArchive();
  HJ_TRACE(Logger(), kTagUnzipPackage, scope.Function(), "Unzip Starting of '%s' to '%s'",
           archivePathNarrow_.c_str(), destinationDirectoryNarrow_.c_str());
  if (opened) {
    ExtractThroughStaging(status);
  } else {
    scope.Error("Cannot open '%s' or '%s.zip'", archivePathNarrow_.c_str(),
                archivePathNarrow_.c_str());
    status.SetError(kStatusPackageFailure);
  }
  // A failure says so here too, so that the last line never reads as success.
  for (const uint32_t tag : {kTagUnzipSteps, kTagUnzipPackage}) {
    if (status.IsOk()) {
      HJ_TRACE(Logger(), tag, scope.Function(), "Unzip Complete");
    } else {
      HJ_TRACE(Logger(), tag, scope.Function(), "Unzip Failed with %d", status.code);
    }
  }
}

void Unzipper::ExtractThroughStaging(StatusChain& status) {
  const UnzipperScope scope("Unzipper::ExtractThroughStaging");
  try {
    // For "/srv/a/" the last character is dropped and the parent is "/srv". It must exist before
    // the staging directory can be created next to the destination.
    const WString parent =
        osdep::GetParentPath(destinationDirectory_.Substr(0, destinationDirectory_.Length() - 1));
    createDestinationDirectory(parent + L"/", status);
    // Declared ahead of the steps that can fail, so its destructor removes the unpublished entries
    // on the early return and on an exception alike.
    StagingDirectory staging(destinationDirectory_);
    try {
      if (status.IsOk()) staging.Create();
    } catch (const hj::brx::exception::Exception&) {
      status.SetError(kStatusPackageFailure);
    }
    if (status.IsError()) {
      scope.Error("Error creating the directory '%s', aborting",
                  destinationDirectoryNarrow_.c_str());
      return;
    }
    do_extract(staging.Path(), status);
    // Publishing is the last step and needs an error-free status; after a failed entry the
    // destination is left as it was.
    if (status.IsOk() && !staging.Publish()) {
      scope.Error("error moving the unpacked files into '%s'", destinationDirectoryNarrow_.c_str());
      status.SetError(kStatusPackageFailure);
    }
  } catch (const hj::brx::exception::Exception&) {
    scope.Error("Exception is not explicitly handled, aborting");
    status.SetError(kStatusUnexpectedException);
  } catch (const std::bad_alloc&) {
    scope.Error("Memory allocation failed, aborting");
    status.SetError(kStatusModelOutOfMemory);
  }
}

void Unzipper::do_extract(const WString& root, StatusChain& status) {
  const UnzipperScope scope("Unzipper::do_extract");
  if (status.IsError() || archive_->handle == nullptr) return;  // none: an empty archive
  unz_global_info global;
  const int result = unzGetGlobalInfo(archive_->handle, &global);
  if (result != UNZ_OK) {
    scope.Error("error %d with zipfile in unzGetGlobalInfo", result);
    status.SetError(kStatusPackageFailure);
    return;
  }
  // Compared before the conversion to 32 bits below, so that a larger count cannot be cut down to
  // one that passes.
  if (global.number_entry > limits_.maxEntries) {
    scope.Error("archive holds %lu entries, more than %u", global.number_entry, limits_.maxEntries);
    status.SetError(kStatusPackageFailure);
    return;
  }
  const auto count = static_cast<uint32_t>(global.number_entry);
  // Another extraction names the same paths again, which must not count as duplicates.
  unpackedPaths_.clear();
  for (uint32_t number = 1; number <= count && status.IsOk(); ++number) {
    // Opening the archive already selects the first entry, so only later ones need a step forward.
    const int moved = number > 1 ? unzGoToNextFile(archive_->handle) : UNZ_OK;
    if (moved != UNZ_OK) {
      scope.Error("error %d with zipfile in unzGoToNextFile", moved);
      status.SetError(kStatusPackageFailure);
      return;
    }
    do_extract_currentfile(root, number, count, status);
  }
  // Checked after the walk, while the last entry is still the current one; DirectoryEndsAfter
  // measures from it.
  if (status.IsOk() && !DirectoryEndsAfter(count)) {
    scope.Error("the central directory holds more entries than the end record's %u", count);
    status.SetError(kStatusPackageFailure);
  }
}

// minizip walks as many entries as the end record counts; one more directory
// header after them would be an entry that is silently left out.
bool Unzipper::DirectoryEndsAfter(uint32_t count) {
  // With a count of zero there is no current entry to measure from, so any first entry that can be
  // selected is one the count leaves out.
  if (count == 0) return unzGoToFirstFile(archive_->handle) != UNZ_OK;
  unz_file_info info;
  // The null buffers ask for the numbers only; the three lengths are needed below.
  if (unzGetCurrentFileInfo(archive_->handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  // A header is its fixed part followed by name, extra field and comment. At offset 1000 with a
  // name of 9 bytes and nothing else, the next record starts at 1000 + 46 + 9 = 1055.
  const int64_t next = static_cast<int64_t>(unzGetOffset64(archive_->handle)) +
                       kDirectoryHeaderBytes + info.size_filename + info.size_file_extra +
                       info.size_file_comment;
  unsigned char signature[sizeof kDirectoryHeaderSignature] = {};
  // A separate file object leaves minizip's own read position alone.
  osdep::BinaryFile file;
  file.Open(WString(archivePathNarrow_), osdep::BinaryFile::kReadOnly);
  // Fewer than four bytes there cannot hold another header, so the directory does end.
  if (file.Seek(next, SEEK_SET) != next ||
      file.Read(signature, sizeof signature) != static_cast<int>(sizeof signature))
    return true;
  return std::memcmp(signature, kDirectoryHeaderSignature, sizeof signature) != 0;
}

void Unzipper::do_extract_currentfile(const WString& root, uint32_t number, uint32_t count,
                                      StatusChain& status) {
  const UnzipperScope scope("Unzipper::do_extract_currentfile");
  if (status.IsError()) return;
  unz_file_info info;
  char name[kNameBufferBytes] = {};
  const int result =
      unzGetCurrentFileInfo(archive_->handle, &info, name, sizeof name, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) {
    scope.Error("error %d with zipfile in unzGetCurrentFileInfo", result);
    status.SetError(kStatusPackageFailure);
    return;
  }
  name[kNameBufferBytes - 1] = '\0';  // a name too long is refused just below
  const EntryLabel label{number, count, name};
  HJ_TRACE(Logger(), kTagUnzipSteps, scope.Function(), "Start (%d/%d)  %s",
           static_cast<int>(number), static_cast<int>(count), name);
  // Judges the name as stored, before the backslashes are changed and the path is joined.
  if (const char* refusal = NameRefusal(info, name)) {
    scope.Error("refused entry '%s': %s", name, refusal);
    status.SetError(kStatusPackageFailure);
    return;
  }
  NString entry(name);
  // Has to precede the join, so that "..\x" is seen as "../x" and its ".." component is
  // recognised.
  fixDelimiters(entry);
  const osdep::ConfinedJoin target = osdep::JoinConfined(root, WString(entry));
  if (target.IsRefused()) {
    scope.Error("refused entry '%s': %s", name, osdep::DescribeRefusal(target.refusal));
    status.SetError(kStatusPackageFailure);
  } else if (!unpackedPaths_.insert(WithoutTrailingSlash(target.path)).second) {
    // Files are looked up without regard to case, so either copy could be the one found.
    scope.Error("refused entry '%s': the archive names it twice", name);
    status.SetError(kStatusPackageFailure);
  } else if (IsDirectoryEntry(entry)) {
    ExtractDirectory(target.path, status);
  } else {
    ExtractFile(target.path, info.uncompressed_size, label, status);
  }
}

void Unzipper::ExtractDirectory(const WString& path, StatusChain& status) {
  const UnzipperScope scope("Unzipper::ExtractDirectory");
  try {
    // An earlier file entry may have created this directory as its parent; then nothing is left to
    // do.
    if (!osdep::IsDirectory(path)) {
      WString whole = path;
      // The separator marks the last component as a directory as well; ExtractFile passes its path
      // without one.
      osdep::AppendBackslash(whole);
      createDestinationDirectory(whole, status);
    }
  } catch (const osdep::OSException& caught) {
    scope.Error("error creating the directory '%s': %s", NString(path).c_str(), caught.what());
    status.SetError(kStatusPackageFailure);
  } catch (...) {
    scope.Error("createDestinationDirectory: Exception is not explicitly handled");
    status.SetError(kStatusUnexpectedException);
  }
}

void Unzipper::ExtractFile(const WString& path, uint64_t declaredSize, const EntryLabel& label,
                           StatusChain& status) {
  const UnzipperScope scope("Unzipper::ExtractFile");
  // Written as a subtraction because adding the declared size could wrap. With a limit of 100 and
  // 70 bytes unpacked, 31 is refused and 30 passes. The size is only what the archive declares, so
  // CopyEntry counts the real bytes too.
  if (declaredSize > limits_.maxTotalBytes - unpackedBytes_) {
    scope.Error("package unpacks to more than %llu bytes",
                static_cast<unsigned long long>(limits_.maxTotalBytes));
    status.SetError(kStatusPackageFailure);
    return;
  }
  const int opened = unzOpenCurrentFile(archive_->handle);
  if (opened != UNZ_OK) {
    scope.Error("error %d with zipfile in unzOpenCurrentFile", opened);
    status.SetError(kStatusPackageFailure);
    return;
  }
  // The path ends in the file's own name, so this call is for the directories above it.
  createDestinationDirectory(path, status);
  osdep::BinaryFile file;
  try {
    // If the directories could not be made the file stays closed, and the copy below is skipped.
    if (status.IsOk())
      file.Open(path, osdep::BinaryFile::kWriteOnly | osdep::BinaryFile::kTruncate |
                          osdep::BinaryFile::kCreate);
  } catch (const hj::brx::exception::Exception&) {
    scope.Error("error opening %s", NString(path).c_str());
    status.SetError(kStatusPackageFailure);
  }
  // Without an open file nothing was read, but the entry is open in minizip and still has to be
  // closed.
  const bool closeEntry = file.IsOpen() ? CopyEntry(file, status) : true;
  if (file.IsOpen()) {
    file.Close();
    HJ_TRACE(Logger(), kTagUnzipSteps, scope.Function(), "End   (%d/%d)  %s",
             static_cast<int>(label.number), static_cast<int>(label.count), label.name);
  }
  // The result matters: minizip reports a checksum mismatch of a fully read entry only here.
  const int closed = closeEntry ? unzCloseCurrentFile(archive_->handle) : UNZ_OK;
  if (closed != UNZ_OK) {
    scope.Error("error %d with zipfile in unzCloseCurrentFile", closed);
    status.SetError(kStatusPackageFailure);
  }
}

// Returns whether the caller should close the entry, not whether the copy succeeded; success is in
// the status. False means that copying was broken off with the entry partly read.
bool Unzipper::CopyEntry(osdep::BinaryFile& file, StatusChain& status) {
  const UnzipperScope scope("Unzipper::CopyEntry");
  for (;;) {
    // A positive result is a number of bytes, 0 is the end of the entry and a negative one an
    // error code.
    const int read = unzReadCurrentFile(archive_->handle, copyBuffer_.data(),
                                        static_cast<unsigned>(copyBuffer_.size()));
    if (read < 0) {
      scope.Error("error %d with zipfile in unzReadCurrentFile", read);
      status.SetError(kStatusPackageFailure);
      return true;
    }
    if (read == 0) return true;
    // Counted before writing, so the block that crosses the limit never reaches the disk. The
    // total runs on over all entries of the archive.
    unpackedBytes_ += static_cast<uint64_t>(read);
    if (unpackedBytes_ > limits_.maxTotalBytes) {
      scope.Error("package unpacks to more than %llu bytes",
                  static_cast<unsigned long long>(limits_.maxTotalBytes));
      status.SetError(kStatusPackageFailure);
      return false;
    }
    // A short write is treated as a failure and not retried.
    if (file.Write(copyBuffer_.data(), read) != read) {
      scope.Error("error in writing extracted file");
      status.SetError(kStatusPackageFailure);
      return false;
    }
  }
}

}  // namespace belmix
