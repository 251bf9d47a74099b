// Group 207, texts: Note, NTimes, Exchange, Str, LeftStr, RightStr, FillStr,
// Subst, ToHtml, HexStr, NewGuid.

#include <algorithm>
#include <cstdio>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxRamFiles.h"
#include "platform/RandomGuid.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"
#include "storage/NvxServicesSlots.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;

// False, with 99 pending, for a result longer than texts may grow.
bool FitsText(TNvxMiscCall& Call, int64_t Length) {
  if (Length <= kNvxMiscMaxTextLength) return true;
  Call.Fail(NvxErr::OutOfMemory);
  return false;
}

// Str and Count, the arguments of NTimes, LeftStr and RightStr.
bool TextAndCount(TNvxMiscCall& Call, std::u16string& Text, int64_t& Count) {
  return Call.Text(kOpen, Text) && Call.Integer(kNext, Count) && Call.Close();
}

// 2 Note: with a text the note becomes it (unless the evaluation only tests);
// without an argument list the value is the note.
void Note(TNvxMiscCall& Call, TNvxVariant& Value) {
  if (!Call.Follows(kOpen)) return Value.SetString(Call.TestOnly() ? std::u16string() : Call.Note());
  std::u16string text;
  if (!Call.Text(kOpen, text) || !Call.Close()) return;
  if (!Call.TestOnly()) Call.Note() = text;
  Value.SetString(std::move(text));
}

// 27 NTimes: Str repeated Count times.
void NTimes(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text;
  int64_t count = 0;
  if (!TextAndCount(Call, text, count)) return;
  if (count <= 0 || text.empty()) return Value.SetString(u"");
  // A count beyond the limit fails before it can overflow the product.
  if (!FitsText(Call, count > kNvxMiscMaxTextLength ? count : count * static_cast<int64_t>(text.size()))) return;
  std::u16string result;
  result.reserve(text.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) result += text;
  Value.SetString(std::move(result));
}

// 28 Exchange: every occurrence of Old replaced by New, case-sensitive.
void Exchange(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text, old, replacement;
  if (!Call.Text(kOpen, text) || !Call.Text(kNext, old) || !Call.Text(kNext, replacement) || !Call.Close()) return;
  if (!old.empty() && replacement.size() > old.size()) {
    int64_t occurrences = 0;
    for (size_t at = text.find(old); at != std::u16string::npos; at = text.find(old, at + old.size())) ++occurrences;
    const int64_t growth = occurrences * static_cast<int64_t>(replacement.size() - old.size());
    if (!FitsText(Call, static_cast<int64_t>(text.size()) + growth)) return;
  }
  NvxReplaceAllW(text, old, replacement);
  Value.SetString(std::move(text));
}

// The first character of an optional one-character argument as a byte of
// code page 1252; Default when it was left out or is empty.
bool CharArgument(TNvxMiscCall& Call, char& Char) {
  std::u16string text;
  if (!Call.Text(kNext, text, false)) return false;
  if (!text.empty()) {
    const std::string ansi = NvxWideToAnsi(std::u16string_view(text).substr(0, 1));
    Char = ansi.empty() ? Char : ansi[0];
  }
  return true;
}

// The value of Str as a number: Nothing gives none (the empty text).
bool StrNumber(TNvxMiscCall& Call, const TNvxVariant& Value, double& Number) {
  TNvxCoreSolver& solver = Call.Solver();
  TNvxVariant converted;
  if (solver.IsAssignable(kEasyTypeInteger, Value.Kind(), true) &&
      solver.ConvertValue(converted, Value, false, kEasyTypeInteger) >= 0 && converted.Kind() == kEasyTypeInteger) {
    Number = static_cast<double>(converted.Integer());
    return true;
  }
  if (solver.IsAssignable(kEasyTypeReal, Value.Kind(), solver.StrictTyping()) &&
      solver.ConvertValue(converted, Value, false, kEasyTypeReal) >= 0 && converted.Kind() == kEasyTypeReal) {
    Number = converted.Real();
    return true;
  }
  Call.Fail(NvxErr::TypeMismatch, EasyTypeName(Value.Kind()) + u"->" + EasyTypeName(kEasyTypeReal));
  return false;
}

// 30 Str: the number formatted with Width, Precision, ThousandSeparator,
// FillChar and DecimalChar; an Integer of an enumeration column written as
// the argument gives the column's text for it.
void Str(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxVariant number;
  int64_t width = 1, precision = 0;
  TNvxServices* services = Call.Solver().Services();
  char thousands = 0, fill = ' ', decimal = services != nullptr ? services->DecimalSeparator : ',';
  TNvxColumnArgument enumeration;
  const bool fromEnumeration = Call.ColumnFollows(kOpen, enumeration) && enumeration.Type == ctEnum;
  if (!Call.Any(kOpen, number) || !Call.Integer(kNext, width, false) || !Call.Integer(kNext, precision, false) ||
      !CharArgument(Call, thousands) || !CharArgument(Call, fill) || !CharArgument(Call, decimal) || !Call.Close())
    return;
  if (number.IsNull()) return Value.SetString(u"");
  if (fromEnumeration && number.Kind() == kEasyTypeInteger) {
    std::string text;
    enumeration.Accessor->Relation().GetEnumValue(enumeration.Column, static_cast<int32_t>(number.Integer()), text);
    return Value.SetString(NvxAnsiToWide(text));
  }
  double x = 0;
  if (!StrNumber(Call, number, x)) return;
  const auto decimals = static_cast<int32_t>(std::clamp<int64_t>(precision, 0, 11));
  const auto columns = static_cast<int32_t>(std::clamp<int64_t>(width, 0, 80));
  Value.SetString(NvxAnsiToWide(NvxFormatFloat(columns, decimals, thousands, decimal, fill, x)));
}

// 35 LeftStr: the first Count characters.
void LeftStr(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text;
  int64_t count = 0;
  if (!TextAndCount(Call, text, count)) return;
  text.resize(static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(text.size()))));
  Value.SetString(std::move(text));
}

// 36 RightStr: the last Count characters.
void RightStr(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text;
  int64_t count = 0;
  if (!TextAndCount(Call, text, count)) return;
  const auto keep = static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(text.size())));
  Value.SetString(text.substr(text.size() - keep));
}

// 73 FillStr: Str cut or extended to Length, the added characters taken from
// FillStr in turn; an empty FillStr leaves Str as it is.
void FillStr(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text, fill;
  int64_t length = 0;
  if (!Call.Text(kOpen, text) || !Call.Text(kNext, fill, false) || !Call.Integer(kNext, length, false) ||
      !Call.Close())
    return;
  if (fill.empty()) return Value.SetString(std::move(text));
  length = std::max<int64_t>(length, 0);
  if (!FitsText(Call, length)) return;
  const size_t target = static_cast<size_t>(length);
  for (size_t next = 0; text.size() < target; next = (next + 1) % fill.size()) text.push_back(fill[next]);
  text.resize(target);
  Value.SetString(std::move(text));
}

// The text of a column of the current record in a slot for Subst: 0, -2
// when the slot holds no relation, -3 for a bad column, or the read's error.
int64_t ColumnText(TNvxMiscCall& Call, int64_t Slot, int64_t Column, std::u16string& Text) {
  INvxSolverAccessor* accessor = Slot >= kNvxFirstSlot && Slot <= kNvxLastSlot
                                     ? Call.SlotAccessor(static_cast<uint8_t>(Slot)) : nullptr;
  if (accessor == nullptr) return -2;
  TNvxRelation& relation = accessor->Relation();
  const int16_t type = Column >= 1 && Column <= relation.ColumnCount()
                           ? relation.GetColumnType(static_cast<int16_t>(Column)) : int16_t{-1};
  if (type < 0) return -3;
  const auto column = static_cast<int16_t>(Column);
  if (type == ctWideMemo) return relation.GetBlobWideText(accessor->RecordBuffer(), column, Text).Raw();
  if (type != ctMemo) {
    Text = accessor->FormatColumn(column);
    return 0;
  }
  std::string ansi;
  const TNvxResult read = relation.GetMemoText(accessor->RecordBuffer(), column, false, -1, ansi);
  Text = NvxAnsiToWide(ansi);
  return read.Raw();
}

// 74 Subst: the first occurrence of OldString in the RAM text replaced by
// NewString (a third argument is the replacement's mode): 0, or 1 when not
// found. An Integer instead of NewString is a slot, followed by a column
// number and an Integer without effect: that column's text of the current
// record is the replacement (0, or the result of ColumnText).
void Subst(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string old;
  TNvxVariant replacement;
  int64_t mode = 0, column = 0;
  if (!Call.Text(kOpen, old) || !Call.Any(kNext, replacement)) return;
  const bool fromColumn = replacement.Kind() == kEasyTypeInteger;
  if (!fromColumn && replacement.Kind() != kEasyTypeString)
    return Call.Fail(NvxErr::TypeMismatch, EasyTypeName(replacement.Kind()) + u"->" + EasyTypeName(kEasyTypeString));
  if ((fromColumn && !Call.Integer(kNext, column)) || !Call.Integer(kNext, mode, false) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  if (!fromColumn) return Value.SetInteger(RamTextReplace(old, replacement.Text(), static_cast<int32_t>(mode)));
  std::u16string text;
  const int64_t read = ColumnText(Call, replacement.Integer(), column, text);
  if (read < 0) return Value.SetInteger(read);
  RamTextReplace(old, text, 0);
}

// 75 ToHtml: every character not in Except replaced by its HTML entity.
void ToHtml(TNvxMiscCall& Call, TNvxVariant& Value) {
  std::u16string text, keep;
  if (!Call.Text(kOpen, text) || !Call.Text(kNext, keep, false) || !Call.Close()) return;
  NvxHtmlEncodeExceptW(text, keep);
  Value.SetString(std::move(text));
}

// 88 HexStr: the hexadecimal digits of the low 32 bits, at least Digits.
void HexStr(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t number = 0, digits = 0;
  if (!Call.Integer(kOpen, number) || !Call.Integer(kNext, digits, false) || !Call.Close()) return;
  if (!FitsText(Call, digits)) return;
  char buffer[16];
  const int written = std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(number));
  std::u16string text(static_cast<size_t>(std::max<int64_t>(digits - written, 0)), u'0');
  text += NvxAnsiToWide(std::string_view(buffer, static_cast<size_t>(written)));
  Value.SetString(std::move(text));
}

// 90 NewGuid: a new GUID's braced text; the all-zero GUID outside actions.
void NewGuid(TNvxMiscCall& Call, TNvxVariant& Value) {
  const TGUID guid = Call.MayAct() ? platform::NewRandomGuid() : TGUID{};
  Value.SetString(NvxAnsiToWide(NvxGuidToText(guid)));
}

constexpr TNvxMiscEntry kTextMembers[] = {
    {2, Note},      {27, NTimes},  {28, Exchange}, {30, Str},    {35, LeftStr},  {36, RightStr},
    {73, FillStr},  {74, Subst},   {75, ToHtml},   {88, HexStr}, {90, NewGuid},
};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscTextMembers() { return kTextMembers; }
