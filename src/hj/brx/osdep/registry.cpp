/*
 * Opens a key by pairing the current parsed file with a full key path, and answers value lookups
 * from that pair. The key shares ownership of the file object, so a later change on disk does not
 * alter what an open key returns. The typed getters go through QueryValue and then check the type,
 * while the two free functions turn failures into an untouched output or an empty optional.
 */
#include "hj/brx/osdep/registry.h"

#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/registry_file.h"

namespace hj::brx::osdep {

namespace {

constexpr uint32_t kErrorFileNotFound = 2;  // a missing key or value, as Windows reports it
constexpr uint32_t kErrorBadNetPath = 53;   // no remote registry here

}  // namespace

// The prefix and subKey are joined with nothing between them, so a prefix must end with its own
// backslash. An unknown root throws while the members are initialised, before the checks in the
// body.
RegKey::RegKey(int root, const WString& subKey, bool readOnly, bool create, const WString& prefix,
               const WString& machine)
    : file_(RegistryFile::Current()), path_(RegistryFile::FullKeyPath(root, prefix + subKey)) {
  (void)readOnly;  // every key is read-only here; nothing can be written
  if (!machine.IsEmpty()) HJ_THROW(WinError(kErrorBadNetPath));
  // This must come before the key test: a file that failed to load holds no keys, so its error
  // would pass for a missing key, or with create for an empty one.
  if (file_->ErrorCode() != 0) HJ_THROW(WinError(file_->ErrorMessage(), file_->ErrorCode()));
  if (!create && !file_->HasKey(path_)) HJ_THROW(WinError(kErrorFileNotFound));
}

RegKey::~RegKey() = default;

// A key opened with create may be absent from the file; its lookups then throw the same error 2 as
// a missing value.
RegValue RegKey::QueryValue(const WString& name) const {
  const RegValue* value = file_->FindValue(path_, name);
  if (value == nullptr) HJ_THROW(WinError(kErrorFileNotFound));
  // The pointer leads into the shared file object, so the caller gets a copy that can outlive this
  // key.
  return *value;
}

WString RegKey::GetStringValue(const WString& name) const {
  RegValue value = QueryValue(name);
  if (value.type != RegValueType::kString && value.type != RegValueType::kExpandString) {
    HJ_THROW(exception::InvalidOperation());
  }
  return std::move(value.text);
}

std::uint32_t RegKey::GetDWORDValue(const WString& name) const {
  const RegValue value = QueryValue(name);
  if (value.type != RegValueType::kDword) HJ_THROW(exception::InvalidOperation());
  return value.dword;
}

WString RegKey::DefaultPrefix() { return WString(L"Software\\Veltrane\\"); }

void ReadRegDwordNoThrow(const RegKey& key, const WString& name, std::uint32_t& out) {
  try {
    // The getter throws before the assignment happens, so out keeps the caller's default.
    out = key.GetDWORDValue(name);
  } catch (const WinError&) {
  } catch (const exception::InvalidArgument&) {
  } catch (const exception::InvalidOperation&) {
  }
}

std::optional<WString> TryReadRegString(int root, const WString& keyPath, const WString& name) {
  // Without exceptions on the common path: settings read on every call (the
  // locale's formats) are usually absent.
  try {
    // Holding the file here keeps the value pointer valid even if another thread makes Current
    // load a newer one.
    const std::shared_ptr<const RegistryFile> file = RegistryFile::Current();
    if (file->ErrorCode() != 0) return std::nullopt;
    const RegValue* value = file->FindValue(RegistryFile::FullKeyPath(root, keyPath), name);
    if (value == nullptr || value->type == RegValueType::kDword) return std::nullopt;
    return value->text;
  } catch (const exception::Exception&) {
    return std::nullopt;
  }
}

}  // namespace hj::brx::osdep
