// PrintLine: lists of linked records (item 218). For each record linked to
// the current one the entry's line code runs in the row's context; entries
// go straight to the page ("/" mode), or are collected and printed in one
// run (", " between them) or, with the sorted suffix, in the collation order.

#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "runtime/printline/NvxLineRun.h"
#include "runtime/printline/NvxLinkedRecords.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "storage/NvxServices.h"

namespace {

// The parts of a list's inner line code.
struct TListCode {
  std::string Condition; // compiled condition, empty for none
  bool OneRun = false;   // ", " between entries on one line; else one entry per line
  std::string Entry;     // the line code of one entry
};

bool ParseListCode(std::string_view Inner, TListCode& List) {
  int32_t at = 1;
  if (!Inner.empty() && static_cast<uint8_t>(Inner[0]) == NvxLineCode::ListCondition) {
    TNvxRltnSet slots;
    std::string_view condition;
    if (ReadRecordLoop(Inner, at, slots, condition) != 0) return false;
    List.Condition.assign(condition);
  }
  if (at <= static_cast<int32_t>(Inner.size())) {
    const auto mode = static_cast<uint8_t>(Inner[static_cast<size_t>(at - 1)]);
    if (mode == NvxLineCode::ListInOneRun || mode == NvxLineCode::ListOnePerLine) {
      List.OneRun = mode == NvxLineCode::ListInOneRun;
      ++at;
    }
  }
  List.Entry.assign(Inner.substr(static_cast<size_t>(at - 1)));
  return true;
}

// Puts the repeat header, the remembered text and the list flag back when the list ends.
class TListScope {
public:
  explicit TListScope(TNvxLineState& State, std::u16string Header, int16_t Margin)
      : state_(State), header_(std::exchange(State.RepeatHeader, std::move(Header))),
        margin_(std::exchange(State.RepeatHeaderMargin, Margin)),
        remembered_(std::exchange(State.RememberedText, std::u16string())),
        continues_(State.ListContinues) {}
  ~TListScope() {
    state_.RepeatHeader = std::move(header_);
    state_.RepeatHeaderMargin = margin_;
    state_.RememberedText = std::move(remembered_);
    state_.ListContinues = continues_;
  }
  TListScope(const TListScope&) = delete;
  TListScope& operator=(const TListScope&) = delete;

private:
  TNvxLineState& state_;
  std::u16string header_;
  int16_t margin_;
  std::u16string remembered_;
  bool continues_;
};

// The session's sorter holds the collected entries while the list runs.
class TSortScope {
public:
  explicit TSortScope(TNvxSorter& Sorter) : sorter_(Sorter) { sorter_.BeginSort(); }
  ~TSortScope() { sorter_.EndSort(); }
  TSortScope(const TSortScope&) = delete;
  TSortScope& operator=(const TSortScope&) = delete;

private:
  TNvxSorter& sorter_;
};

std::u16string EntryOf(const uint8_t* Record) {
  const auto count = static_cast<size_t>(Record[0] | (Record[1] << 8));
  std::u16string text(count, u'\0');
  for (size_t i = 0; i < count; ++i)
    text[i] = static_cast<char16_t>(Record[2 + 2 * i] | (Record[3 + 2 * i] << 8));
  return text;
}

} // namespace

void TNvxLineRun::LinkedList(bool Joined) {
  TNvxRltnSet tables;
  std::string_view inner;
  if (ReadRecordLoop(code_, pos_, tables, inner) != 0) return Fail(NvxErr::ErrorInOutputFormat);
  const bool sorted = Peek() == NvxLineCode::ListSorted;
  if (sorted) ++pos_;
  TListCode list;
  if (!ParseListCode(inner, list)) return Fail(NvxErr::ErrorInOutputFormat);
  const bool collected = sorted || list.OneRun;

  TNvxLineState& state = p_.LineState();
  // The repeat header: the line's text before the list, from the line's start.
  const bool fromLineStart = !lineText_->empty();
  const TListScope scope(state, *lineText_ + p_.LineBuffer(), fromLineStart ? state.LineStartMargin : p_.LeftMargin());
  if (!Joined) EmitBuffer();
  TNvxSorter& sorter = context_.Session().Services().Sorter();
  const TSortScope sort(sorter);
  {
    TNvxLinkedRecords records(context_, tables);
    records.SetCondition(std::move(list.Condition));
    int16_t error = 0;
    for (bool row = records.First(error); row; row = records.Next(error)) {
      state.ListContinues = true;
      p_.BeginRecordLines(tables);
      if (!collected && !blank_) EndLine(false);
      std::string entry = list.Entry;
      if (const int16_t failed = owner_.PrintLine(entry, records.RowContext(), collected, object_)) {
        owner_.KeepListError(failed);
      } else if (!collected) {
        blank_ = false;
      }
      p_.EndRecordLines();
      if (context_.Session().UserAborted()) break;
    }
    if (error != 0) owner_.KeepListError(error);
  }
  if (!collected) return;
  if (!sorted) {
    sorter.Rewind();
  } else {
    TNvxServices& services = context_.Session().Services();
    sorter.Sort([&services](const uint8_t* A, const uint8_t* B, bool&, void*) {
      const std::u16string a = EntryOf(A);
      const std::u16string b = EntryOf(B);
      return services.CompareWideStrings(a, b, TNvxCollateFlags::None) < 0;
    });
  }
  const size_t count = sorter.Count();
  for (size_t i = 0; i < count; ++i) {
    const bool more = i + 1 < count;
    state.ListContinues = more;
    std::u16string text = sorter.NextWideString();
    if (list.OneRun && more) text += u", ";
    p_.OutputWrapped(text);
    if (!text.empty()) blank_ = false;
    if (!list.OneRun && more) EndLine(true);
  }
}
