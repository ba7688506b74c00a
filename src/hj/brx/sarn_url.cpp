#include "hj/brx/sarn_url.h"

#include "hj/brx/exception.h"

namespace hj::brx {
namespace {

constexpr wchar_t kPath = L'\\';
constexpr wchar_t kItem = L'.';
constexpr wchar_t kQuote = L'\'';

// Reads the text with a cursor; every test answers false past the end.
class Cursor {
 public:
  explicit Cursor(const WString& text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.Length(); }
  wchar_t Peek(uint32_t ahead = 0) const {
    return pos_ + ahead < text_.Length() ? text_[pos_ + ahead] : 0;
  }
  bool Is(wchar_t ch, uint32_t ahead = 0) const {
    return pos_ + ahead < text_.Length() && Peek(ahead) == ch;
  }
  bool IsSeparator() const { return Is(kPath) || Is(kItem); }
  bool AtParentGroup() const {
    return Is(kItem) && Is(kItem, 1) && (Is(kPath, 2) || pos_ + 2 == text_.Length());
  }
  void Skip(uint32_t count = 1) { pos_ += count; }
  uint32_t Position() const { return pos_; }

  // A plain name runs up to one of "\.'" or a line break.
  static bool EndsPlainName(wchar_t ch) {
    return ch == kPath || ch == kItem || ch == kQuote || ch == L'\r' || ch == L'\n';
  }
  // A machine name may not begin with one of these, and runs up to the first
  // of them that is not '.'.
  static bool EndsMachineName(wchar_t ch) {
    return EndsPlainName(ch) || ch == L'/' || ch == L' ' || ch == L'\t';
  }

  // A quoted name ('' stands for one quote) into out; false when unterminated.
  bool ReadQuoted(WString& out) {
    Skip();
    while (!AtEnd()) {
      if (Is(kQuote)) {
        if (!Is(kQuote, 1)) {
          Skip();
          return true;
        }
        Skip();
      }
      out += Peek();
      Skip();
    }
    return false;
  }
  void ReadPlain(WString& out) {
    while (!AtEnd() && !EndsPlainName(Peek())) {
      out += Peek();
      Skip();
    }
  }
  // A name of either form; false when empty, unterminated, or a quoted name is
  // followed by something other than a separator.
  bool ReadName(WString& out) {
    if (Is(kQuote)) return ReadQuoted(out) && (AtEnd() || IsSeparator());
    ReadPlain(out);
    return !out.IsEmpty();
  }
  bool SkipName() {
    WString ignored;
    return ReadName(ignored);
  }
  void ReadMachine(WString& out) {
    while (!AtEnd() && (Peek() == kItem || !EndsMachineName(Peek()))) {
      out += Peek();
      Skip();
    }
  }

 private:
  const WString& text_;
  uint32_t pos_ = 0;
};

// Leading "..\" groups, then nothing or name (separator name)* with at most
// one final '\'; the cursor must reach the end.
bool AcceptPath(Cursor& in) {
  while (in.AtParentGroup() && in.Is(kPath, 2)) {
    in.Skip(3);
    if (in.Is(kPath)) return false;
  }
  if (in.AtEnd()) return true;
  if (!in.SkipName()) return false;
  while (!in.AtEnd()) {
    const wchar_t separator = in.Peek();
    if (separator != kPath && separator != kItem) return false;
    in.Skip();
    if (in.AtEnd()) return separator == kPath;
    if (!in.SkipName()) return false;
  }
  return true;
}

// "\\" machine ["\" [name ["\" path]]], the path not starting with a separator.
bool AcceptMachinePath(Cursor& in) {
  in.Skip(2);
  if (in.AtEnd()) return true;
  if (in.Is(kPath)) return false;
  if (in.Is(kItem)) {
    in.Skip();
  } else {
    if (Cursor::EndsMachineName(in.Peek())) return false;
    WString machine;
    in.ReadMachine(machine);
  }
  if (in.AtEnd()) return true;
  if (!in.Is(kPath)) return false;
  in.Skip();
  if (in.AtEnd()) return true;
  if (in.IsSeparator() || !in.SkipName()) return false;
  if (in.AtEnd()) return true;
  if (!in.Is(kPath)) return false;
  in.Skip();
  if (in.IsSeparator()) return false;
  return AcceptPath(in);
}

}  // namespace

SarnURL::SarnURL(const WString& text) { Parse(text); }

SarnURL::~SarnURL() = default;

int32_t SarnURL::PathKind(const WString& text) {
  const bool rooted = text.Length() >= 1 && text[0] == kPath;
  if (!rooted) return kRelative;
  if (text.Length() < 2 || text[1] != kPath) return kRooted;
  return text.Length() >= 3 && text[2] == kItem ? kLocalMachine : kNamedMachine;
}

bool SarnURL::IsValid(const WString& text) {
  Cursor in(text);
  if (!in.Is(kPath)) return AcceptPath(in);
  if (in.Is(kPath, 1)) return AcceptMachinePath(in);
  in.Skip();
  return AcceptPath(in);
}

void SarnURL::Parse(const WString& text) {
  if (!IsValid(text)) HJ_THROW(exception::SyntaxError(NString(text)));
  kind_ = PathKind(text);
  Cursor in(text);
  wchar_t separator = 0;
  while (!in.AtEnd()) {
    Element element;
    element.separator = separator;
    if (in.Is(kPath) && in.Is(kPath, 1)) {
      in.Skip(2);
      if (in.AtEnd()) break;
      if (in.Is(kItem)) {
        in.Skip();  // the local machine adds no element and keeps the separator
        continue;
      }
      in.ReadMachine(element.name);
    } else {
      // The separator is skipped; a '.' at the very start begins a ".." instead.
      if (in.Is(kPath) || (in.Is(kItem) && in.Position() > 0)) in.Skip();
      if (in.AtEnd()) break;
      if (in.AtParentGroup()) {
        in.Skip(2);
        element.isParent = true;
      } else {
        in.ReadName(element.name);
      }
    }
    if (element.separator != 0 && element.separator != kPath && element.separator != kItem) {
      HJ_THROW(exception::SyntaxError(NString(WString(1, element.separator))));
    }
    if (!element.isParent && element.name.IsEmpty()) HJ_THROW(exception::SyntaxError());
    element.isFirst = element.separator == 0;
    separator = in.Peek();
    elements_.PushBack(element);
  }
}

}  // namespace hj::brx
