// The default-string grammar against a plain reading of its rules, with the
// escapes as Boost.Spirit's c_escape_ch_p reads them over (signed) char: an
// octal escape of up to three digits stops at 127 (a larger one is a backslash
// and one character), a hex escape of one or two digits above 127 refuses the
// text, any other character after a backslash is taken as it is.
#include <optional>
#include <utility>

#include "fuzz_text.h"
#include "service_model/routing/default_string_parser.h"
#include "service_model/common/service_model_status.h"

namespace belmix::fuzz {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<std::vector<Pair>> Pairs() {
    std::vector<Pair> pairs;
    for (;;) {
      Blanks();
      if (!Take(':')) return std::nullopt;
      const size_t nameStart = pos_;
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      if (pos_ == nameStart) return std::nullopt;
      const std::string_view name = text_.substr(nameStart, pos_ - nameStart);
      Blanks();
      if (!Take('=')) return std::nullopt;
      Blanks();
      const std::optional<std::string_view> value = Quoted();
      if (!value) return std::nullopt;
      Blanks();
      pairs.emplace_back(name, *value);
      if (pos_ == text_.size()) return pairs;
      if (!Take(',')) return std::nullopt;
    }
  }

 private:
  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  static int Digit(char c, int radix) {
    int digit = radix;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    return digit < radix ? digit : -1;
  }

  void Blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool Take(char c) {
    if (pos_ == text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Up to maxDigits digits of radix at pos_: their count when at least one was
  // read and the value fits in a signed char, else 0.
  size_t Number(int radix, size_t maxDigits) const {
    int value = 0;
    size_t count = 0;
    while (count < maxDigits && pos_ + count < text_.size()) {
      const int digit = Digit(text_[pos_ + count], radix);
      if (digit < 0) break;
      value = value * radix + digit;
      ++count;
    }
    return value <= 127 ? count : 0;
  }

  // The escape after a backslash at pos_ - 1; false when there is none.
  bool Escape() {
    if (pos_ == text_.size()) return false;
    if (const size_t octal = Number(8, 3)) {
      pos_ += octal;
      return true;
    }
    if (text_[pos_] == 'x' || text_[pos_] == 'X') {
      ++pos_;
      const size_t hex = Number(16, 2);
      pos_ += hex;
      return hex > 0;
    }
    ++pos_;
    return true;
  }

  std::optional<std::string_view> Quoted() {
    if (!Take('"')) return std::nullopt;
    const size_t start = pos_;
    for (;;) {
      if (pos_ == text_.size()) return std::nullopt;
      const char c = text_[pos_++];
      if (c == '"') return text_.substr(start, pos_ - 1 - start);
      if (c == '\\' && !Escape()) return std::nullopt;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace
}  // namespace belmix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace belmix::fuzz;
  const hj::brx::WString text = TextFromInput(data, size);
  belmix::DefaultStringParser parser;
  belmix::DefaultStringParser::Pairs pairs;
  hj::brx::StatusChain status;
  parser.parse(pairs, text, status);

  const std::string narrow = Narrow(text);
  const auto expected = Reader(narrow).Pairs();
  Check(status.code == (expected ? 0 : belmix::kStatusParseFailure), "accepted or refused");
  if (expected) {
    Check(pairs.size() == expected->size(), "pair count");
    for (size_t i = 0; i < pairs.size(); ++i) {
      Check(Narrow(pairs[i].first) == (*expected)[i].first, "name");
      Check(Narrow(pairs[i].second) == (*expected)[i].second, "value as written");
    }
  }

  belmix::DefaultStringParser::Pairs untouched;
  parser.parse(untouched, text, status);  // an error status stays as it is
  Check(expected || (untouched.empty() && status.code == belmix::kStatusParseFailure),
        "a parse on an error status does nothing");
  return 0;
}
