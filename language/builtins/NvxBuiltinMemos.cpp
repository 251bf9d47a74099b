// Group 207, memo columns, programs and sums over columns: MemoStr,
// MemoLen, ReadMemo, CopyMemo, Memo2Html, ExecProg, FSum.


#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxFileValues.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;
// ExecProg reads program files in lines of this width.
constexpr int32_t kProgramLineWidth = 256;

bool MemoColumn(TNvxMiscCall& Call, TNvxColumnArgument& Column) {
  return Call.Column(kOpen, {ctMemo, ctWideMemo}, NvxErr::MemoFieldExpected, Column);
}

// 57 MemoStr: in the run pass the memo's text, at most Length (255)
// characters (all for 0 or below).
void MemoStr(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  int64_t length = 255;
  if (!MemoColumn(Call, column) || !Call.Integer(kNext, length, false) || !Call.Close()) return;
  Value.SetString(u"");
  if (!Call.InRunPass()) return;
  TNvxRelation& relation = column.Accessor->Relation();
  const uint8_t* record = column.Accessor->RecordBuffer();
  std::u16string text;
  std::string ansi;
  const TNvxResult read = column.Type == ctWideMemo ? relation.GetBlobWideText(record, column.Column, text)
                                                    : relation.GetMemoText(record, column.Column, false, -1, ansi);
  if (read.Failed()) return Call.Fail(read.ErrorNumber());
  if (column.Type != ctWideMemo) text = NvxAnsiToWide(ansi);
  if (length > 0 && static_cast<uint64_t>(length) < text.size()) text.resize(static_cast<size_t>(length));
  Value.SetString(std::move(text));
}

// 63 MemoLen: in the run pass the memo's length in characters.
void MemoLen(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  if (!MemoColumn(Call, column) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.InRunPass()) return;
  TNvxRelation& relation = column.Accessor->Relation();
  const uint8_t* record = column.Accessor->RecordBuffer();
  const bool wide = column.Type == ctWideMemo;
  const TNvxNumberResult size =
      wide ? relation.GetBlobSizeOf(record, column.Column) : relation.GetMemoSizeOf(record, column.Column);
  if (size.Failed()) return Call.Fail(size.ErrorNumber());
  Value.SetInteger(wide ? size.Value() / 2 : size.Value());
}

// The memo's text (a wide memo in code page 1252): 0 or the engine's error.
int16_t MemoText(const TNvxColumnArgument& Column, std::string& Text) {
  TNvxRelation& relation = Column.Accessor->Relation();
  const uint8_t* record = Column.Accessor->RecordBuffer();
  if (Column.Type != ctWideMemo) return relation.GetMemoText(record, Column.Column, false, -1, Text).ErrorNumber();
  std::u16string wide;
  const TNvxResult read = relation.GetBlobWideText(record, Column.Column, wide);
  Text = NvxWideToAnsi(wide);
  return read.ErrorNumber();
}

// 5 CopyMemo: the memo's text written to a file, or into the RAM text for
// "RAMTEXT"; the writer's result. CharSet has no effect.
void CopyMemo(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string name;
  int64_t charSet = 0;
  if (!MemoColumn(Call, column) || !Call.Text(kNext, name) || !Call.Integer(kNext, charSet, false) || !Call.Close())
    return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  std::string text;
  if (const int16_t error = MemoText(column, text)) return Call.Fail(error);
  Value.SetInteger(SaveTextLines(NvxWideToAnsi(name), text));
}

// 59 Memo2Html: the memo column and the five texts (as short strings) go to
// the host's memo-to-HTML converter; its result. Without a converter, 187.
void Memo2Html(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string texts[5];
  if (!MemoColumn(Call, column) || !Call.Text(kNext, texts[0])) return;
  for (size_t i = 1; i < std::size(texts); ++i)
    if (!Call.Text(kNext, texts[i], false)) return;
  if (!Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  const auto shortText = [](const std::u16string& Text) { return NvxWideToAnsi(Text).substr(0, 255); };
  TNvxHostCallbacks::TMemoToHtml request;
  request.Slot = static_cast<int16_t>(column.Accessor->Relation().RelationNumber() & 0xFF);
  request.Column = column.Column;
  request.FileName = shortText(texts[0]);
  request.BaseUrl = shortText(texts[1]);
  request.FirstPicture = shortText(texts[2]);
  request.DefaultPicture = shortText(texts[3]);
  request.BackPicture = shortText(texts[4]);
  int32_t result = 0;
  if (!Call.Solver().Host().OnMemoToHtml(request, result)) return Call.Fail(NvxErr::FeatureNotSupported);
  Value.SetInteger(result);
}

// 3 ReadMemo: a text file appended to the memo (Mode 0) or put in its place;
// the record stored. 19 without a current record.
void ReadMemo(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string name;
  int64_t mode = 0, option = 0;
  if (!MemoColumn(Call, column) || !Call.Text(kNext, name) || !Call.Integer(kNext, mode, false) ||
      !Call.Integer(kNext, option, false) || !Call.Close())
    return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  INvxSolverAccessor& accessor = *column.Accessor;
  const int32_t record = accessor.RecordNo();
  if (record < 0) return Value.SetInteger(NvxErr::RecordNotFound);
  std::string text;
  if (mode == 0) {
    if (const int16_t error = MemoText(column, text)) return Call.Fail(error);
  }
  if (!name.empty()) {
    std::string bytes;
    if (const int16_t error = ReadFileValue(NvxUtf16ToUtf8(name), bytes)) return Call.Fail(error, std::move(name));
    if (text.size() + bytes.size() > static_cast<size_t>(kMaxFileValueBytes))
      return Call.Fail(NvxErr::MemoBlobFileTooLarge, std::move(name));
    text += bytes;
  }
  // A stored record is edited and stored again; a new one stays pending.
  const bool stored = record > 0;
  if (stored) {
    if (const int16_t edit = accessor.Edit(); edit < 0) return Call.Fail(static_cast<int16_t>(-edit));
  }
  TNvxRelation& relation = accessor.Relation();
  const TNvxResult written = column.Type == ctWideMemo
                                 ? relation.WriteBlobWide(accessor.RecordBuffer(), column.Column, NvxAnsiToWide(text))
                                 : relation.WriteMemo(accessor.RecordBuffer(), column.Column, text);
  if (written.Failed()) {
    if (stored) accessor.Cancel();
    return Call.Fail(written.ErrorNumber());
  }
  if (stored) {
    if (const int16_t posted = accessor.Post(); posted < 0) Call.Fail(static_cast<int16_t>(-posted));
  }
}

// The lines ExecProg runs: a memo's text, a String array's elements, or a
// file's (or the RAM text's) lines. False with the error pending.
bool ProgramLines(TNvxMiscCall& Call, TTextLines& Lines) {
  TNvxColumnArgument column;
  if (Call.ColumnFollows(kOpen, column) && (column.Type == ctMemo || column.Type == ctWideMemo)) {
    std::string text;
    if (!MemoColumn(Call, column) || !Call.Close() || !Call.MayAct()) return false;
    if (const int16_t error = MemoText(column, text)) {
      Call.Fail(error);
      return false;
    }
    Lines = SplitTextLines(text);
    return true;
  }
  if (Call.ArrayFollows(kOpen)) {
    uint16_t number = 0;
    TNvxCoreVariables* store = Call.Variables();
    if (!Call.Array(kOpen, number) || !Call.Close() || !Call.MayAct()) return false;
    std::optional<TTextLines> lines = store != nullptr ? store->GetArrayLines(number) : std::nullopt;
    if (!lines) {
      Call.Fail(NvxErr::TypeMismatch, u"<unknown> -> String[]");
      return false;
    }
    Lines = std::move(*lines);
    return true;
  }
  std::u16string name;
  int64_t whole = 1;
  if (!Call.Text(kOpen, name) || !Call.Integer(kNext, whole, false) || !Call.Close() || !Call.MayAct()) return false;
  if (const int16_t error = LoadTextLines(NvxWideToAnsi(name), Lines, whole == 0 ? 1 : 0, kProgramLineWidth)) {
    Call.Fail(error, std::move(name));
    return false;
  }
  return true;
}

// 51 ExecProg: program text run by the host; its result.
void ExecProg(TNvxMiscCall& Call, TNvxVariant& Value) {
  Value.SetInteger(0);
  if (Call.RefusedInTableText(u"ExecProg")) return;
  TTextLines lines;
  if (ProgramLines(Call, lines)) Value.SetInteger(Call.Solver().Host().OnExecText(lines));
}

// 41 FSum: the sum of the Integer and Real columns among Count columns of
// the current record from the one given.
void FSum(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument first;
  int64_t count = 0;
  if (!Call.Column(kOpen, {}, NvxErr::ColumnNotFound, first) || !Call.Integer(kNext, count) || !Call.Close())
    return;
  Value.SetReal(0);
  if (!Call.InRunPass()) return;
  TNvxRelation& relation = first.Accessor->Relation();
  const int64_t last = std::min<int64_t>(first.Column + std::max<int64_t>(count, 0) - 1, relation.ColumnCount());
  double sum = 0;
  for (auto column = first.Column; column <= last; ++column) {
    const uint16_t kind = ColumnTypeToEasyType(relation.GetColumnType(column));
    if (kind != kEasyTypeInteger && kind != kEasyTypeReal) continue;
    TNvxVariant field;
    if (const int16_t read = first.Accessor->GetFieldValue(TNvxCoreSolver::kModeRun, column, field); read < 0) {
      Call.Fail(static_cast<int16_t>(-read));
      break;
    }
    if (field.Kind() == kEasyTypeInteger) sum += static_cast<double>(field.Integer());
    if (field.Kind() == kEasyTypeReal) sum += field.Real();
  }
  Value.SetReal(sum);
}

constexpr TNvxMiscEntry kMemoMembers[] = {
    {3, ReadMemo}, {5, CopyMemo}, {59, Memo2Html}, {41, FSum}, {51, ExecProg}, {57, MemoStr}, {63, MemoLen},
};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscMemoMembers() { return kMemoMembers; }
