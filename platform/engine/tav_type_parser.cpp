/*
 * Recursive-descent parsing of data types from a token cursor into descriptors made by a
 * TypeTable. ParseType reads a base type and then an optional dimension suffix. ParseBase picks
 * the branch by kind, and ParseCluster calls ParseType again for its fields, so clusters and
 * arrays nest through each other. A false return means the ParseError has been filled, and callers
 * pass it up unchanged.
 */
#include "tav_type_parser.h"

#include <string>

namespace krengine {
namespace {

// Returns a constant false so that a caller can report and return in one statement.
bool Fail(ParseError* error, int32_t status, int line, const std::string& message) {
  *error = {status, line, message};
  return false;
}

bool Expect(TokenCursor& cursor, char c, ParseError* error) {
  if (cursor.TakePunct(c)) return true;
  return Fail(error, KR_ERR_MALFORMED, cursor.Peek().line, std::string("expected '") + c + "'");
}

bool ParseCluster(TokenCursor& cursor, TypeTable& types, TypeDesc** out, ParseError* error) {
  if (!Expect(cursor, '(', error)) return false;
  std::vector<TypeDesc*> fields;
  std::vector<std::string> names;
  do {
    names.emplace_back();
    // Two tokens of lookahead tell a field name from a type: in "x: I32" a colon follows the
    // identifier, in "I32, DBL" it does not.
    if (cursor.Peek().kind == TokenKind::kIdent && cursor.PeekSecond().kind == TokenKind::kPunct &&
        cursor.PeekSecond().text == ":") {
      names.back() = cursor.Next().text;  // values stay positional; copy may match by name
      cursor.Next();
    }
    // The entry is made first so ParseType can write into it; a nested cluster fills vectors of
    // its own, so the pointer stays valid.
    fields.push_back(nullptr);
    if (!ParseType(cursor, types, &fields.back(), error)) return false;
  } while (cursor.TakePunct(','));
  if (!Expect(cursor, ')', error)) return false;
  *out = types.Cluster(fields, std::move(names));
  return true;
}

bool ParseAnalogWaveform(TokenCursor& cursor, TypeTable& types, TypeDesc** out, ParseError* error) {
  if (!Expect(cursor, '(', error)) return false;
  const Token& sample = cursor.Next();
  Kind kind;
  if (sample.kind != TokenKind::kIdent || !KindByName(sample.text, &kind)) {
    return Fail(error, KR_ERR_UNKNOWN_TYPE, sample.line,
                "unknown sample type '" + sample.text + "'");
  }
  // Complex and Bool samples pass this test too.
  if (!IsNumeric(kind)) {
    return Fail(error, KR_ERR_MALFORMED, sample.line, "waveform samples must be numeric");
  }
  if (!Expect(cursor, ')', error)) return false;
  *out = types.AnalogWaveform(kind);
  return true;
}

bool ParseBase(TokenCursor& cursor, TypeTable& types, TypeDesc** out, ParseError* error) {
  const Token& name = cursor.Next();
  if (name.kind != TokenKind::kIdent) {
    return Fail(error, KR_ERR_MALFORMED, name.line, "expected a data type");
  }
  Kind kind;
  if (!KindByName(name.text, &kind)) {
    return Fail(error, KR_ERR_UNKNOWN_TYPE, name.line, "unknown data type '" + name.text + "'");
  }
  switch (kind) {
    case Kind::kCluster: return ParseCluster(cursor, types, out, error);
    case Kind::kAnalogWaveform: return ParseAnalogWaveform(cursor, types, out, error);
    case Kind::kDigitalWaveform: *out = types.DigitalWaveform(); return true;
    default: *out = types.Scalar(kind); return true;
  }
}

}  // namespace

bool ParseType(TokenCursor& cursor, TypeTable& types, TypeDesc** out, ParseError* error) {
  if (!ParseBase(cursor, types, out, error)) return false;
  if (!cursor.IsPunct('[')) return true;
  const int line = cursor.Next().line;
  // One more than the number of commas: [] gives 1, [,] gives 2 and [,,] gives 3.
  uint32_t dims = 1;
  while (cursor.TakePunct(',')) ++dims;
  if (!Expect(cursor, ']', error)) return false;
  if (dims > kMaxArrayDims) return Fail(error, KR_ERR_MALFORMED, line, "too many array dimensions");
  if (cursor.IsPunct('[')) {
    return Fail(error, KR_ERR_MALFORMED, line, "an array of arrays needs a Cluster in between");
  }
  *out = types.Array(*out, dims);
  return true;
}

}  // namespace krengine
