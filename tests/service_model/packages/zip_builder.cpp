/*
 * Writes a zip archive through minizip, one entry after another. WriteZip opens the file and
 * passes each entry to AddEntry, which either lets minizip compress the data or, when the entry
 * declares its own size, stores data already packed by Deflate together with that size. After a
 * failed entry the rest are skipped, but the archive is still closed.
 */
#include "service_model/packages/zip_builder.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <memory>

namespace belmix::test {
namespace {

// The high byte, 3, marks the entry as made on Unix, so that readers take the upper half of its
// external attributes as a Unix mode.
constexpr uLong kMadeByUnix = 3u << 8 | 20u;

// Raw deflate data of the bytes, as a zip entry stores it.
std::string Deflate(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives an upper limit, so one call with Z_FINISH has room to complete.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool AddEntry(zipFile zip, const ZipEntry& entry) {
  zip_fileinfo info{};
  const mode_t mode = entry.symbolicLink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
  info.external_fa = static_cast<uLong>(mode) << 16;
  // Only a raw entry lets the caller state the unpacked size.
  const bool raw = entry.declaredSize != ZipEntry::kActualSize;
  if (zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8,
                           Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0) != ZIP_OK)
    return false;
  const std::string payload = raw ? Deflate(entry.data) : entry.data;
  if (!payload.empty() &&
      zipWriteInFileInZip(zip, payload.data(), static_cast<unsigned>(payload.size())) != ZIP_OK)
    return false;
  if (!raw) return zipCloseFileInZip(zip) == ZIP_OK;
  // The checksum covers the unpacked data, so the size alone is false.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                          static_cast<uInt>(entry.data.size()));
  return zipCloseFileInZipRaw(zip, static_cast<uLong>(entry.declaredSize), crc) == ZIP_OK;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool written = true;
  for (const ZipEntry& entry : entries) written = written && AddEntry(zip, entry);
  return zipClose(zip, nullptr) == ZIP_OK && written;
}

}  // namespace belmix::test
