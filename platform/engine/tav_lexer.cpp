/*
 * Walks the source once from left to right, choosing a scanner by the character at the current
 * position, and appends what it finds to the caller's token list. Tokenize builds a Lexer for a
 * single call; Run drives Step until the text ends or a scanner returns false, and by then Fail
 * has stored the reason. Position, line and bracket depth are shared by the scanners, and the
 * depth decides whether a line break ends a statement. On failure the tokens found so far stay in
 * the caller's list.
 */
#include "tav_lexer.h"

#include <cctype>
#include <cstring>

#include "engine/kr_engine_types.h"

namespace krengine {
namespace {

constexpr int kMaxDepth = 64;

// The cast matters because the cctype functions are undefined for negative values, which a plain
// char of 0x80 or above can be.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class Lexer {
 public:
  Lexer(std::string_view source, std::vector<Token>* tokens, ParseError* error)
      : src_(source), tokens_(tokens), error_(error) {}

  bool Run() {
    while (pos_ < src_.size()) {
      if (!Step()) return false;
    }
    if (depth_ > 0) return Fail(KR_ERR_MALFORMED, "a bracket is not closed");
    // The last line may lack a line break, so its statement is ended here; a list with tokens in
    // it thus closes with an end-of-statement and an end-of-file token.
    EndStatement();
    tokens_->push_back({TokenKind::kEndOfFile, "", line_});
    return true;
  }

 private:
  bool Step() {
    const char c = src_[pos_];
    if (c == '\n') {
      if (depth_ == 0) EndStatement();
      ++line_;
      ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
    } else if (c == '#') {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    } else if (c == '"') {
      return Text();
    } else if (c == '@') {
      ++pos_;
      if (!Number(TokenKind::kTime)) {
        return Fail(KR_ERR_MALFORMED, "'@' must be followed by seconds");
      }
    } else if (IsIdentStart(c)) {
      Ident();
    } else if (!Number(TokenKind::kNumber)) {
      // Number leaves the position alone when it fails, so Punct looks at the same character.
      return Punct(c);
    }
    return true;
  }

  void Ident() {
    const size_t start = pos_;
    while (pos_ < src_.size() && IsIdentChar(src_[pos_])) ++pos_;
    Push(TokenKind::kIdent, std::string(src_.substr(start, pos_ - start)));
  }

  // [+-] digits [. digits] [e [+-] digits], or [+-] . digits ...
  bool Number(TokenKind kind) {
    size_t p = pos_;
    if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
    const size_t digitsStart = p;
    while (p < src_.size() && IsDigit(src_[p])) ++p;
    bool digits = p > digitsStart;
    if (p < src_.size() && src_[p] == '.') {
      const size_t fractionStart = ++p;
      while (p < src_.size() && IsDigit(src_[p])) ++p;
      digits = digits || p > fractionStart;
    }
    if (!digits) return false;
    if (p < src_.size() && (src_[p] == 'e' || src_[p] == 'E')) {
      size_t q = p + 1;
      if (q < src_.size() && (src_[q] == '+' || src_[q] == '-')) ++q;
      // An exponent counts only if a digit follows, so 1e-3 is one number while 1em becomes the
      // number 1 and the identifier em.
      if (q < src_.size() && IsDigit(src_[q])) {
        while (q < src_.size() && IsDigit(src_[q])) ++q;
        p = q;
      }
    }
    Push(kind, std::string(src_.substr(pos_, p - pos_)));
    pos_ = p;
    return true;
  }

  bool Text() {
    const int startLine = line_;
    std::string text;
    for (++pos_; pos_ < src_.size(); ++pos_) {
      const char c = src_[pos_];
      if (c == '"') {
        ++pos_;
        tokens_->push_back({TokenKind::kText, std::move(text), startLine});
        return true;
      }
      if (c == '\n') return Fail(KR_ERR_MALFORMED, "a text literal must end on its line");
      if (c != '\\') {
        text += c;
      } else if (!Escape(&text)) {
        return false;
      }
    }
    return Fail(KR_ERR_MALFORMED, "a text literal is not closed");
  }

  // Entered on the backslash and left on the last character of the escape, since the loop in Text
  // steps past it. For \x41 the two digits make 65, the letter A, and the position ends on the 1.
  bool Escape(std::string* text) {
    if (++pos_ >= src_.size()) return Fail(KR_ERR_MALFORMED, "a text literal is not closed");
    switch (src_[pos_]) {
      case 'n': *text += '\n'; return true;
      case 't': *text += '\t'; return true;
      case 'r': *text += '\r'; return true;
      case '0': *text += '\0'; return true;
      case '"': *text += '"'; return true;
      case '\\': *text += '\\'; return true;
      case 'x': break;
      default: return Fail(KR_ERR_MALFORMED, "unknown escape in a text literal");
    }
    if (pos_ + 2 >= src_.size() || !std::isxdigit(static_cast<unsigned char>(src_[pos_ + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(src_[pos_ + 2]))) {
      return Fail(KR_ERR_MALFORMED, "\\x needs two hexadecimal digits");
    }
    *text += static_cast<char>(std::stoi(std::string(src_.substr(pos_ + 1, 2)), nullptr, 16));
    pos_ += 2;
    return true;
  }

  bool Punct(char c) {
    if (!std::strchr("=:,()[]{}", c)) return Fail(KR_ERR_MALFORMED, "unexpected character");
    // One counter serves the three bracket kinds and does not match them up. Depth 64 is accepted
    // and a 65th open bracket is refused.
    if (std::strchr("([{", c) && ++depth_ > kMaxDepth) {
      return Fail(KR_ERR_MALFORMED, "brackets nest too deep");
    }
    if (std::strchr(")]}", c) && --depth_ < 0) return Fail(KR_ERR_MALFORMED, "unbalanced brackets");
    Push(TokenKind::kPunct, std::string(1, c));
    ++pos_;
    return true;
  }

  void Push(TokenKind kind, std::string text) {
    tokens_->push_back({kind, std::move(text), line_});
  }

  void EndStatement() {
    // Blank and comment lines add no second end mark, and none comes before the first token.
    if (!tokens_->empty() && tokens_->back().kind != TokenKind::kEndOfStatement) {
      tokens_->push_back({TokenKind::kEndOfStatement, "", line_});
    }
  }

  bool Fail(int32_t status, const char* message) {
    *error_ = {status, line_, message};
    return false;
  }

  std::string_view src_;
  std::vector<Token>* tokens_;
  ParseError* error_;
  size_t pos_ = 0;
  int line_ = 1;
  int depth_ = 0;
};

}  // namespace

bool Tokenize(std::string_view source, std::vector<Token>* tokens, ParseError* error) {
  return Lexer(source, tokens, error).Run();
}

}  // namespace krengine
