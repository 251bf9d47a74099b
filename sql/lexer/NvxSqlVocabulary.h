#pragma once
// The SQL dialect's vocabulary: token ids, the keyword table, the data-type
// names with their SQL type codes and engine column types, the function table
// (name, argument count, function code), the parts of EXTRACT and the texts
// that messages show for tokens. The tables are constant; lookups compare
// names without regard to ASCII case. The SQL names of encryption methods are
// foundation/NvxCrypt.h's NvxEncryptionMethodByName.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Token ids, in the alphabetical order of the token names. The scanner never
// produces DataType and Bar; both exist for the texts of "expected" messages.
enum class TNvxSqlToken : uint8_t {
  Action = 0, Add, All, Alter, And, Any, As, Asc, Asterisk, At,
  Between = 10, Both, By, Cascade, Case, Check, Column, Comma, Constraint, Contains,
  Containing = 20, Corresponding, Create, Dat, DataType, Default, Delete, Desc, Dictionary, Distinct,
  Div = 30, Divide, Dot, Drop, Else, Encryption, End, EndOfStatement, Equal, GreaterEqual,
  LessEqual = 40, Escape, Except, Exclamation, Exists, False, For, Foreign, From, Full,
  FulltextIndex = 50, Group, Greater, Has, Having, Identifier, In, Index, Inner, Insert,
  Intersect = 60, Into, Is, Join, Key, Language, Leading, LeftBracket, Left, Less,
  Level = 70, Like, Minus, Mod, Modify, No, Not, NotEqual, Null, Number,
  On = 80, Or, Order, Outer, Parameter, Password, Bar, Plus, Precision, Primary,
  Raster = 90, Name, References, Rename, Right, RightBracket, Select, Semicolon, Set, Some,
  Step = 100, String, Table, Then, To, Top, Trailing, True, Union, Unique,
  Update = 110, Values, When, Where,
};
inline constexpr int32_t kNvxSqlTokenCount = 114;

// The token id of a keyword (upper-case ASCII, as the scanner folds it);
// false when the word is no keyword. NUMERIC is read as NULL.
bool NvxSqlKeywordOf(std::string_view UpperWord, TNvxSqlToken& Token) noexcept;
// The text for messages: the first keyword with this id, else the token's
// descriptive text ("<identifier>") or punctuation ("("); empty when none.
std::string SqlTokenText(TNvxSqlToken Token);
// The keywords in table order with their ids (the scanner's lookup order).
struct TNvxSqlKeyword {
  std::string_view Name;
  TNvxSqlToken Token;
};
std::span<const TNvxSqlKeyword> NvxSqlKeywords() noexcept;

// ---- data types

// SQL type codes 1 to 21 (0: no type).
namespace NvxSqlType {
inline constexpr uint8_t None = 0, Integer = 1, SmallInt = 2, Byte = 3, Decimal = 4, Char = 5, VarChar = 6,
                         Time = 7, Date = 8, TimeStamp = 9, Boolean = 10, AutoInc = 11, LongVarChar = 12,
                         LongVarBinary = 13, WChar = 14, VarWChar = 15, LongVarWChar = 16, BigInt = 17, Link = 18,
                         Relation = 19, Enum = 20, Guid = 21;
}
inline constexpr uint8_t kNvxSqlTypeCount = 22; // codes 0 to 21

// The SQL type code of a data-type name; 0 when the name is no data type.
uint8_t SqlTypeOfName(std::string_view Name) noexcept;
// The name of the first data-type entry with this code ("DECIMAL" for 4);
// false (and Name unchanged) for a code no entry has.
bool SqlTypeName(uint8_t Code, std::string& Name);
// The engine column type of a code; 255 for 0 and for codes above 21.
uint8_t SqlTypeToColumnType(uint8_t Code) noexcept;
// The data-type names in table order with their codes.
struct TNvxSqlTypeName {
  std::string_view Name;
  uint8_t Code;
};
std::span<const TNvxSqlTypeName> NvxSqlTypeNames() noexcept;

// ---- functions

// Codes of the SQL built-ins (TSqlStdFunction). EXTRACT becomes one of
// ExtractYear .. ExtractWeek, TRIM one of TrimBoth .. TrimTrailing, CAST a
// cast node; LikePrefix and LikeUpperBound have no SQL name.
namespace NvxSqlFn {
inline constexpr uint8_t Max = 1, Min = 2, MaxN = 3, MinN = 4, First = 5, Last = 6, Avg = 7, Sum = 8, Ceiling = 9,
                         Count = 10, Pick = 11, Upper = 12, Lower = 13, Extract = 14, ExtractYear = 15,
                         ExtractMonth = 16, ExtractDay = 17, ExtractWeekday = 18, ExtractWeekdayName = 19,
                         ExtractHour = 20, ExtractMillisecond = 21, ExtractMinute = 22, ExtractSecond = 23,
                         ExtractWeek = 24, Floor = 25, FulltextRank = 26, Log = 27, MakeDateX = 28,
                         MakeDateTimeX = 29, MakeTimeX = 30, Substring = 31, Trim = 32, TrimBoth = 33,
                         TrimLeading = 34, TrimTrailing = 35, Cast = 36, Len = 37, Sin = 38, Cos = 39, ArcTan = 40,
                         Exp = 41, Frac = 42, Int = 43, Sqrt = 44, LikePrefix = 45, LikeUpperBound = 46,
                         CharLength = 47, CurrentDate = 48, CurrentTime = 49, CurrentTimeStamp = 50;
}

struct TNvxSqlFunctionEntry {
  std::string_view Name;
  uint32_t Word; // argument count << 16 | function code
  uint16_t ArgumentCount() const noexcept { return static_cast<uint16_t>(Word >> 16); }
  uint8_t Code() const noexcept { return static_cast<uint8_t>(Word & 0xFFFF); }
};
// The function code of a name; 0 when the name is no SQL function.
uint8_t SqlFunctionOfName(std::string_view Name) noexcept;
// The index of the first entry with this code, -1 when none.
int32_t SqlFunctionIndex(uint8_t Code) noexcept;
// The 35 entries in table order.
std::span<const TNvxSqlFunctionEntry> NvxSqlFunctions() noexcept;

// The function code an EXTRACT part names ("year" 15 .. "week" 24, ASCII
// case ignored); 0 when the word is no part.
uint8_t SqlExtractPartOfName(std::string_view Word) noexcept;
struct TNvxSqlExtractPart {
  std::string_view Name;
  uint8_t Code;
};
std::span<const TNvxSqlExtractPart> NvxSqlExtractParts() noexcept;
