// The arguments of the declaring statements, read into records.

#include "runtime/compiler/NvxDeclarationText.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"

namespace {

// The cast is needed because isalpha is undefined for negative char values. Bytes from 0x80 up
// count as letters, so accented letters may stand in names.
bool IsNameStart(char C) { return std::isalpha(static_cast<unsigned char>(C)) || C == '_' || (C & 0x80) != 0; }
bool IsNamePart(char C) { return IsNameStart(C) || std::isdigit(static_cast<unsigned char>(C)); }

// A position in the text and the column it stands for; the first error wins.
class TCursor {
public:
  TCursor(std::string_view Text, int32_t Column) : text_(Text), base_(Column) {}

  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool AtEnd() {
    SkipBlanks();
    return at_ >= text_.size();
  }
  char Peek() {
    SkipBlanks();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  // Blanks are skipped first, so that the column is that of the next token and not of the gap
  // before it.
  int32_t Column() {
    SkipBlanks();
    return base_ + static_cast<int32_t>(at_);
  }
  bool Accept(char C) {
    if (Peek() != C) return false;
    ++at_;
    return true;
  }
  // A name; empty when none stands here.
  std::string Word() {
    SkipBlanks();
    const size_t start = at_;
    // A digit may follow but not begin a name: "2x" gives an empty word and leaves the position on
    // the 2.
    if (at_ < text_.size() && IsNameStart(text_[at_]))
      while (at_ < text_.size() && IsNamePart(text_[at_])) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }
  // The next word, when it equals Keyword (case-blind); else nothing is read.
  bool AcceptWord(std::string_view Keyword) {
    // The word has to be read before it can be compared, so a mismatch puts the position back to
    // where it was, before any skipped blanks.
    const size_t saved = at_;
    if (NvxCompareShort(Word(), Keyword) == 0) return true;
    at_ = saved;
    return false;
  }
  bool Number(int64_t& Value) {
    SkipBlanks();
    const char* first = text_.data() + at_;
    // Reading stops at the first character that does not fit, so "12.5" gives 12 and leaves ".5".
    // A value too large for 64 bits is an error and leaves the position alone.
    const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), Value);
    if (error != std::errc() || end == first) return false;
    at_ += static_cast<size_t>(end - first);
    return true;
  }
  bool Real(double& Value) {
    SkipBlanks();
    const char* first = text_.data() + at_;
    const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), Value);
    // from_chars also accepts "inf" and "nan", which the isfinite test turns away.
    if (error != std::errc() || end == first || !std::isfinite(Value)) return false;
    at_ += static_cast<size_t>(end - first);
    return true;
  }
  // A text in single or double quotes: false when none begins here, or
  // with Unclosed set when its closing quote is missing.
  bool Quoted(std::string& Text, bool& Unclosed) {
    const char quote = Peek();
    Unclosed = false;
    if (quote != '\'' && quote != '"') return false;
    // There is no escape for a quote: the text ends at the next quote of the same kind, while the
    // other kind may stand inside it.
    const size_t close = text_.find(quote, at_ + 1);
    if (close == std::string_view::npos) {
      Unclosed = true;
      return false;
    }
    Text = std::string(text_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    return true;
  }
  size_t Offset() const { return at_; }
  void MoveTo(size_t Offset) { at_ = Offset; }
  // Gives just the next character, as the argument of an error, or an empty string at the end of
  // the text.
  std::string Rest() {
    SkipBlanks();
    return std::string(text_.substr(at_, 1));
  }

  TNvxDeclarationError Error;
  bool Fail(int16_t Number, std::string_view Argument) {
    // The column is that of the next unread token, so callers must not read past the offending one
    // before they fail. The result is false in either case, so that readers can return it
    // directly.
    if (Error.Number == 0) Error = {Number, std::string(Argument), Column()};
    return false;
  }

private:
  std::string_view text_;
  int32_t base_;
  size_t at_ = 0;
};

bool ReadName(TCursor& C, TNvxDeclaredName& Name) {
  // Taken before the word is read, as reading moves the position past it.
  Name.Column = C.Column();
  Name.Name = C.Word();
  return !Name.Name.empty() || C.Fail(NvxErr::SyntaxError, C.Rest());
}

// A variable group up to its end (no check of what follows).
bool ReadGroup(TCursor& C, bool ParameterMode, TNvxVariableGroup& Group) {
  const size_t start = C.Offset();
  if (ParameterMode && C.AcceptWord("var")) Group.ByReference = true;
  else C.MoveTo(start);
  do {
    const size_t before = C.Offset();
    // Tested before each name, so "a, var b: T" fails at its "var". Outside parameter mode a
    // leading "var" ends here too. Going back first makes the error point at the word itself.
    if (C.AcceptWord("var")) {
      C.MoveTo(before);
      return C.Fail(NvxErr::TextNotAllowedHere, "var");
    }
    TNvxDeclaredName name;
    if (!ReadName(C, name)) return false;
    Group.Names.push_back(std::move(name));
  } while (C.Accept(','));
  if (!C.Accept(':')) return C.Fail(NvxErr::Expected, ":");
  Group.TypeColumn = C.Column();
  // In a parameter "Record" gets no special treatment and is read as a type name. Here the table's
  // name follows it, and TypeColumn moves on to that name.
  if (!ParameterMode && C.AcceptWord("Record")) {
    Group.IsRecord = true;
    Group.TypeColumn = C.Column();
  }
  Group.TypeName = C.Word();
  if (Group.TypeName.empty()) return C.Fail(NvxErr::SyntaxError, C.Rest());
  if (!C.Accept('[')) return true;
  Group.HasDimensions = true;
  do {
    int64_t bound = 0;
    // The bound is read in 64 bits, so that one above INT32_MAX is refused before it is narrowed.
    if (!C.Number(bound) || bound < 0 || bound > INT32_MAX) return C.Fail(NvxErr::SyntaxError, C.Rest());
    Group.Dimensions.push_back(static_cast<int32_t>(bound));
  } while (C.Accept(','));
  return C.Accept(']') || C.Fail(NvxErr::Expected, "]");
}

// Nothing but blanks and at most one ";" may follow.
bool ReadEnd(TCursor& C, bool SemicolonRequired) {
  const bool semicolon = C.Accept(';');
  if (SemicolonRequired && !semicolon) return C.Fail(NvxErr::Expected, ";");
  // A second ";" or any other leftover is an error: "a: T;;" fails at its second semicolon.
  return C.AtEnd() || C.Fail(NvxErr::Expected, ";");
}

bool ReadResultType(TCursor& C, std::string& Type, int32_t& Column) {
  // A result type is optional: without a colon this succeeds and leaves Type empty.
  if (!C.Accept(':')) return true;
  Column = C.Column();
  Type = C.Word();
  return !Type.empty() || C.Fail(NvxErr::SyntaxError, C.Rest());
}

bool ReadRoutineParameter(TCursor& C, TNvxRoutineParameter& Parameter) {
  const size_t start = C.Offset();
  if (C.AcceptWord("var")) Parameter.ByReference = true;
  else C.MoveTo(start);
  if (!ReadName(C, Parameter.Name)) return false;
  if (!C.Accept(':')) return C.Fail(NvxErr::Expected, ":");
  Parameter.TypeColumn = C.Column();
  Parameter.TypeName = C.Word();
  if (Parameter.TypeName.empty()) return C.Fail(NvxErr::SyntaxError, C.Rest());
  // Without "as" the native name stays empty, and what comes next is left for the caller, which
  // looks for ";" or ")".
  if (!C.AcceptWord("as")) return true;
  Parameter.NativeColumn = C.Column();
  Parameter.NativeName = C.Word();
  return !Parameter.NativeName.empty() || C.Fail(NvxErr::SyntaxError, C.Rest());
}

} // namespace

TNvxDeclarationError NvxReadVariableGroup(std::string_view Text, int32_t Column, bool ParameterMode,
                                          TNvxVariableGroup& Group) {
  TCursor c(Text, Column);
  // Neither result is needed here, since a failure in either step is already recorded in the
  // cursor's error.
  if (ReadGroup(c, ParameterMode, Group)) ReadEnd(c, false);
  return c.Error;
}

TNvxDeclarationError NvxReadProcedureHead(std::string_view Text, int32_t Column, TNvxProcedureHead& Head) {
  TCursor c(Text, Column);
  if (!ReadName(c, Head.Name)) return c.Error;
  // The second Accept takes the ")" of an empty list, so "()" means the same as no parentheses.
  if (c.Accept('(') && !c.Accept(')')) {
    do {
      // The group is filled in place, so after an error Head may hold a partly read parameter.
      if (!ReadGroup(c, true, Head.Parameters.emplace_back())) return c.Error;
    } while (c.Accept(';'));
    if (!c.Accept(')')) return c.Fail(NvxErr::Expected, ")"), c.Error;
  }
  if (ReadResultType(c, Head.ResultType, Head.ResultColumn)) ReadEnd(c, false);
  return c.Error;
}

TNvxDeclarationError NvxReadConstant(std::string_view Text, int32_t Column, TNvxConstantDeclaration& Constant) {
  TCursor c(Text, Column);
  if (!ReadName(c, Constant.Name)) return c.Error;
  if (!c.Accept('=')) return c.Fail(NvxErr::SyntaxError, c.Rest()), c.Error;
  bool unclosed = false;
  if (c.Quoted(Constant.Text, unclosed)) {
    Constant.IsText = true;
  } else {
    // The position is still on the opening quote, which becomes the error's argument.
    if (unclosed) return c.Fail(NvxErr::TypeMismatch, c.Rest()), c.Error;
    // The sign is taken apart from the digits, so blanks may stand between them: "- 5" is -5.
    const bool negative = c.Accept('-');
    const size_t start = c.Offset();
    int64_t whole = 0;
    // The literal is read twice from the same place, as a whole number and as a real. It is an
    // integer only if both readings end at the same offset: "12" does, while for "12.5" the first
    // stops after 12 and the second after 12.5.
    const bool integer = c.Number(whole);
    const size_t afterWhole = c.Offset();
    c.MoveTo(start);
    double real = 0;
    if (!c.Real(real)) return c.Fail(NvxErr::TypeMismatch, c.Rest()), c.Error;
    Constant.IsInteger = integer && c.Offset() == afterWhole;
    // Meaningful only with IsInteger set: for 12.5 it holds 12.
    Constant.Integer = negative ? -whole : whole;
    Constant.Number = negative ? -real : real;
  }
  ReadEnd(c, true);
  return c.Error;
}

TNvxDeclarationError NvxReadRoutineDeclaration(std::string_view Text, int32_t Column,
                                               TNvxRoutineDeclaration& Routine) {
  TCursor c(Text, Column);
  if (!ReadName(c, Routine.Name)) return c.Error;
  if (c.Accept('(') && !c.Accept(')')) {
    do {
      if (!ReadRoutineParameter(c, Routine.Parameters.emplace_back())) return c.Error;
    } while (c.Accept(';'));
    if (!c.Accept(')')) return c.Fail(NvxErr::Expected, ")"), c.Error;
  }
  if (!ReadResultType(c, Routine.ResultType, Routine.ResultColumn)) return c.Error;
  if (!c.AcceptWord("LIBRARY")) return c.Fail(NvxErr::Expected, "LIBRARY"), c.Error;
  bool unclosed = false;
  // The library must be quoted. A missing opening quote and a missing closing one give the same
  // error.
  if (!c.Quoted(Routine.Library, unclosed)) return c.Fail(NvxErr::Expected, "'"), c.Error;
  ReadEnd(c, false);
  return c.Error;
}
