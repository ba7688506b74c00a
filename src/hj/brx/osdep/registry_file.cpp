/*
 * Parses one text file into a map from key paths to named values and caches the result. Current
 * compares the file's identity on disk with the cached one and, when they differ, has Load build a
 * new object through Parse or Failed. Parse feeds lines to the Parser, where a section line
 * chooses the map that later value lines fill. Read and syntax errors are stored in the object, so
 * callers must check ErrorCode before they take a key as missing. Lookups expect paths from
 * FullKeyPath, because sections are stored in the same normalised form.
 */
#include "hj/brx/osdep/registry_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "hj/brx/char_compare.h"
#include "hj/brx/exception.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/safe_integer.h"

namespace hj::brx::osdep {

namespace {

const char* const kDefaultPath = "/etc/veltrane/registry.ini";
struct RootName {
  int root;
  const wchar_t* name;
};
// The one table of roots; the 32-bit view shares its root's name.
const RootName kRoots[] = {
    {RegKey::kCurrentUser, L"HKEY_CURRENT_USER"},
    {RegKey::kLocalMachine, L"HKEY_LOCAL_MACHINE"},
    {RegKey::kClassesRoot, L"HKEY_CLASSES_ROOT"},
    {RegKey::kUsers, L"HKEY_USERS"},
    {RegKey::kLocalMachine32, L"HKEY_LOCAL_MACHINE"},
};

// The 32-bit view keeps its own copy of Software below WOW6432Node; the rest
// of the machine's keys are shared between the views.
WString InView(int root, const WString& path) {
  if (root != RegKey::kLocalMachine32) return path;
  const uint32_t end = path.Find(L'\\');
  // The whole first part is compared, so "Software\A" becomes "Software\WOW6432Node\A" while
  // "SoftwareX\A" stays as it is.
  if (!path.Substr(0, end).EqualsNoCase(L"Software")) return path;
  return end == WString::npos ? path + L"\\WOW6432Node"
                              : path.Substr(0, end) + L"\\WOW6432Node" + path.Substr(end);
}

struct TypeName {
  const char* name;
  RegValueType type;
};
const TypeName kTypeNames[] = {
    {"sz", RegValueType::kString},
    {"expand_sz", RegValueType::kExpandString},
    {"dword", RegValueType::kDword},
};

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

WString Wide(std::string_view text) {
  return WString(text.data(), NumericCast<uint32_t>(static_cast<uint64_t>(text.size())));
}

// Decimal, or hexadecimal after "0x"; nothing else, and at most 0xFFFFFFFF.
bool ParseDword(std::string_view text, uint32_t& out) {
  int base = 10;
  // A bare "0x" is too short for this test, stays decimal and is refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && ((c | 32) >= 'a' && (c | 32) <= 'f')) {
      // Setting bit 32 turns an ASCII capital into its small letter, so 'F' gives 'f' - 'a' + 10 =
      // 15.
      digit = (c | 32) - 'a' + 10;
    } else {
      return false;
    }
    value = value * base + digit;
    // Testing after each digit keeps the value within 32 bits before the next step, so the 64-bit
    // product cannot overflow however long the text is. out is not touched on failure.
    if (value > 0xFFFFFFFFu) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// What identifies one version of the file on disk.
struct Identity {
  int statError = 0;  // errno of a failed stat, else 0
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  // Two failed stats with the same errno are equal, so a file that stays missing is not loaded
  // again on each call.
  bool operator==(const Identity& o) const {
    return statError == o.statError && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

Identity Identify(const NString& path) {
  Identity identity;
  struct stat info;
  // stat follows symbolic links, so pointing a link at another file shows up as a new device or
  // inode.
  if (stat(path.c_str(), &info) != 0) {
    identity.statError = errno;
    return identity;
  }
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = info.st_mtim;
  return identity;
}

bool ReadWhole(const NString& path, std::string& text, int& error) {
  // The 'e' is a glibc extension that sets close-on-exec, so programs started meanwhile do not
  // inherit the descriptor.
  FILE* stream = std::fopen(path.c_str(), "rbe");
  if (stream == nullptr) {
    error = errno;
    return false;
  }
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  // errno is read before fclose, which may change it. EIO stands in when the stream failed but
  // errno is 0, so that a failed read is not taken for success.
  error = std::ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(stream);
  return error == 0;
}

std::shared_ptr<const RegistryFile> Load(const NString& path, const Identity& identity) {
  int error = identity.statError;
  std::string text;
  // A missing file is treated as empty text, so opening a key then reports "not found" and not
  // "unreadable".
  if (error == ENOENT || error == ENOTDIR) return RegistryFile::Parse(NString(), path);
  // ReadWhole overwrites error when it fails, so the message below tells of whichever step failed,
  // the stat or the read.
  if (error == 0 && ReadWhole(path, text, error)) {
    return RegistryFile::Parse(NString(text.data(), NumericCast<uint32_t>(uint64_t{text.size()})),
                               path);
  }
  const NString message =
      NString("Registry file ") + path + " cannot be read: " + PosixError(error).what();
  return RegistryFile::Failed(RegistryFile::kErrorUnreadable, message);
}

}  // namespace

// Fills the keys of one RegistryFile, a line at a time and in file order, since a value line
// belongs to the section before it. It holds references to the file and the source name, so both
// must outlive it.
class RegistryFile::Parser {
 public:
  Parser(RegistryFile& file, const NString& sourceName) : file_(file), sourceName_(sourceName) {}

  // False when the line is malformed; the file then holds the error.
  bool Line(std::string_view line, uint32_t number) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') return true;
    // Both handlers return null on success, or else a fixed text that says what is wrong.
    const char* problem = line[0] == '[' ? Section(line) : Value(line);
    if (problem == nullptr) return true;
    // One bad line empties the whole registry, so callers do not work with half a file. This also
    // leaves current_ dangling, so no further line may be fed in after a false result.
    file_.keys_.clear();
    file_.errorCode_ = kErrorMalformed;
    file_.errorMessage_ = NString("Registry file ") + sourceName_ + " line " +
                          std::to_string(number).c_str() + ": " + problem;
    return false;
  }

 private:
  const char* Section(std::string_view line) {
    // The line starts with '[', so one that ends with ']' has at least two characters and size - 2
    // below cannot wrap.
    if (line.back() != ']') return "a section header must end with ']'";
    const WString key = NormaliseKeyPath(Wide(line.substr(1, line.size() - 2)));
    const uint32_t rootEnd = key.Find(L'\\');
    // For a header that names just a root, rootEnd is npos and the whole key is the root.
    const WString root = key.Substr(0, rootEnd);
    bool known = false;
    for (const RootName& entry : kRoots) known = known || root == entry.name;
    if (!known) return "a section must begin with a root key such as HKEY_LOCAL_MACHINE";
    // For HKEY_USERS\A\B the loop adds HKEY_USERS and HKEY_USERS\A; the full path is added after
    // it.
    for (uint32_t at = rootEnd; at != WString::npos; at = key.Find(L'\\', at + 1)) {
      file_.keys_[key.Substr(0, at)];  // every key above this one exists too
    }
    // A section that appears again gets its existing map back, so its values are merged and a
    // repeated name takes the later value.
    current_ = &file_.keys_[key];
    return nullptr;
  }

  const char* Value(std::string_view line) {
    if (current_ == nullptr) return "a value must follow a section header";
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return "expected name=type:value";
    const std::string_view name = Trim(line.substr(0, equals));
    if (name.empty()) return "a value needs a name";
    const std::string_view rest = Trim(line.substr(equals + 1));
    // Only the first '=' and the first ':' after it split the line, so the data may hold both:
    // "Dir=sz:C:\A=B" has the data "C:\A=B".
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return "a value needs a type: sz:, expand_sz: or dword:";
    const std::string_view typeName = Trim(rest.substr(0, colon));
    const std::string_view data = Trim(rest.substr(colon + 1));
    RegValue value;
    const TypeName* type = nullptr;
    for (const TypeName& candidate : kTypeNames) {
      if (EqualsNoCase(typeName, candidate.name)) type = &candidate;
    }
    if (type == nullptr) return "unknown value type (sz, expand_sz or dword)";
    value.type = type->type;
    if (value.type == RegValueType::kDword) {
      if (!ParseDword(data, value.dword)) return "a dword must be a number from 0 to 4294967295";
    } else {
      value.text = Wide(data);
    }
    (*current_)[Wide(name)] = value;
    return nullptr;
  }

  RegistryFile& file_;
  const NString& sourceName_;
  // Null until the first section header, which is how a value placed before it is noticed.
  Values* current_ = nullptr;
};

std::shared_ptr<const RegistryFile> RegistryFile::Parse(const NString& text,
                                                        const NString& sourceName) {
  auto file = std::make_shared<RegistryFile>();
  Parser parser(*file, sourceName);
  std::string_view rest(text.c_str(), text.Length());
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a UTF-8 byte-order mark
  for (uint32_t number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    // When no newline is left, end is npos and substr takes the rest, so an unterminated last line
    // is read too. Trim removes the '\r' of a Windows line end.
    if (!parser.Line(rest.substr(0, end), number)) break;
    // The newline goes with its line, so even an empty line shortens rest and the loop must end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return file;
}

// Gives a registry without keys that just carries an error. RegKey throws that error as a
// WinError, while TryReadRegString answers as if nothing were stored.
std::shared_ptr<const RegistryFile> RegistryFile::Failed(uint32_t windowsError,
                                                         const NString& message) {
  auto file = std::make_shared<RegistryFile>();
  file->errorCode_ = windowsError;
  file->errorMessage_ = message;
  return file;
}

NString RegistryFile::CurrentPath() {
  // The variable is read on each call, so a change to it takes effect at the next lookup. An empty
  // one counts as unset.
  const char* named = std::getenv("HJ_REGISTRY_FILE");
  return NString(named != nullptr && named[0] != '\0' ? named : kDefaultPath);
}

// The lock covers the stat, the load and the update of the cache, so threads wait while one of
// them loads. Replacing the cached object drops just the cache's own reference; holders of the
// older one keep it.
std::shared_ptr<const RegistryFile> RegistryFile::Current() {
  static std::mutex lock;
  static NString cachedPath;
  static Identity cachedIdentity;
  static std::shared_ptr<const RegistryFile> cached;

  const NString path = CurrentPath();
  std::lock_guard<std::mutex> guard(lock);
  // The identity is taken before the file is read. If the file changes in between, the older
  // identity is stored, and the next call sees the difference and loads again.
  const Identity identity = Identify(path);
  if (!cached || cachedPath.Compare(path) != 0 || !(cachedIdentity == identity)) {
    // Load finishes before the cache is touched, so if it throws, the old entry stays whole. A
    // stored failure is cached like a good file, until the path or the identity changes.
    cached = Load(path, identity);
    cachedPath = path;
    cachedIdentity = identity;
  }
  return cached;
}

// The path is looked up as given; it must already be in the form that FullKeyPath returns.
bool RegistryFile::HasKey(const WString& keyPath) const { return keys_.count(keyPath) != 0; }

const RegValue* RegistryFile::FindValue(const WString& keyPath, const WString& name) const {
  const auto key = keys_.find(keyPath);
  if (key == keys_.end()) return nullptr;
  const auto value = key->second.find(name);
  // The pointer leads into this object, so the caller must hold the object for as long as it uses
  // the value.
  return value == key->second.end() ? nullptr : &value->second;
}

WString RegistryFile::FullKeyPath(int root, const WString& path) {
  for (const RootName& entry : kRoots) {
    if (entry.root != root) continue;
    // Normalising first removes a leading separator, so InView finds "Software" as the first part:
    // the 32-bit root with "/Software/A" gives "HKEY_LOCAL_MACHINE\Software\WOW6432Node\A".
    const WString inView = InView(root, NormaliseKeyPath(path));
    return inView.IsEmpty() ? WString(entry.name) : entry.name + (L"\\" + inView);
  }
  HJ_THROW(exception::InvalidArgument());
}

// Cuts the outer blanks, turns '/' into a backslash and drops empty parts, so "//A//B/" becomes
// "A\B". Blanks inside the path stay.
WString RegistryFile::NormaliseKeyPath(const WString& path) {
  const uint32_t first = path.FindFirstNotOf(L" \t");
  if (first == WString::npos) return WString();
  const uint32_t last = path.FindLastNotOf(L" \t");
  WString normal;
  for (uint32_t i = first; i <= last; ++i) {
    const wchar_t c = path[i] == L'/' ? L'\\' : path[i];
    if (c == L'\\' && (normal.IsEmpty() || normal[normal.Length() - 1] == L'\\')) continue;
    normal.Append(1, c);
  }
  // The loop has reduced each run to one backslash, so at most one is left to remove here.
  if (!normal.IsEmpty() && normal[normal.Length() - 1] == L'\\') normal.Erase(normal.Length() - 1);
  return normal;
}

}  // namespace hj::brx::osdep
