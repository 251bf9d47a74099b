// The vocabulary tables of the SQL dialect and their lookups.

#include "sql/lexer/NvxSqlVocabulary.h"

#include <array>
#include <iterator>

namespace {

using T = TNvxSqlToken;

// In the scanner's lookup order; the first equal entry gives the id.
constexpr TNvxSqlKeyword kKeywords[] = {
    {"ACTION", T::Action},       {"ADD", T::Add},
    {"ALL", T::All},             {"ALTER", T::Alter},
    {"AND", T::And},             {"ANY", T::Any},
    {"AS", T::As},               {"ASC", T::Asc},
    {"ASCENDING", T::Asc},       {"AT", T::At},
    {"BETWEEN", T::Between},     {"BOTH", T::Both},
    {"BY", T::By},               {"CASCADE", T::Cascade},
    {"CASE", T::Case},           {"CHECK", T::Check},
    {"COLUMN", T::Column},       {"CONSTRAINT", T::Constraint},
    {"CONTAINS", T::Contains},   {"CONTAINING", T::Containing},
    {"CORRESPONDING", T::Corresponding}, {"CREATE", T::Create},
    {"DAT", T::Dat},             {"DEFAULT", T::Default},
    {"DELETE", T::Delete},       {"DESC", T::Desc},
    {"DESCENDING", T::Desc},     {"DICTIONARY", T::Dictionary},
    {"DISTINCT", T::Distinct},   {"DIV", T::Div},
    {"DROP", T::Drop},           {"ELSE", T::Else},
    {"ENCRYPTION", T::Encryption}, {"END", T::End},
    {"ESCAPE", T::Escape},       {"EXCEPT", T::Except},
    {"EXISTS", T::Exists},       {"FALSE", T::False},
    {"FOR", T::For},             {"FOREIGN", T::Foreign},
    {"FROM", T::From},           {"FULL", T::Full},
    {"FULLTEXTINDEX", T::FulltextIndex}, {"GROUP", T::Group},
    {"HAS", T::Has},             {"HAVING", T::Having},
    {"IN", T::In},               {"INDEX", T::Index},
    {"INNER", T::Inner},         {"INSERT", T::Insert},
    {"INTERSECT", T::Intersect}, {"INTO", T::Into},
    {"IS", T::Is},               {"JOIN", T::Join},
    {"KEY", T::Key},             {"LANGUAGE", T::Language},
    {"LEADING", T::Leading},     {"LEFT", T::Left},
    {"LEVEL", T::Level},         {"LIKE", T::Like},
    {"MOD", T::Mod},             {"MODIFY", T::Modify},
    {"NO", T::No},               {"NOT", T::Not},
    {"NULL", T::Null},           {"NUMERIC", T::Null},
    {"ON", T::On},               {"OR", T::Or},
    {"ORDER", T::Order},         {"OUTER", T::Outer},
    {"PASSWORD", T::Password},   {"PRECISION", T::Precision},
    {"PRIMARY", T::Primary},     {"RASTER", T::Raster},
    {"REFERENCES", T::References}, {"RENAME", T::Rename},
    {"RIGHT", T::Right},         {"SELECT", T::Select},
    {"SET", T::Set},             {"SOME", T::Some},
    {"STEP", T::Step},           {"TABLE", T::Table},
    {"THEN", T::Then},           {"TO", T::To},
    {"TOP", T::Top},             {"TRAILING", T::Trailing},
    {"TRUE", T::True},           {"UNION", T::Union},
    {"UNIQUE", T::Unique},       {"UPDATE", T::Update},
    {"VALUES", T::Values},       {"WHEN", T::When},
    {"WHERE", T::Where},
};

// The texts of the tokens that are no keywords.
struct TTokenText {
  TNvxSqlToken Token;
  std::string_view Text;
};
// Matched by token id after the keywords; a new token that is no keyword needs an entry here, or
// SqlTokenText returns an empty string for it.
constexpr TTokenText kOtherTexts[] = {
    {T::Asterisk, "*"},           {T::Comma, ","},
    {T::DataType, "<data type>"}, {T::Divide, "/"},
    {T::Dot, "."},                {T::EndOfStatement, "<end of statement>"},
    {T::Equal, "="},              {T::GreaterEqual, ">="},
    {T::LessEqual, "<="},         {T::Exclamation, "!"},
    {T::Greater, ">"},            {T::Identifier, "<identifier>"},
    {T::LeftBracket, "("},        {T::Less, "<"},
    {T::Minus, "-"},              {T::NotEqual, "!="},
    {T::Number, "<number>"},      {T::Parameter, ":"},
    {T::Bar, "|"},                {T::Plus, "+"},
    {T::Name, "<name of table, index, column etc.>"}, {T::RightBracket, ")"},
    {T::Semicolon, ";"},          {T::String, "<string>"},
};

namespace Ty = NvxSqlType;

// In alphabetical order; SqlTypeName gives the first name of a code.
constexpr TNvxSqlTypeName kTypeNames[] = {
    {"AUTOINC", Ty::AutoInc},         {"BIGINT", Ty::BigInt},       {"BOOLEAN", Ty::Boolean},
    {"BYTE", Ty::Byte},               {"CHAR", Ty::Char},           {"DATE", Ty::Date},
    {"DECIMAL", Ty::Decimal},         {"DOUBLE", Ty::Decimal},      {"ENUM", Ty::Enum},
    {"FLOAT", Ty::Decimal},           {"GUID", Ty::Guid},           {"INTEGER", Ty::Integer},
    {"LINK", Ty::Link},               {"LONGVARBINARY", Ty::LongVarBinary}, {"LONGVARCHAR", Ty::LongVarChar},
    {"LONGVARWCHAR", Ty::LongVarWChar}, {"REAL", Ty::Decimal},      {"RELATION", Ty::Relation},
    {"SMALLINT", Ty::SmallInt},       {"TIME", Ty::Time},           {"TIMESTAMP", Ty::TimeStamp},
    {"VARCHAR", Ty::VarChar},         {"VARWCHAR", Ty::VarWChar},   {"WCHAR", Ty::WChar},
};

// Indexed by SQL type code: the engine column type (255: none).
constexpr std::array<uint8_t, kNvxSqlTypeCount> kColumnTypes{255, 16, 2, 4, 3, 1,  1,  13, 6,  17, 5,
                                                              9,   7, 11, 18, 18, 19, 20, 10, 12, 8, 21};

// Packs an entry's two numbers into the layout TNvxSqlFunctionEntry unpacks: the count goes to the
// upper 16 bits, the code to the lower. Fn(2, F::MaxN) is 2 << 16 | 3 = 0x20003, from which
// ArgumentCount() gives 2 and Code() gives 3.
constexpr uint32_t Fn(uint16_t Arguments, uint8_t Code) { return static_cast<uint32_t>(Arguments) << 16 | Code; }
namespace F = NvxSqlFn;

// The position of an entry is what SqlFunctionIndex returns, so inserting or moving one changes
// the index of those behind it. Names are compared at full length, so MAX standing before MAXN
// does not hide it.
constexpr TNvxSqlFunctionEntry kFunctions[] = {
    {"ARCTAN", Fn(1, F::ArcTan)},
    {"AVG", Fn(1, F::Avg)},
    {"CAST", Fn(1, F::Cast)},
    {"CEILING", Fn(1, F::Ceiling)},
    {"CHAR_LENGTH", Fn(1, F::CharLength)},
    {"COS", Fn(1, F::Cos)},
    {"COUNT", Fn(1, F::Count)},
    {"CURRENT_DATE", Fn(0, F::CurrentDate)},
    {"CURRENT_TIME", Fn(0, F::CurrentTime)},
    {"CURRENT_TIMESTAMP", Fn(0, F::CurrentTimeStamp)},
    {"EXP", Fn(1, F::Exp)},
    {"EXTRACT", Fn(1, F::Extract)},
    {"FIRST", Fn(1, F::First)},
    {"FLOOR", Fn(1, F::Floor)},
    {"FRAC", Fn(1, F::Frac)},
    {"FULLTEXTRANK", Fn(2, F::FulltextRank)},
    {"INT", Fn(1, F::Int)},
    {"LAST", Fn(1, F::Last)},
    {"LEN", Fn(1, F::Len)},
    {"LOG", Fn(1, F::Log)},
    {"LOWER", Fn(1, F::Lower)},
    {"MAKEDATEX", Fn(3, F::MakeDateX)},
    {"MAKEDATETIMEX", Fn(7, F::MakeDateTimeX)},
    {"MAKETIMEX", Fn(4, F::MakeTimeX)},
    {"MAX", Fn(1, F::Max)},
    {"MIN", Fn(1, F::Min)},
    {"MAXN", Fn(2, F::MaxN)},
    {"MINN", Fn(2, F::MinN)},
    {"PICK", Fn(2, F::Pick)},
    {"SIN", Fn(1, F::Sin)},
    {"SQRT", Fn(1, F::Sqrt)},
    {"SUM", Fn(1, F::Sum)},
    {"SUBSTRING", Fn(0, F::Substring)},
    {"TRIM", Fn(1, F::Trim)},
    {"UPPER", Fn(1, F::Upper)},
};

constexpr TNvxSqlExtractPart kExtractParts[] = {
    {"year", F::ExtractYear},
    {"month", F::ExtractMonth},
    {"day", F::ExtractDay},
    {"weekday", F::ExtractWeekday},
    {"weekdayname", F::ExtractWeekdayName},
    {"hour", F::ExtractHour},
    {"millisecond", F::ExtractMillisecond},
    {"minute", F::ExtractMinute},
    {"second", F::ExtractSecond},
    {"week", F::ExtractWeek},
};

// Fails the build when an entry is added or lost by accident; a deliberate change to a table has
// to change its count here too.
static_assert(std::size(kKeywords) == 93 && std::size(kTypeNames) == 24 && std::size(kFunctions) == 35 &&
              std::size(kExtractParts) == 10);

// Shifts a to z by the fixed distance of 32, as 'a' (97) to 'A' (65), without asking the locale.
// Other bytes pass unchanged, so letters outside ASCII still differ by case.
constexpr char AsciiUpper(char Ch) noexcept { return Ch >= 'a' && Ch <= 'z' ? static_cast<char>(Ch - 32) : Ch; }

bool SameIgnoringAsciiCase(std::string_view A, std::string_view B) noexcept {
  // Equal lengths are a precondition of the loop below, which indexes B with A's bounds; the test
  // also keeps a mere prefix from matching.
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

} // namespace

// Compares exactly, without folding: SELECT is found, select is not, so the caller has to
// upper-case the word first. Token is written on a match and keeps its value otherwise.
bool NvxSqlKeywordOf(std::string_view UpperWord, TNvxSqlToken& Token) noexcept {
  for (const TNvxSqlKeyword& keyword : kKeywords)
    if (keyword.Name == UpperWord) {
      Token = keyword.Token;
      return true;
    }
  return false;
}

std::string SqlTokenText(TNvxSqlToken Token) {
  // The first entry with the id wins, so table order picks the spelling shown: ASC stands before
  // ASCENDING, and T::Asc gives "ASC".
  for (const TNvxSqlKeyword& keyword : kKeywords)
    if (keyword.Token == Token) return std::string(keyword.Name);
  for (const TTokenText& other : kOtherTexts)
    if (other.Token == Token) return std::string(other.Text);
  return {};
}

std::span<const TNvxSqlKeyword> NvxSqlKeywords() noexcept { return kKeywords; }

// Several names may lead to one code: DOUBLE, FLOAT and REAL give 4 just as DECIMAL does. No entry
// has code 0, so 0 is unambiguous as the answer for an unknown name.
uint8_t SqlTypeOfName(std::string_view Name) noexcept {
  for (const TNvxSqlTypeName& type : kTypeNames)
    if (SameIgnoringAsciiCase(type.Name, Name)) return type.Code;
  return 0;
}

bool SqlTypeName(uint8_t Code, std::string& Name) {
  // The first match decides for codes with several names, so the way there and back may change the
  // spelling: FLOAT gives code 4, and code 4 gives DECIMAL.
  for (const TNvxSqlTypeName& type : kTypeNames)
    if (type.Code == Code) {
      Name = type.Name;
      return true;
    }
  return false;
}

// The bound test must come before the index, as code 22 would read past the 22 entries. Code 0
// yields 255 from the table itself. The mapping cannot be reversed: codes 5 and 6 both give 1,
// codes 14 and 15 both give 18.
uint8_t SqlTypeToColumnType(uint8_t Code) noexcept { return Code < kColumnTypes.size() ? kColumnTypes[Code] : 255; }

std::span<const TNvxSqlTypeName> NvxSqlTypeNames() noexcept { return kTypeNames; }

// Returns the code without the argument count; that has to be read from the entry, which
// SqlFunctionIndex helps to find. Codes start at 1, so 0 can stand for an unknown name.
uint8_t SqlFunctionOfName(std::string_view Name) noexcept {
  for (const TNvxSqlFunctionEntry& function : kFunctions)
    if (SameIgnoringAsciiCase(function.Name, Name)) return function.Code();
  return 0;
}

// Turns a code into a position in the span of NvxSqlFunctions: 40 gives 0 (ARCTAN), 7 gives 1
// (AVG). Codes without an entry, such as 15 for ExtractYear, give -1, so test the result before
// indexing.
int32_t SqlFunctionIndex(uint8_t Code) noexcept {
  for (size_t i = 0; i < std::size(kFunctions); ++i)
    if (kFunctions[i].Code() == Code) return static_cast<int32_t>(i);
  return -1;
}

std::span<const TNvxSqlFunctionEntry> NvxSqlFunctions() noexcept { return kFunctions; }

// The result shares the number space of the function codes, so it can stand in place of the
// Extract code. Whole words are compared: WEEKDAY gives 18 and WEEKDAYNAME gives 19.
uint8_t SqlExtractPartOfName(std::string_view Word) noexcept {
  for (const TNvxSqlExtractPart& part : kExtractParts)
    if (SameIgnoringAsciiCase(part.Name, Word)) return part.Code;
  return 0;
}

std::span<const TNvxSqlExtractPart> NvxSqlExtractParts() noexcept { return kExtractParts; }
