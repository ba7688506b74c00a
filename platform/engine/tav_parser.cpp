// Parses the statements of a Tav file (header, settings, terminals, steps,
// End) and loads a file from disk.
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "tav_definition.h"
#include "tav_step_parser.h"
#include "tav_type_parser.h"

namespace krengine {
namespace {

constexpr int64_t kMaxTavFileSize = int64_t{1} << 20;
constexpr char kMagic[] = "KRTAV";
constexpr char kHeader[] = "KRTAV 1";
constexpr char kFormatVersion[] = "1";

std::string_view Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// A file cut short lacks its End line, and a syntax error at the cut would
// hide that; so the lines are looked at before the tokens. A file that does
// not begin with (a beginning of) the header is not a Tav file; one without
// an End line is truncated.
bool CheckOutline(std::string_view text, ParseError* error) {
  bool sawHeader = false;
  int line = 0;
  for (size_t pos = 0; pos <= text.size(); ++line) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view content = text.substr(pos, end - pos);
    // Dropping the comment first lets a line such as End # done still count as the End line.
    content = Trim(content.substr(0, content.find('#')));
    pos = end + 1;
    if (content.empty()) continue;
    if (sawHeader) {
      if (content == "End") return true;
      continue;
    }
    // Text on the last line that is a beginning of the header, such as KRT, was cut off. The
    // complete header with no line break after it matches as well, since nothing follows it.
    if (last && std::string_view(kHeader).substr(0, content.size()) == content) {
      *error = {KR_ERR_TRUNCATED, line + 1, "the file ends inside its header"};
      return false;
    }
    // Five characters are compared, without the terminating zero of kMagic. The version is left to
    // TavParser::Header, so KRTAV 2 passes here and is refused there as unsupported.
    if (content.substr(0, sizeof kMagic - 1) != kMagic) {
      *error = {KR_ERR_MALFORMED, line + 1, "not a Tav file: it must begin with \"KRTAV 1\""};
      return false;
    }
    sawHeader = true;
  }
  *error = {KR_ERR_TRUNCATED, line,
            sawHeader ? "the file ends before its End line" : "the file is empty"};
  return false;
}

// The settings a Tav file may make, each once: a text or a number.
struct SettingInfo {
  const char* key;
  // Each row fills one of the two member pointers, and Setting picks the kind of value by testing
  // text for null.
  std::string TavDefinition::*text;
  int32_t TavDefinition::*number;
};

const SettingInfo kSettings[] = {
    {"Name", &TavDefinition::name, nullptr},
    {"Password", &TavDefinition::password, nullptr},
    {"Version", &TavDefinition::version, nullptr},
    {"PrepareResult", nullptr, &TavDefinition::prepareResult},
    {"ChecksumResult", nullptr, &TavDefinition::checksumResult},
};

// Turns the token list into a TavDefinition, one statement at a time. Statement reads the keyword
// and passes the rest to a method that stops before the end-of-statement token; Run then skips
// that token before the next keyword. The first failure ends the parse with the error filled in.
class TavParser {
 public:
  TavParser(const std::vector<Token>& tokens, TavDefinition* tav, ParseError* error)
      : cursor_(tokens), tav_(tav), error_(error) {}

  bool Run() {
    SkipStatementEnds();
    if (!Header()) return false;
    bool ended = false;
    while (!ended) {
      SkipStatementEnds();
      if (!Statement(&ended)) return false;
    }
    SkipStatementEnds();
    if (cursor_.Peek().kind != TokenKind::kEndOfFile) return Fail("text after the End line");
    // The pane is built last because terminals may be declared in any order, even after steps, and
    // its elements are indexed by terminal position.
    tav_->pane = tav_->types.Pane(positions_);
    return true;
  }

 private:
  void SkipStatementEnds() {
    while (cursor_.Peek().kind == TokenKind::kEndOfStatement) cursor_.Next();
  }

  bool Header() {
    if (cursor_.Peek().kind == TokenKind::kEndOfFile) {
      return Fail("the file is empty", KR_ERR_TRUNCATED);
    }
    const Token& magic = cursor_.Next();
    const Token& version = cursor_.Next();
    if (magic.text != kMagic || version.kind != TokenKind::kNumber) {
      return Fail("not a Tav file: it must begin with \"KRTAV 1\"");
    }
    // The version is compared as written, so 1.0 is refused although it equals 1 in value.
    if (version.text != kFormatVersion) return Fail("unsupported Tav format " + version.text);
    return EndOfStatement();
  }

  bool Statement(bool* ended) {
    const Token& keyword = cursor_.Next();
    line_ = keyword.line;
    if (keyword.kind == TokenKind::kEndOfFile) {
      return Fail("the file ends before its End line", KR_ERR_TRUNCATED);
    }
    if (keyword.kind != TokenKind::kIdent) return Fail("expected a statement");
    if (keyword.text == "End") {
      *ended = true;
      return EndOfStatement();
    }
    if (keyword.text == "Terminal") return TerminalDeclaration();
    if (keyword.text == "Step") {
      // The step is filled in place at the end of the list. A failure may leave it half filled,
      // which does no harm as ParseTav then drops the whole definition.
      tav_->steps.emplace_back();
      return ParseStep(cursor_, *tav_, &tav_->steps.back(), error_);
    }
    return Setting(keyword.text);
  }

  bool Setting(const std::string& key) {
    const SettingInfo* setting = nullptr;
    for (const SettingInfo& info : kSettings) {
      if (key == info.key) setting = &info;
    }
    if (!setting) return Fail("unknown statement '" + key + "'");
    if (!settings_.insert(key).second) return Fail(key + " is set twice");
    if (!cursor_.TakePunct('=')) return Fail("expected '=' after " + key);
    const Token& value = cursor_.Next();
    if (value.kind != TokenKind::kIdent && value.kind != TokenKind::kText &&
        value.kind != TokenKind::kNumber) {
      return Fail("expected a value for " + key);
    }
    // A text setting keeps the token as written, so Version = 1.0 stores 1.0, and quotes are
    // optional around a single identifier. A number setting needs a number token, so a quoted 5 is
    // refused.
    if (setting->text) {
      tav_->*setting->text = value.text;
    } else if (!WholeNumber(value, INT32_MIN, INT32_MAX, &(tav_->*setting->number))) {
      return Fail(key + " must be a 32-bit whole number");
    }
    return EndOfStatement();
  }

  bool TerminalDeclaration() {
    Terminal terminal;
    if (!WholeNumber(cursor_.Next(), 0, kMaxTerminals - 1, &terminal.position)) {
      return Fail("a terminal position is a number from 0 to 255");
    }
    if (!cursor_.TakePunct('=')) return Fail("expected '=' after the terminal position");
    const Token& direction = cursor_.Next();
    if (direction.text != "in" && direction.text != "out") return Fail("expected in or out");
    terminal.output = direction.text == "out";
    const Token& name = cursor_.Next();
    // true and false are refused as names because a step reads them as literals, so such a
    // terminal could not be read as an operand.
    if (name.kind != TokenKind::kIdent || name.text == "true" || name.text == "false") {
      return Fail("expected a terminal name");
    }
    terminal.name = name.text;
    if (!cursor_.TakePunct(':')) return Fail("expected ':' before the data type");
    TypeDesc* type = nullptr;
    if (!ParseType(cursor_, tav_->types, &type, error_)) return false;
    terminal.type = type;
    if (cursor_.TakePunct('=')) {
      terminal.hasDefault = true;
      if (!ParseLiteral(cursor_, &terminal.defaultValue, error_) ||
          !CheckLiteral(*type, terminal.defaultValue, error_)) {
        return false;
      }
    }
    return AddTerminal(std::move(terminal), type) && EndOfStatement();
  }

  bool AddTerminal(Terminal terminal, TypeDesc* type) {
    if (tav_->Find(terminal.name)) {
      return Fail("terminal '" + terminal.name + "' is declared twice");
    }
    // Terminals may come in any order of position: declaring 5 first makes six entries with 0 to 4
    // null, and a later 2 fills its own. A null entry marks a free position, which is how a
    // duplicate is found.
    if (positions_.size() <= static_cast<size_t>(terminal.position)) {
      positions_.resize(terminal.position + 1, nullptr);
    }
    if (positions_[terminal.position]) return Fail("two terminals at one position");
    positions_[terminal.position] = type;
    tav_->terminals.push_back(std::move(terminal));
    return true;
  }

  bool WholeNumber(const Token& token, long double low, long double high, int32_t* out) {
    if (token.kind != TokenKind::kNumber) return false;
    const long double value = std::strtold(token.text.c_str(), nullptr);
    // The range test comes before the cast because casting a long double outside the int32_t range
    // is undefined. 1e3 gives 1000, while 2.5 fails the floor test.
    if (std::floor(value) != value || value < low || value > high) return false;
    *out = static_cast<int32_t>(value);
    return true;
  }

  bool EndOfStatement() {
    if (cursor_.AtStatementEnd()) return true;
    return Fail("unexpected '" + cursor_.Peek().text + "'");
  }

  bool Fail(const std::string& message, int32_t status = KR_ERR_MALFORMED) {
    *error_ = {status, line_ ? line_ : cursor_.Peek().line, message};
    return false;
  }

  TokenCursor cursor_;
  TavDefinition* tav_;
  ParseError* error_;
  std::vector<TypeDesc*> positions_;
  std::set<std::string> settings_;
  // Zero until the first statement; until then Fail reports the line of the next token instead.
  int line_ = 0;
};

std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// The pointer goes into the terminals vector, so adding a terminal may invalidate it.
const Terminal* TavDefinition::Find(std::string_view terminalName) const {
  for (const Terminal& terminal : terminals) {
    if (terminal.name == terminalName) return &terminal;
  }
  return nullptr;
}

std::shared_ptr<TavDefinition> ParseTav(std::string_view text, ParseError* error) {
  std::vector<Token> tokens;
  if (!CheckOutline(text, error) || !Tokenize(text, &tokens, error)) return nullptr;
  auto tav = std::make_shared<TavDefinition>();
  if (!TavParser(tokens, tav.get(), error).Run()) return nullptr;
  return tav;
}

std::shared_ptr<const TavDefinition> LoadTavFile(const std::string& path, ParseError* error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = {KR_ERR_FILE_NOT_FOUND, 0, "no such Tav file"};
    return nullptr;
  }
  if (info.st_size > kMaxTavFileSize) {
    *error = {KR_ERR_MALFORMED, 0, "the Tav file is larger than 1 MiB"};
    return nullptr;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // An empty file passes this test, since inserting no characters sets the fail bit on bytes and
  // not on file; ParseTav then reports it as empty.
  if (!file) {
    *error = {KR_ERR_FILE_NOT_FOUND, 0, "cannot read the Tav file"};
    return nullptr;
  }
  const std::string text = bytes.str();
  std::shared_ptr<TavDefinition> tav = ParseTav(text, error);
  if (!tav) return nullptr;
  tav->path = path;
  // The CRC-32 covers the raw bytes, so a changed comment or line break changes the checksum too.
  tav->checksum =
      static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
                                  static_cast<uInt>(text.size())));
  if (tav->name.empty()) tav->name = BaseName(path);
  return tav;
}

}  // namespace krengine
