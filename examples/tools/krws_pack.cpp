// krws_pack: packs a service directory into a ".krws" package (a zip archive).
// In "WebService.ini", each "@CRC:<file>@" becomes the CRC-32 of that file of
// the directory (signed, as the engine reports a Tav's checksum). Extra files
// come from anywhere with "name=path" arguments.
//   krws_pack <service directory> <package> [name=path ...]
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Crc(const std::string& bytes) {
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return std::to_string(static_cast<int32_t>(crc));
}

// Replaces every checksum marker; false when one names no file.
bool FillChecksums(std::string& description, const std::map<std::string, std::string>& files) {
  for (size_t at = description.find("@CRC:"); at != std::string::npos;
       at = description.find("@CRC:", at)) {
    const size_t end = description.find('@', at + 5);
    if (end == std::string::npos) return false;
    const auto found = files.find(description.substr(at + 5, end - at - 5));
    if (found == files.end()) {
      std::fprintf(stderr, "krws_pack: no file for %s\n",
                   description.substr(at, end - at + 1).c_str());
      return false;
    }
    description.replace(at, end - at + 1, Crc(found->second));
  }
  return true;
}

bool WriteZip(const std::string& package, const std::map<std::string, std::string>& files) {
  zipFile zip = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, bytes] : files) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok =
        ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "krws_pack: %s\n", message.c_str());
  return 1;
}

int Pack(int argc, char** argv) {
  const fs::path directory = argv[1];
  if (!fs::is_directory(directory)) return Fail(directory.string() + " is not a directory");
  std::map<std::string, std::string> files;  // name in the package -> bytes
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), directory).generic_string()] = ReadBytes(entry.path());
  }
  for (int i = 3; i < argc; ++i) {
    const std::string extra = argv[i];
    const size_t equals = extra.find('=');
    if (equals == std::string::npos || equals == 0)
      return Fail("expected name=path, not '" + extra + "'");
    if (!fs::is_regular_file(extra.substr(equals + 1)))
      return Fail(extra.substr(equals + 1) + " is not a file");
    files[extra.substr(0, equals)] = ReadBytes(extra.substr(equals + 1));
  }
  const auto description = files.find("WebService.ini");
  if (description == files.end()) return Fail(directory.string() + " has no WebService.ini");
  if (!FillChecksums(description->second, files)) {
    return Fail(directory.string() + "/WebService.ini has a checksum marker that names no file");
  }
  // Written under another name and renamed, so that an install folder never
  // holds half a package.
  const std::string temporary = std::string(argv[2]) + ".part";
  if (!WriteZip(temporary, files)) {
    fs::remove(temporary);
    return Fail(std::string("cannot write ") + argv[2]);
  }
  fs::rename(temporary, argv[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: krws_pack <service directory> <package> [name=path ...]\n");
    return 1;
  }
  try {
    return Pack(argc, argv);
  } catch (const std::exception& caught) {  // an unreadable directory or package path
    return Fail(caught.what());
  }
}
