#include "service_model/unzipper.h"

#include <sys/stat.h>
#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <new>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/osdep/confined_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "service_model/service_model_status.h"
#include "service_model/staging_directory.h"

namespace belmix {
namespace {

using hj::brx::NString;
using hj::brx::StatusChain;
using hj::brx::WString;
namespace osdep = hj::brx::osdep;

// Entry names must fit this buffer with their terminating NUL.
constexpr uLong kNameBufferBytes = 512;
constexpr uLong kMadeByUnix = 3;

template <typename String>
void ReplaceBackslashes(String& path) {
  for (uint32_t i = 0; i < path.Length(); ++i) {
    if (path[i] == '\\') path[i] = '/';
  }
}

bool IsSymbolicLink(const unz_file_info& info) {
  return (info.version >> 8) == kMadeByUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Why the raw entry name may not be unpacked, or null when it may. The
// confined join refuses absolute names and ".." components afterwards.
const char* NameRefusal(const unz_file_info& info, const char* name) {
  if (info.size_filename >= kNameBufferBytes) return "name too long";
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
  const int64_t commentLength = record[20] | record[21] << 8;
  return file.Seek(0, SEEK_END) == static_cast<int64_t>(sizeof record) + commentLength;
}

bool IsDirectoryEntry(const NString& name) {
  return name.IsEmpty() || name[name.Length() - 1] == '/';
}

}  // namespace

struct Unzipper::Archive {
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
  // trace (tag 19): "In"; (tag 17): "file='%s', destDir='%s'"
  if (status.IsError()) return;
  osdep::AppendBackslash(destinationDirectory_);
  destinationDirectoryNarrow_ = NString(destinationDirectory_);
  archive_.reset(new (std::nothrow) Archive);
  if (!archive_) status.SetError(kStatusOutOfMemory);
}

Unzipper::~Unzipper() = default;

void Unzipper::fixDelimiters(WString& path) { ReplaceBackslashes(path); }

void Unzipper::fixDelimiters(NString& path) { ReplaceBackslashes(path); }

void Unzipper::createDestinationDirectory(const WString& path, StatusChain& status) {
  try {
    osdep::CreateDirectories(path);
  } catch (const hj::brx::exception::InvalidArgument&) {
    // error line: "CreateDir %s: Exception InvalidArgument caught"
    status.SetError(kStatusPackageFailure);
  } catch (const hj::brx::exception::ObjectAlreadyExists&) {
    // trace (tag 18): "CreateDir %s: Directory already exists"
  } catch (const hj::brx::exception::AccessDenied&) {
    // error line: "CreateDir %s: Exception AccessDenied caught"
    status.SetError(kStatusPackageFailure);
  } catch (...) {
    // error line: "CreateDir %s: Exception is not explicitly handled"
    status.SetError(kStatusUnexpectedException);
  }
}

bool Unzipper::OpenArchive() {
  if (archive_->handle != nullptr) unzClose(archive_->handle);  // extracting again starts afresh
  archive_->handle = nullptr;
  const NString candidates[] = {archivePathNarrow_, archivePathNarrow_ + ".zip"};
  for (const NString& candidate : candidates) {
    archive_->handle = unzOpen(candidate.c_str());
    if (archive_->handle != nullptr || IsEmptyZipArchive(candidate)) {
      archivePathNarrow_ = candidate;
      return true;
    }
  }
  return false;
}

void Unzipper::extract(StatusChain& status) {
  if (status.IsError() || !archive_) return;
  // trace (tag 17): "Unzip Starting"
  const bool opened = OpenArchive();
  // trace (tag 18): "Unzip Starting of '%s' to '%s'"
  if (!opened) {
    // error line: "Cannot open '%s' or '%s.zip'"
    status.SetError(kStatusPackageFailure);
    return;
  }
  try {
    const WString parent = osdep::GetParentPath(
        destinationDirectory_.Substr(0, destinationDirectory_.Length() - 1));
    createDestinationDirectory(parent + L"/", status);
    StagingDirectory staging(destinationDirectory_);
    if (status.IsOk()) staging.Create();
    do_extract(staging.Path(), status);
    if (status.IsOk() && !staging.Publish()) {
      // error line: "error moving the unpacked files into '%s'"
      status.SetError(kStatusPackageFailure);
    }
  } catch (const hj::brx::exception::Exception&) {
    // error line: "Error creating the directory '%s', aborting"
    if (status.IsOk()) status.SetError(kStatusPackageFailure);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusOutOfMemory);
  }
  // trace (tags 17 and 18): "Unzip Complete"
}

void Unzipper::do_extract(const WString& root, StatusChain& status) {
  if (status.IsError() || archive_->handle == nullptr) return;  // none: an empty archive
  unz_global_info global;
  const int result = unzGetGlobalInfo(archive_->handle, &global);
  if (result != UNZ_OK) {
    // error line: "error %d with zipfile in unzGetGlobalInfo"
    status.SetError(kStatusPackageFailure);
    return;
  }
  if (global.number_entry > limits_.maxEntries) {
    // error line: "archive holds %lu entries, more than %u"
    status.SetError(kStatusPackageFailure);
    return;
  }
  const auto count = static_cast<uint32_t>(global.number_entry);
  for (uint32_t number = 1; number <= count && status.IsOk(); ++number) {
    if (number > 1 && unzGoToNextFile(archive_->handle) != UNZ_OK) {
      // error line: "error %d with zipfile in unzGoToNextFile"
      status.SetError(kStatusPackageFailure);
      return;
    }
    do_extract_currentfile(root, number, count, status);
  }
}

void Unzipper::do_extract_currentfile(const WString& root, [[maybe_unused]] uint32_t number,
                                      [[maybe_unused]] uint32_t count, StatusChain& status) {
  if (status.IsError()) return;
  unz_file_info info;
  char name[kNameBufferBytes] = {};
  if (unzGetCurrentFileInfo(archive_->handle, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    // error line: "error %d with zipfile in unzGetCurrentFileInfo"
    status.SetError(kStatusPackageFailure);
    return;
  }
  name[kNameBufferBytes - 1] = '\0';  // a name too long is refused just below
  // trace (tag 17): "Start (%d/%d)  %s" with number, count and the name
  if (NameRefusal(info, name) != nullptr) {
    // error line: "refused entry '%s': %s" with the name and the refusal
    status.SetError(kStatusPackageFailure);
    return;
  }
  NString entry(name);
  fixDelimiters(entry);
  const osdep::ConfinedJoin target = osdep::JoinConfined(root, WString(entry));
  if (target.IsRefused()) {
    // error line: "refused entry '%s': %s" with osdep::DescribeRefusal
    status.SetError(kStatusPackageFailure);
    return;
  }
  if (!IsDirectoryEntry(entry)) {
    ExtractFile(target.path, info.uncompressed_size, status);
    return;
  }
  try {
    if (!osdep::IsDirectory(target.path)) {
      WString whole = target.path;
      osdep::AppendBackslash(whole);
      createDestinationDirectory(whole, status);
    }
  } catch (const osdep::OSException&) {
    // error line naming the directory
    status.SetError(kStatusPackageFailure);
  } catch (...) {
    // error line: "createDestinationDirectory: Exception is not explicitly handled"
    status.SetError(kStatusUnexpectedException);
  }
}

void Unzipper::ExtractFile(const WString& path, uint64_t declaredSize, StatusChain& status) {
  if (declaredSize > limits_.maxTotalBytes - unpackedBytes_) {
    // error line: "package unpacks to more than %llu bytes"
    status.SetError(kStatusPackageFailure);
    return;
  }
  if (unzOpenCurrentFile(archive_->handle) != UNZ_OK) {
    // error line: "error %d with zipfile in unzOpenCurrentFile"
    status.SetError(kStatusPackageFailure);
    return;
  }
  createDestinationDirectory(path, status);
  osdep::BinaryFile file;
  try {
    if (status.IsOk())
      file.Open(path, osdep::BinaryFile::kWriteOnly | osdep::BinaryFile::kTruncate |
                          osdep::BinaryFile::kCreate);
  } catch (const hj::brx::exception::Exception&) {
    // error line: "error opening %s"
    status.SetError(kStatusPackageFailure);
  }
  bool closeEntry = true;
  while (file.IsOpen()) {
    const int read = unzReadCurrentFile(archive_->handle, copyBuffer_.data(),
                                        static_cast<unsigned>(copyBuffer_.size()));
    if (read < 0) {
      // error line: "error %d with zipfile in unzReadCurrentFile"
      status.SetError(kStatusPackageFailure);
      break;
    }
    if (read == 0) break;
    unpackedBytes_ += static_cast<uint64_t>(read);
    if (unpackedBytes_ > limits_.maxTotalBytes || file.Write(copyBuffer_.data(), read) != read) {
      // error line: "error in writing extracted file" (or the size limit)
      status.SetError(kStatusPackageFailure);
      closeEntry = false;
      break;
    }
  }
  file.Close();
  // trace (tag 17): "End   (%d/%d)  %s"
  if (closeEntry && unzCloseCurrentFile(archive_->handle) != UNZ_OK) {
    // error line: "error %d with zipfile in unzCloseCurrentFile"
    status.SetError(kStatusPackageFailure);
  }
}

}  // namespace belmix
