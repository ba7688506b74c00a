/*
 * Turns the tokens of one step into an operation, a target terminal and a list of operands,
 * refusing operands of the wrong kind. ParseStep builds a StepParser, whose Run looks up the
 * operation and whose Operands calls the readers in the order the operands are written. Source
 * operands are appended to step->args, and StepRunner later finds them by index, so the two must
 * keep the same layout. The first failure fills the error and stops the parse.
 */
#include "tav_step_parser.h"

#include <cmath>
#include <limits>

#include "number_ops.h"
#include "request_calls.h"

namespace krengine {
namespace {

struct OpInfo {
  const char* name;
  StepOp op;
};

constexpr OpInfo kOps[] = {
    {"set", StepOp::kSet},
    {"copy", StepOp::kCopy},
    {"add", StepOp::kAdd},
    {"sub", StepOp::kSub},
    {"mul", StepOp::kMul},
    {"div", StepOp::kDiv},
    {"concat", StepOp::kConcat},
    {"sleep", StepOp::kSleep},
    {"wait_abort", StepOp::kWaitAbort},
    {"loop_until_stop", StepOp::kLoopUntilStop},
    {"fail", StepOp::kFail},
    {"request", StepOp::kRequest},
};

// The element type of upload records: local file, client file, content type, size.
bool IsFilesArray(const TypeDesc& type) {
  static TypeTable table;
  // Both statics are built once, on the first call, and the table stays alive as long as the type
  // it made.
  static const TypeDesc* files = [] {
    TypeDesc* text = table.Scalar(Kind::kString);
    return table.Array(table.Cluster({text, text, text, table.Scalar(Kind::kU32)}), 1);
  }();
  return SameType(type, *files);
}

constexpr long double kMaxPeriodMs = 3600000;

bool IsWhole(long double value, long double low, long double high) {
  return std::floor(value) == value && value >= low && value <= high;
}

class StepParser {
 public:
  StepParser(TokenCursor& cursor, const TavDefinition& tav, Step* step, ParseError* error)
      : cursor_(cursor), tav_(tav), step_(step), error_(error) {}

  bool Run() {
    const Token& name = cursor_.Next();
    // Set before anything can fail, because Fail reports this line.
    step_->line = name.line;
    const OpInfo* op = nullptr;
    for (const OpInfo& info : kOps) {
      if (name.kind == TokenKind::kIdent && name.text == info.name) op = &info;
    }
    if (!op) return Fail("unknown step '" + name.text + "'");
    step_->op = op->op;
    if (!Operands()) return false;
    // Without this test the spare operand in add sum a b c would be left for TavParser to read as
    // a new statement.
    if (!cursor_.AtStatementEnd()) {
      return Fail("unexpected '" + cursor_.Peek().text + "' in the step");
    }
    return true;
  }

 private:
  bool Operands() {
    // The && chains read the operands in written order: add sum a 2 sets the target to sum,
    // args[0] to a and args[1] to the literal 2.
    switch (step_->op) {
      case StepOp::kSet: return Target(nullptr) && SetLiteral();
      case StepOp::kCopy: return Copy();
      case StepOp::kAdd:
      case StepOp::kSub:
      case StepOp::kMul:
      case StepOp::kDiv: return Target(IsNumeric) && Number() && Number();
      case StepOp::kConcat: return Target(IsTextual) && Text() && Text() && MoreTexts();
      case StepOp::kSleep: return Number(0, std::numeric_limits<int32_t>::max());
      case StepOp::kWaitAbort: return true;
      case StepOp::kLoopUntilStop: return LoopUntilStop();
      case StepOp::kFail: return FailStep();
      case StepOp::kRequest: return Request();
    }
    return false;
  }

  // The next operand: a terminal name, or else a literal.
  bool NextOperand(const Terminal** terminal) {
    step_->args.emplace_back();
    Operand& operand = step_->args.back();
    const Token& token = cursor_.Peek();
    *terminal = nullptr;
    // An identifier other than true or false must be a terminal; it is not tried as a literal, so
    // a misspelled name is reported as unknown.
    if (token.kind == TokenKind::kIdent && token.text != "true" && token.text != "false") {
      cursor_.Next();
      *terminal = tav_.Find(token.text);
      if (!*terminal) return Fail("unknown terminal '" + token.text + "'");
      // The position is kept because a later Terminal statement may move the terminals vector and
      // leave a pointer dangling. A negative terminal in an operand marks a literal.
      operand.terminal = (*terminal)->position;
      return true;
    }
    if (cursor_.AtStatementEnd()) return Fail("the step needs more operands");
    return ParseLiteral(cursor_, &operand.literal, error_);
  }

  bool Target(bool (*accepts)(Kind)) {
    const Token& token = cursor_.Next();
    const Terminal* terminal = token.kind == TokenKind::kIdent ? tav_.Find(token.text) : nullptr;
    if (!terminal) return Fail("expected a terminal name, found '" + token.text + "'");
    if (accepts && !accepts(terminal->type->kind)) {
      return Fail("terminal '" + terminal->name + "' has the wrong type for this step");
    }
    step_->target = terminal->position;
    target_ = terminal;
    return true;
  }

  // Target must run first because the literal is checked against target_. Names are not looked up
  // here: taking a terminal's value is the work of copy.
  bool SetLiteral() {
    step_->args.emplace_back();
    return ParseLiteral(cursor_, &step_->args.back().literal, error_) &&
           CheckLiteral(*target_->type, step_->args.back().literal, error_);
  }

  bool Copy() {
    const Terminal* source = nullptr;
    if (!Target(nullptr) || !NextOperand(&source)) return false;
    if (!source) return Fail("copy needs a source terminal");
    std::string fault;
    if (!CanCopy(*target_->type, *source->type, &fault)) {
      return Fail("cannot copy '" + source->name + "' to '" + target_->name + "'" +
                  (fault.empty() ? "" : ": " + fault));
    }
    return true;
  }

  // With the default bounds any numeric literal passes, fractions included; a finite low also
  // demands a whole number within range. A terminal is checked by kind alone, because its value is
  // known only at run time, where StepRunner clamps a sleep time. So sleep 2.5 is refused, but a
  // terminal holding 2.5 is accepted and waits 2 ms.
  bool Number(long double low = -HUGE_VALL, long double high = HUGE_VALL) {
    const Terminal* terminal = nullptr;
    if (!NextOperand(&terminal)) return false;
    if (terminal) {
      return IsNumeric(terminal->type->kind) || Fail("'" + terminal->name + "' is not numeric");
    }
    const Literal& literal = step_->args.back().literal;
    if (literal.form != Literal::Form::kNumber) {
      return Fail("expected a number or a numeric terminal");
    }
    if (low != -HUGE_VALL && !IsWhole(literal.number, low, high)) {
      return Fail(literal.text + " is not a whole number in range");
    }
    return true;
  }

  bool Text() {
    const Terminal* terminal = nullptr;
    if (!NextOperand(&terminal)) return false;
    if (terminal) {
      return IsTextual(terminal->type->kind) ||
             Fail("'" + terminal->name + "' is not a String or Path");
    }
    return step_->args.back().literal.form == Literal::Form::kText ||
           Fail("expected a \"text\" or a String terminal");
  }

  bool MoreTexts() {
    while (!cursor_.AtStatementEnd()) {
      if (!Text()) return false;
    }
    return true;
  }

  bool LoopUntilStop() {
    const Terminal* stop = nullptr;
    if (!NextOperand(&stop)) return false;
    if (!stop || !IsAtomicNumber(stop->type->kind)) {
      return Fail("loop_until_stop needs a Bool, integer, SGL or DBL stop terminal");
    }
    // The period must be a literal, since its range can then be checked here and the runner reads
    // it straight from the literal. The bound of 3600000 ms is one hour.
    if (!Number(1, kMaxPeriodMs) || step_->args.back().terminal >= 0) {
      return Fail("loop_until_stop needs a period of 1 to 3600000 ms");
    }
    // Without a counter the target is not set, and StepRunner counts only when the target is zero
    // or more.
    if (cursor_.AtStatementEnd()) return true;
    return Target(IsAtomicNumber);
  }

  bool FailStep() {
    const Token& code = cursor_.Next();
    const long double value = std::strtold(code.text.c_str(), nullptr);
    // The code becomes the status the run ends with. -5 and 1e3 pass; 0 and 2.5 do not.
    if (code.kind != TokenKind::kNumber || value == 0 ||
        !IsWhole(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())) {
      return Fail("fail needs a non-zero 32-bit code");
    }
    step_->code = static_cast<int32_t>(value);
    if (cursor_.Peek().kind == TokenKind::kText) step_->message = cursor_.Next().text;
    return true;
  }

  // request <status> <call> <request id> <operands of the call...>
  bool Request() {
    if (!Target(IsAtomicNumber)) return false;
    const Token& name = cursor_.Next();
    step_->request = name.kind == TokenKind::kIdent ? FindRequestCall(name.text) : nullptr;
    if (!step_->request) return Fail("unknown request call '" + name.text + "'");
    // The request id becomes args[0], so the operands of the call begin at args[1]; PassOperands
    // and TakeOutputs count on this.
    if (!Number()) return false;
    for (RequestArg kind : step_->request->args) {
      if (!RequestOperand(kind)) return false;
    }
    return true;
  }

  bool RequestOperand(RequestArg kind) {
    const Terminal* terminal = nullptr;
    switch (kind) {
      case RequestArg::kTextIn:
        // Text admits Path terminals, which suits concat, but a request call is handed the
        // terminal's own slot, so the kind is narrowed to String.
        if (!Text()) return false;
        return step_->args.back().terminal < 0 || IsString(step_->args.back().terminal) ||
               Fail("request texts are String terminals or \"texts\"");
      case RequestArg::kNumberIn: return Number();
      case RequestArg::kTextOut:
        return NextOperand(&terminal) &&
               ((terminal && terminal->type->kind == Kind::kString) ||
                Fail("a request call writes its text into a String terminal"));
      case RequestArg::kNumberOut:
        return NextOperand(&terminal) &&
               ((terminal && IsAtomicNumber(terminal->type->kind)) ||
                Fail("a request call writes its number into a numeric terminal"));
      // A pair takes two operands for one entry of the call's list, so the operands after it shift
      // by one.
      case RequestArg::kPair: return TextArray() && TextArray();
      case RequestArg::kFiles:
        return NextOperand(&terminal) &&
               ((terminal && IsFilesArray(*terminal->type)) ||
                Fail("uploaded files go into a Cluster(String, String, String, U32)[] terminal"));
    }
    return false;
  }

  bool TextArray() {
    const Terminal* terminal = nullptr;
    if (!NextOperand(&terminal)) return false;
    const TypeDesc* type = terminal ? terminal->type : nullptr;
    return (type && type->kind == Kind::kArray && type->dims == 1 &&
            type->elements[0]->kind == Kind::kString) ||
           Fail("names and values go into String[] terminals");
  }

  // Searches by position because Text passes back no terminal; AddTerminal has made the positions
  // unique.
  bool IsString(int position) const {
    for (const Terminal& terminal : tav_.terminals) {
      if (terminal.position == position) return terminal.type->kind == Kind::kString;
    }
    return false;
  }

  bool Fail(const std::string& message) {
    *error_ = {KR_ERR_MALFORMED, step_->line, message};
    return false;
  }

  TokenCursor& cursor_;
  const TavDefinition& tav_;
  Step* step_;
  ParseError* error_;
  // Set by Target for the step being read; the terminals list does not change meanwhile, so the
  // pointer holds.
  const Terminal* target_ = nullptr;
};

}  // namespace

bool CanCopy(const TypeDesc& target, const TypeDesc& source, std::string* fault) {
  const bool scalarTarget = IsNumeric(target.kind) || IsTextual(target.kind);
  const bool scalarSource = IsNumeric(source.kind) || IsTextual(source.kind);
  if (scalarTarget && scalarSource) {
    // Numbers and texts convert both ways, except Path, which only takes texts.
    return !(target.kind == Kind::kPath && !IsTextual(source.kind)) &&
           !(source.kind == Kind::kPath && !IsTextual(target.kind));
  }
  if (SameType(target, source)) return true;
  // A cluster (or an array of them) may take some of another's fields, by name.
  const bool arrays =
      target.kind == Kind::kArray && source.kind == Kind::kArray && target.dims == source.dims;
  // Two arrays with the same number of dimensions are compared through their element types. An
  // array and a cluster do not match: the array itself stays in to or from and fails the cluster
  // test.
  const TypeDesc& to = arrays ? *target.elements[0] : target;
  const TypeDesc& from = arrays ? *source.elements[0] : source;
  if (to.kind != Kind::kCluster || from.kind != Kind::kCluster) return false;
  // The field mapping is thrown away; here only the verdict and the fault matter.
  std::vector<size_t> sources;
  return FieldsByName(to, from, &sources, fault);
}

bool ParseStep(TokenCursor& cursor, const TavDefinition& tav, Step* out, ParseError* error) {
  return StepParser(cursor, tav, out, error).Run();
}

}  // namespace krengine
