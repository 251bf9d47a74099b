/*
 * Renders a parsed column definition in two forms: FillColumnInfo produces the engine's column
 * description, while GetTypeText and GetSqlText produce SQL text. SqlType decides which of Size,
 * Precision and Specification carry meaning, so a new type has to be considered in the switches of
 * both forms. The SQL text leaves out precisions that equal their defaults.
 */
#include "sql/statement/NvxSqlColumnDefinition.h"

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/lexer/NvxSqlVocabulary.h"

namespace {

namespace S = NvxSqlType;

// GetTypeText omits a precision equal to these values, so they must agree with what the parser
// assumes when none is written; otherwise the text would read back as a different type.
constexpr int32_t kDefaultFloatPrecision = 4;
constexpr int32_t kDefaultTimePrecision = 3;
constexpr int32_t kDefaultAutoIncPrecision = 1;
constexpr uint8_t kMayStayEmpty = 0x20;

std::u16string Number(int32_t N) { return NvxAnsiToWide(std::to_string(N)); }

// An auto-number's display text: "[x]" becomes "${x}".
std::string AutoIncDetail(const std::string& Specification) {
  if (Specification.empty()) return "$1";
  std::string detail;
  for (const char ch : Specification) {
    if (ch == '[') detail += "${";
    else if (ch == ']') detail += "}";
    else detail.push_back(ch);
  }
  return detail;
}

} // namespace

// The DEFAULT tree has a single owner, so a copy gets its own clone and either definition can be
// changed or destroyed alone.
TNvxSqlColumnDefinition::TNvxSqlColumnDefinition(const TNvxSqlColumnDefinition& Source)
    : Name(Source.Name), SqlType(Source.SqlType), Size(Source.Size), Precision(Source.Precision),
      Specification(Source.Specification), Nullable(Source.Nullable),
      default_(Source.default_ ? Source.default_->Clone() : nullptr) {}

void TNvxSqlColumnDefinition::FillColumnInfo(TNvxColumnInfoRec& Info) const {
  Info.Name = Name.substr(0, TNvxColumnInfoRec::kNameField - 1);
  Info.Type = static_cast<int16_t>(SqlTypeToColumnType(SqlType));
  switch (SqlType) {
    case S::Decimal:
    case S::Time:
    case S::AutoInc: Info.Size = Precision; break;
    case S::Char:
    case S::VarChar:
    case S::WChar:
    case S::VarWChar: Info.Size = Size; break;
    default: break;
  }
  if (SqlType == S::AutoInc) Info.Detail = AutoIncDetail(Specification);
  else if (SqlType == S::Link || SqlType == S::Relation || SqlType == S::Enum) Info.Detail = Specification;
  // The cut comes after the brackets were rewritten, and each "[" has grown by one character, so
  // the longer text is what must fit.
  Info.Detail = Info.Detail.substr(0, TNvxColumnInfoRec::kTextField - 1);
  Info.Attributes = Nullable ? kMayStayEmpty : 0;
  if (default_) Info.Formula = NvxWideToAnsi(default_->ToNativeText()).substr(0, TNvxColumnInfoRec::kTextField - 1);
}

std::u16string TNvxSqlColumnDefinition::GetTypeText() const {
  std::string name;
  // A type code without a name gives an empty text, with no nullability either.
  if (!SqlTypeName(SqlType, name)) return {};
  std::u16string text = NvxAnsiToWide(name);
  switch (SqlType) {
    case S::Decimal:
      if (Precision != kDefaultFloatPrecision) text += u"(" + Number(Precision) + u")";
      break;
    case S::Char:
    case S::VarChar:
    case S::WChar:
    case S::VarWChar: text += u"(" + Number(Size) + u")"; break;
    case S::Time:
      if (Precision != kDefaultTimePrecision) text += u"(" + Number(Precision) + u")";
      break;
    case S::AutoInc:
      // Specification "R[1]" with precision 5 gives both arguments, with precision 1 only the
      // text, and an empty specification with precision 5 gives "(5)".
      if (!Specification.empty())
        text += u"(" + NvxSqlTextLiteral(NvxAnsiToWide(Specification)) +
                (Precision != kDefaultAutoIncPrecision ? u", " + Number(Precision) : u"") + u")";
      else if (Precision != kDefaultAutoIncPrecision)
        text += u"(" + Number(Precision) + u")";
      // Auto-numbers return early because their ending differs: a nullable one is written UNIQUE,
      // and one that is not gets no ending instead of NOT NULL.
      return text + (Nullable ? u" UNIQUE" : u"");
    case S::Link:
    case S::Relation: text += u"(" + NvxSqlNameText(NvxAnsiToWide(Specification)) + u")"; break;
    case S::Enum: {
      text += u"(";
      size_t start = 0;
      // For "a,b" start goes 0, 2, 4 and the loop ends past size 3. Allowing start to equal the
      // size keeps an empty last name after a trailing comma. std::min turns "no comma found" into
      // the end of the text.
      while (!Specification.empty() && start <= Specification.size()) {
        const size_t comma = std::min(Specification.find(',', start), Specification.size());
        if (start > 0) text += u", ";
        text += NvxSqlNameText(NvxAnsiToWide(Specification.substr(start, comma - start)));
        start = comma + 1;
      }
      text += u")";
      break;
    }
    default: break;
  }
  return text + (Nullable ? u"" : u" NOT NULL");
}

// Nullability belongs to the type text and so precedes the default, as in CHAR(20) NOT NULL
// DEFAULT and its expression.
std::u16string TNvxSqlColumnDefinition::GetSqlText() const {
  std::u16string text = NvxSqlNameText(NvxAnsiToWide(Name)) + u" " + GetTypeText();
  if (default_) text += u" DEFAULT " + default_->ToSqlText();
  return text;
}
