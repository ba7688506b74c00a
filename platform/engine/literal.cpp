/*
 * Reads value tokens into a tree of Literal nodes and checks such a tree against a type.
 * ParseLiteral takes one value and uses ParseItems for a bracketed one, which calls ParseLiteral
 * again for each item. CheckLiteral picks the rule by the type's kind, and its array and cluster
 * helpers call it again for their elements. The first mismatch fills the ParseError, and its false
 * is handed up through the recursion.
 */
#include "literal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace krengine {
namespace {

// Caps the elements of one array literal, all dimensions multiplied, at 1,048,576.
constexpr int64_t kMaxArrayElements = int64_t{1} << 20;

bool Fail(ParseError* error, int line, const std::string& message) {
  *error = {KR_ERR_MALFORMED, line, message};
  return false;
}

// "[-]seconds[.fraction]" into seconds since 1904 and a binary fraction.
bool ParseTime(const std::string& text, KRTimestamp* out) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++pos;
  uint64_t whole = 0;
  for (; pos < text.size() && text[pos] != '.'; ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    // Tested before the multiplication: a whole that passes grows to at most 2^62 + 5, so neither
    // the cast to int64_t nor the negation below can overflow.
    if (whole > (uint64_t{1} << 62) / 10) return false;
    whole = whole * 10 + static_cast<uint64_t>(text[pos] - '0');
  }
  // 19 fraction digits resolve 2^-63 s; later ones are ignored. digits < scale
  // <= 10^19 keeps digits << 64 inside 128 bits.
  unsigned __int128 digits = 0;
  unsigned __int128 scale = 1;
  int used = 0;
  // Steps over the point; without one, pos is already at the end and the fraction stays 0.
  // Characters past the 19th digit must still be digits.
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    if (used++ < 19) {
      digits = digits * 10 + static_cast<unsigned>(text[pos] - '0');
      scale *= 10;
    }
  }
  uint64_t fraction = static_cast<uint64_t>((digits << 64) / scale);
  int64_t seconds = static_cast<int64_t>(whole);
  if (negative) {
    seconds = -seconds;
    // The fraction counts upward from seconds, so a negative time borrows one second: -1.25
    // becomes seconds -2 and fraction 0.75 * 2^64. A zero fraction must not borrow, or -1 would
    // turn into -2.
    if (fraction != 0) {
      seconds -= 1;
      fraction = ~fraction + 1;
    }
  }
  *out = {fraction, seconds};
  return true;
}

// Expects the opening bracket to be taken already. An empty list ends at once; after a comma a
// value must follow, so [1,] fails in ParseLiteral on the closing bracket.
bool ParseItems(TokenCursor& cursor, char close, Literal* out, ParseError* error) {
  if (cursor.TakePunct(close)) return true;
  do {
    out->items.emplace_back();
    if (!ParseLiteral(cursor, &out->items.back(), error)) return false;
  } while (cursor.TakePunct(','));
  if (cursor.TakePunct(close)) return true;
  return Fail(error, cursor.Peek().line, std::string("expected ',' or '") + close + "'");
}

bool CheckNumber(Kind kind, const Literal& literal, ParseError* error) {
  if (literal.form != Literal::Form::kNumber) {
    return Fail(error, literal.line, std::string("expected a number for ") + InfoOf(kind).name);
  }
  const long double value = literal.number;
  long double low = 0;
  long double high = 0;
  switch (kind) {
    case Kind::kI8:
      low = INT8_MIN;
      high = INT8_MAX;
      break;
    case Kind::kI16:
      low = INT16_MIN;
      high = INT16_MAX;
      break;
    case Kind::kI32:
      low = INT32_MIN;
      high = INT32_MAX;
      break;
    case Kind::kI64:
      low = static_cast<long double>(INT64_MIN);
      high = static_cast<long double>(INT64_MAX);
      break;
    case Kind::kU8: high = UINT8_MAX; break;
    case Kind::kU16: high = UINT16_MAX; break;
    case Kind::kU32: high = UINT32_MAX; break;
    case Kind::kU64: high = static_cast<long double>(UINT64_MAX); break;
    case Kind::kSgl:
    case Kind::kCsg:
      low = -FLT_MAX;
      high = FLT_MAX;
      break;
    case Kind::kDbl:
    case Kind::kCdb:
      low = -DBL_MAX;
      high = DBL_MAX;
      break;
    // The kinds left take any finite value. strtold gives infinity for a number too big for long
    // double, and that is refused here.
    default: return std::isfinite(value) || Fail(error, literal.line, "number out of range");
  }
  // Relies on the order of Kind, with the integer kinds up to kU64. 1e3 counts as whole, 2.5 does
  // not.
  const bool integral = kind <= Kind::kU64;
  if (integral && std::floor(value) != value) {
    return Fail(error, literal.line, literal.text + " is not a whole number");
  }
  // Written as a negated test so that NaN, which fails both comparisons, is refused too. For U8
  // low stays 0, so 255 passes while 256 and -1 fail.
  if (!(value >= low && value <= high)) {
    return Fail(error, literal.line, literal.text + " is out of range for " + InfoOf(kind).name);
  }
  return true;
}

// Compares each list, level by level, with the sizes ArrayShape took from the first items.
// [[1,2],[3]] has shape {2, 2}, so its second row fails with size 1.
bool CheckShape(const Literal& literal, uint32_t dims, const std::vector<int64_t>& shape,
                uint32_t level, ParseError* error) {
  if (literal.form != Literal::Form::kList) {
    return Fail(error, literal.line, "expected [ for a level of an array");
  }
  if (static_cast<int64_t>(literal.items.size()) != shape[level]) {
    return Fail(error, literal.line, "array literal is not rectangular");
  }
  if (level + 1 == dims) return true;
  for (const Literal& item : literal.items) {
    if (!CheckShape(item, dims, shape, level + 1, error)) return false;
  }
  return true;
}

bool CheckArray(const TypeDesc& type, const Literal& literal, ParseError* error) {
  if (literal.form != Literal::Form::kList) {
    return Fail(error, literal.line, "expected [ for an array");
  }
  const std::vector<int64_t> shape = ArrayShape(literal, type.dims);
  int64_t count = 1;
  // Clamping to one past the limit at each step keeps the product from overflowing: 1024 by 1025
  // becomes 1048577 and is refused, while 1024 by 1024 just passes.
  for (int64_t size : shape) count = std::min(count * size, kMaxArrayElements + 1);
  if (count > kMaxArrayElements) return Fail(error, literal.line, "array literal is too large");
  if (!CheckShape(literal, type.dims, shape, 0, error)) return false;
  // Flattening waits for CheckShape, since FlattenArray takes the levels above the last to be
  // lists.
  std::vector<const Literal*> items;
  FlattenArray(literal, type.dims, &items);
  for (const Literal* item : items) {
    if (!CheckLiteral(*type.elements[0], *item, error)) return false;
  }
  return true;
}

bool CheckTuple(const TypeDesc& cluster, const Literal& literal, ParseError* error) {
  if (literal.form != Literal::Form::kTuple) {
    return Fail(error, literal.line, "expected { for a cluster");
  }
  if (literal.items.size() != cluster.elements.size()) {
    return Fail(error, literal.line,
                "expected " + std::to_string(cluster.elements.size()) + " cluster elements");
  }
  // Items match the cluster's elements by position, so the equal counts checked above keep both
  // indexes in range.
  for (size_t i = 0; i < literal.items.size(); ++i) {
    if (!CheckLiteral(*cluster.elements[i], literal.items[i], error)) return false;
  }
  return true;
}

}  // namespace

bool ParseLiteral(TokenCursor& cursor, Literal* out, ParseError* error) {
  const Token& token = cursor.Next();
  out->line = token.line;
  switch (token.kind) {
    case TokenKind::kNumber:
      out->form = Literal::Form::kNumber;
      out->text = token.text;
      out->number = std::strtold(token.text.c_str(), nullptr);
      return true;
    case TokenKind::kText:
      out->form = Literal::Form::kText;
      out->text = token.text;
      return true;
    case TokenKind::kTime:
      out->form = Literal::Form::kTime;
      return ParseTime(token.text, &out->time) ||
             Fail(error, token.line, "bad timestamp @" + token.text);
    case TokenKind::kIdent:
      out->form = Literal::Form::kBool;
      out->flag = token.text == "true";
      return out->flag || token.text == "false" ||
             Fail(error, token.line, "expected a value, found '" + token.text + "'");
    case TokenKind::kPunct:
      if (token.text[0] == '[' || token.text[0] == '{') {
        const bool list = token.text[0] == '[';
        out->form = list ? Literal::Form::kList : Literal::Form::kTuple;
        // The closing bracket must match the opening one, so [1} is refused.
        return ParseItems(cursor, list ? ']' : '}', out, error);
      }
      break;
    default: break;
  }
  return Fail(error, token.line, "expected a value");
}

bool CheckLiteral(const TypeDesc& type, const Literal& literal, ParseError* error) {
  switch (type.kind) {
    case Kind::kBool:
      // The numbers 0 and 1 also fit a Bool; 2 or 0.5 does not.
      if (literal.form == Literal::Form::kBool || (literal.form == Literal::Form::kNumber &&
                                                   (literal.number == 0 || literal.number == 1))) {
        return true;
      }
      return Fail(error, literal.line, "expected true or false");
    case Kind::kString:
    case Kind::kPath:
      return literal.form == Literal::Form::kText ||
             Fail(error, literal.line, "expected a \"text\"");
    case Kind::kTimestamp:
      return literal.form == Literal::Form::kTime ||
             Fail(error, literal.line, "expected an @timestamp");
    case Kind::kArray: return CheckArray(type, literal, error);
    case Kind::kCluster: return CheckTuple(type, literal, error);
    case Kind::kAnalogWaveform:
    case Kind::kDigitalWaveform:
    case Kind::kDigitalData: return CheckTuple(*type.components, literal, error);
    default: return CheckNumber(type.kind, literal, error);
  }
}

// Follows the first item of each level and leaves the sizes below an empty level at 0:
// [[1,2,3],[4,5,6]] with dims 2 gives {2, 3}, and [] with dims 3 gives {0, 0, 0}. CheckArray also
// calls it before the shape is verified.
std::vector<int64_t> ArrayShape(const Literal& literal, uint32_t dims) {
  std::vector<int64_t> shape(dims, 0);
  const Literal* level = &literal;
  for (uint32_t d = 0; d < dims && level; ++d) {
    shape[d] = static_cast<int64_t>(level->items.size());
    level = level->items.empty() ? nullptr : &level->items[0];
  }
  return shape;
}

// Appends to out without clearing it. The pointers lead into literal, which must outlive them
// unchanged.
void FlattenArray(const Literal& literal, uint32_t dims, std::vector<const Literal*>* out) {
  for (const Literal& item : literal.items) {
    if (dims > 1) {
      FlattenArray(item, dims - 1, out);
    } else {
      out->push_back(&item);
    }
  }
}

}  // namespace krengine
