// Literal values of Tav files (defaults and "set" steps): numbers, true and
// false, "texts", @timestamps, [arrays] and {clusters}. A literal is parsed
// without a type and then checked against the type it initialises, so a
// checked literal always converts. Plain values; no shared state.
#pragma once

#include <string>
#include <vector>

#include "engine/kr_engine_types.h"
#include "tav_lexer.h"
#include "type_desc.h"

namespace krengine {

struct Literal {
  enum class Form { kNumber, kBool, kText, kTime, kList, kTuple };
  Form form = Form::kNumber;
  long double number = 0;      // kNumber (exact for every 64-bit integer)
  bool flag = false;           // kBool
  std::string text;            // kText; kNumber keeps its source text
  KRTimestamp time{};          // kTime
  std::vector<Literal> items;  // kList, kTuple
  int line = 0;
};

bool ParseLiteral(TokenCursor& cursor, Literal* out, ParseError* error);

// Refuses a literal that does not fit `type`: wrong form, a number out of
// range or not whole for an integer type, an array that is not rectangular
// or too large.
bool CheckLiteral(const TypeDesc& type, const Literal& literal, ParseError* error);

// The sizes per dimension of a checked array literal, outermost first.
std::vector<int64_t> ArrayShape(const Literal& literal, uint32_t dims);
// The innermost items of a checked array literal in row-major order.
void FlattenArray(const Literal& literal, uint32_t dims, std::vector<const Literal*>* out);

}  // namespace krengine
