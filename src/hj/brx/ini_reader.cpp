/*
 * Implements a C interface for reading an INI file and looking up its values as text, numbers or
 * booleans. Ini_ReadFromFile checks the byte-order mark, cuts the bytes into lines for the
 * document and has numbered lines merged at the end; the lookups then find the stored item and
 * interpret it on each call. Text results are unescaped into one scratch buffer per reader, so a
 * pointer from Ini_GetString holds only until the next string lookup or Ini_Dispose. A reader
 * comes from Ini_New and must go back through Ini_Dispose.
 */
#include "hj/brx/ini_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "hj/brx/ini_document.h"

using hj::brx::ini::IniDocument;
using hj::brx::ini::IniItem;
using hj::brx::ini::IniSection;

namespace {

constexpr size_t kReadBlockBytes = 2084;
// A longer line makes the read fail like an allocation would: a file with an
// endless line must not take all memory before it is refused.
constexpr size_t kMaxLineBytes = size_t{16} << 20;
constexpr size_t kMinScratchBytes = 256;
constexpr size_t kScratchSlackBytes = 1024;

// Holds the text of the last string lookup. A value of n bytes needs
// max(n, 255) + 1; a block far larger than needed is given back.
class ScratchBuffer {
 public:
  // A block for a value of `length` bytes, or null when memory is short.
  char* Fit(size_t length) {
    // A length of 0 to 255 needs 256 bytes, a length of 300 needs 301.
    const size_t needed = std::max(length, kMinScratchBytes - 1) + 1;
    // A block with up to 1024 spare bytes is reused; with 2000 bytes held and 256 needed it is
    // replaced, as 2000 exceeds 1280.
    if (size_ < needed || size_ > needed + kScratchSlackBytes) {
      std::unique_ptr<char[]> block(new (std::nothrow) char[needed]);
      if (!block) return nullptr;
      block_ = std::move(block);
      size_ = needed;
    }
    return block_.get();
  }

 private:
  std::unique_ptr<char[]> block_;
  size_t size_ = 0;
};

// Splits bytes into lines at CR, LF and NUL. Empty lines mean nothing to the
// document, so a CR LF pair needs no special case.
class LineSplitter {
 public:
  explicit LineSplitter(IniDocument& document) : document_(document) {}

  // False when a line grew past the limit.
  bool Feed(const char* data, size_t count) {
    const char* end = data + count;
    while (data < end) {
      const char* stop = std::find_if(data, end, IsLineEnd);
      // Checked before the append, and together with what earlier blocks left in line_, so the
      // limit also holds for lines that span blocks.
      if (line_.size() + static_cast<size_t>(stop - data) > kMaxLineBytes) return false;
      line_.append(data, stop);
      if (stop == end) break;
      EndLine();
      data = stop + 1;
    }
    return true;
  }

  void EndLine() {
    document_.AddLine(line_);
    line_.clear();
  }

 private:
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

  IniDocument& document_;
  std::string line_;
};

}  // namespace

struct IniStructForwardReferenceTag {
  IniDocument document;
  ScratchBuffer scratch;
};

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

bool StartsWith(const unsigned char* bytes, size_t count, std::string_view mark) {
  return count >= mark.size() && std::memcmp(bytes, mark.data(), mark.size()) == 0;
}

// Reads the lines after the byte-order mark check; an Ini_ReadFromFile result.
int ReadLines(FILE* file, IniDocument& document) {
  unsigned char head[4];
  const size_t got = std::fread(head, 1, sizeof head, file);
  if (std::ferror(file)) return kIniReadError;
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of marks that contain zero bytes; as a plain C string the first
  // would be empty.
  if (StartsWith(head, got, "\x00\x00\xFE\xFF"sv) || StartsWith(head, got, "\xFF\xFE\x00\x00"sv))
    return kIniWideCharacterFile;
  const size_t skip = StartsWith(head, got, "\xEF\xBB\xBF"sv) ? 3 : 0;
  if (skip == 0 && (StartsWith(head, got, "\xFE\xFF"sv) || StartsWith(head, got, "\xFF\xFE"sv)))
    return kIniWideCharacterFile;

  // Cleared only here, so a file refused for its mark leaves the earlier content in place, while
  // later failures leave the new file's lines read so far.
  document.Clear();
  LineSplitter lines(document);
  // The bytes read for the mark check are content too, less a UTF-8 mark, so they go in before the
  // loop.
  if (!lines.Feed(reinterpret_cast<const char*>(head) + skip, got - skip)) return kIniOutOfMemory;
  char block[kReadBlockBytes];
  for (;;) {
    const size_t count = std::fread(block, 1, sizeof block, file);
    if (!lines.Feed(block, count)) return kIniOutOfMemory;
    // A short block means end of file or an error; ferror below tells them apart.
    if (count < sizeof block) break;
  }
  if (std::ferror(file)) return kIniReadError;
  // Hands over a last line that has no end mark.
  lines.EndLine();
  document.MergeLineItems();
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the value with its escapes resolved to `out` (which holds at least
// value.size() bytes; the result is never longer) and returns its length.
// "\x" with fewer than two characters left yields nothing.
size_t ResolveEscapes(std::string_view value, char* out) {
  char* const start = out;
  bool pending = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // This backslash writes nothing; before a character other than n, t and x it just vanishes, so
    // \q gives q, and at the end of the value it is dropped.
    if (c == '\\' && !pending) {
      pending = true;
      continue;
    }
    if (pending && c == 'n') {
      *out++ = '\n';
    } else if (pending && c == 't') {
      *out++ = '\t';
    } else if (pending && c == 'x') {
      // i is at the x: in "ab\x4" only 2 characters remain counting it, so the result ends as
      // "ab".
      if (value.size() - i <= 2) break;
      // \x41 gives 16 * 4 + 1 = 65. A character that is no digit counts as -1, and the modulo
      // brings the sum back to 0 to 255: \xzz gives -17, stored as 239.
      const int byte = 16 * HexDigit(value[i + 1]) + HexDigit(value[i + 2]);
      *out++ = static_cast<char>(((byte % 256) + 256) % 256);
      i += 2;
    } else {
      *out++ = c;  // also the second of two backslashes and a double quote
    }
    pending = false;
  }
  return static_cast<size_t>(out - start);
}

// Blank and malformed are kept apart because the numeric lookups treat a blank value as a missing
// item and a malformed one as an error.
enum class Number { kBlank, kMalformed, kPositive, kNegative };

// Blanks, at most one sign directly before one or more decimal digits, blanks;
// the magnitude must not exceed 4294967295.
Number ParseDecimal(std::string_view text, uint64_t& magnitude) {
  size_t i = 0;
  const auto blank = [&text](size_t at) {
    return at < text.size() && std::isspace(static_cast<unsigned char>(text[at]));
  };
  while (blank(i)) ++i;
  if (i == text.size()) return Number::kBlank;
  const bool negative = text[i] == '-';
  if (negative || text[i] == '+') ++i;
  const size_t digits = i;
  magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so magnitude stays far below the 64-bit limit however many digits
    // follow.
    if (magnitude > UINT32_MAX) return Number::kMalformed;
  }
  if (i == digits) return Number::kMalformed;
  while (blank(i)) ++i;
  if (i != text.size()) return Number::kMalformed;
  return negative ? Number::kNegative : Number::kPositive;
}

const IniItem* FindItem(IniStructForwardReferenceTag* reader, const char* section,
                        const char* item) {
  // Null arguments read as a missing item, so the lookups built on this need no such checks of
  // their own.
  if (reader == nullptr || section == nullptr || item == nullptr) return nullptr;
  return reader->document.FindItem(section, item);
}

// The stored value of an item read as a decimal number; a missing item reads
// as blank.
Number ParseItemNumber(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                       uint64_t& magnitude) {
  const IniItem* found = FindItem(reader, section, item);
  return found == nullptr ? Number::kBlank : ParseDecimal(found->value, magnitude);
}

}  // namespace

extern "C" {

IniStructForwardReferenceTag* Ini_New(bool /*sorted*/) {
  std::unique_ptr<IniStructForwardReferenceTag> reader(new (std::nothrow)
                                                           IniStructForwardReferenceTag);
  if (!reader || reader->scratch.Fit(0) == nullptr) return nullptr;
  return reader.release();
}

int Ini_ReadFromFile(IniStructForwardReferenceTag* reader, const char* path) {
  if (reader == nullptr || path == nullptr) return kIniCannotOpen;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return kIniCannotOpen;
  // Lines and items allocate in containers that throw; the exception must not cross the C
  // boundary, so it becomes a code.
  try {
    return ReadLines(file.get(), reader->document);
  } catch (const std::bad_alloc&) {
    return kIniOutOfMemory;
  }
}

int Ini_SectionExists(IniStructForwardReferenceTag* reader, const char* section) {
  if (reader == nullptr || section == nullptr) return 0;
  return reader->document.FindSection(section) != nullptr ? 1 : 0;
}

// Names arrive folded, as they are the index keys. visit must not read a file into the same
// reader, since that clears the map being walked.
void Ini_ForEachSection(IniStructForwardReferenceTag* reader, IniSectionVisitor visit,
                        void* context) {
  if (reader == nullptr || visit == nullptr) return;
  reader->document.ForEachSectionName(
      [&](const std::string& name) { visit(name.c_str(), context); });
}

// Names arrive as written in the file, except that merged items have lost their " Line1" ending.
void Ini_ForEachItem(IniStructForwardReferenceTag* reader, const char* section,
                     IniItemVisitor visit, void* context) {
  if (reader == nullptr || section == nullptr || visit == nullptr) return;
  const IniSection* found = reader->document.FindSection(section);
  if (found == nullptr) return;
  found->ForEachItemName([&](const std::string& name) { visit(name.c_str(), context); });
}

int Ini_ItemExists(IniStructForwardReferenceTag* reader, const char* section, const char* item) {
  return FindItem(reader, section, item) != nullptr ? 1 : 0;
}

int Ini_GetString(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                  const char** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  const IniItem* found = FindItem(reader, section, item);
  if (found == nullptr) return 0;
  char* text = reader->scratch.Fit(found->value.size());
  if (text == nullptr) return kIniOutOfMemory;
  text[ResolveEscapes(found->value, text)] = '\0';
  *out = text;
  return 1;
}

int Ini_GetStringCopy(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                      char** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  const char* text = nullptr;
  const int result = Ini_GetString(reader, section, item, &text);
  if (result != 1) return result;
  const size_t length = std::strlen(text);
  // From malloc, so the caller owns the copy and releases it with free; later lookups do not touch
  // it.
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return kIniOutOfMemory;
  std::memcpy(copy, text, length + 1);
  *out = copy;
  return 1;
}

int Ini_GetInt(IniStructForwardReferenceTag* reader, const char* section, const char* item,
               int32_t* out) {
  uint64_t magnitude = 0;
  const Number number = ParseItemNumber(reader, section, item, magnitude);
  // Here and on errors *out stays unchanged.
  if (number == Number::kBlank) return 0;
  const bool negative = number == Number::kNegative;
  // The negative range reaches one further: -2147483648 passes, 2147483648 does not.
  const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX};
  if (number == Number::kMalformed || magnitude > limit) return kIniNotAnInt;
  // Negated in 64 bits, where 2147483648 still fits.
  const int64_t value = static_cast<int64_t>(magnitude);
  if (out != nullptr) *out = static_cast<int32_t>(negative ? -value : value);
  return 1;
}

int Ini_GetUInt(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                uint32_t* out) {
  uint64_t magnitude = 0;
  const Number number = ParseItemNumber(reader, section, item, magnitude);
  if (number == Number::kBlank) return 0;
  // A minus sign is refused even before zero, so "-0" is an error while "+5" gives 5.
  if (number != Number::kPositive) return kIniNotAnUInt;
  if (out != nullptr) *out = static_cast<uint32_t>(magnitude);
  return 1;
}

int Ini_GetBoolean(IniStructForwardReferenceTag* reader, const char* section, const char* item,
                   int32_t* out) {
  const IniItem* found = FindItem(reader, section, item);
  if (found == nullptr) return 0;
  const std::string_view value = found->value;
  // An empty value or one of blanks only counts as missing, as in the numeric lookups.
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
    return 0;
  const bool isTrue = hj::brx::ini::EqualsLikeName(value, "True");
  if (!isTrue && !hj::brx::ini::EqualsLikeName(value, "False")) return kIniNotABoolean;
  if (out != nullptr) *out = isTrue ? 1 : 0;
  return 1;
}

// Null is accepted, as deleting it does nothing; IniFile passes null after a failed read.
void Ini_Dispose(IniStructForwardReferenceTag* reader) { delete reader; }

}  // extern "C"
