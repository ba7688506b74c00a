// Splits the text of a Tav file into tokens. A statement ends at a line
// break outside brackets, so long literals may span lines. Comments run from
// '#' to the end of the line. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krengine {

// Why a Tav file was refused: an engine status and a message with its line.
struct ParseError {
  int32_t status = 0;
  int line = 0;
  std::string message;
};

enum class TokenKind { kIdent, kNumber, kText, kTime, kPunct, kEndOfStatement, kEndOfFile };

struct Token {
  TokenKind kind;
  std::string text;  // identifier, number or time digits, decoded text, or the punctuation
  int line;
};

bool Tokenize(std::string_view source, std::vector<Token>* tokens, ParseError* error);

// Reads tokens of one file in order; never runs past the end-of-file token.
class TokenCursor {
 public:
  explicit TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens) {}
  const Token& Peek() const { return tokens_[index_]; }
  // The token after the next one (the end-of-file token when there is none).
  const Token& PeekSecond() const {
    return tokens_[index_ + (Peek().kind == TokenKind::kEndOfFile ? 0 : 1)];
  }
  const Token& Next() {
    const Token& token = tokens_[index_];
    if (token.kind != TokenKind::kEndOfFile) ++index_;
    return token;
  }
  bool IsPunct(char c) const { return Peek().kind == TokenKind::kPunct && Peek().text[0] == c; }
  bool TakePunct(char c) {
    if (!IsPunct(c)) return false;
    Next();
    return true;
  }
  bool AtStatementEnd() const {
    return Peek().kind == TokenKind::kEndOfStatement || Peek().kind == TokenKind::kEndOfFile;
  }

 private:
  const std::vector<Token>& tokens_;
  size_t index_ = 0;
};

}  // namespace krengine
