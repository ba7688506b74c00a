// What the package file-transfer classes share: the callback that takes each
// received package, the limits of a transfer, and the message types.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace belmix::file_transfer {

// Called with the full path of each package moved into the install folder,
// on the networking thread that delivered the end of its transfer.
using FileReceivedCallback = void (*)(const hj::brx::WString& finalPath);

struct FileTransferSettings {
  // A transfer that would grow past this many bytes is ended.
  std::uint64_t maximumPackageBytes = std::uint64_t{2048} << 20;
};

// The settings of the options file ("MaximumPackageSizeInMegabytes"); the
// defaults while the service-model module is not started.
FileTransferSettings ConfiguredFileTransferSettings();

constexpr std::uint8_t kFileBlock = 19;
constexpr std::uint8_t kBeginFileTransfer = 26;
constexpr std::uint8_t kEndFileTransfer = 31;

constexpr std::uint32_t kConnectionCounterStart = 1000;

constexpr std::int32_t kStatusUnknownMessage = -67503;
constexpr std::int32_t kStatusTempFileNotCreated = -67504;
constexpr std::int32_t kStatusWrongTransferState = -67505;
// A refused file name, a transfer past the size limit, a failed write, close
// or move, a refused peer: the transfer (or connection) is ended.
constexpr std::int32_t kStatusTransferRefused = -67507;

}  // namespace belmix::file_transfer
