// The cursor's order, access path and mark lists, and their upkeep when
// records are posted, deleted or moved.
//
// Three lists take part: Marks (the host's marks and the filters' result),
// SavedMarks, and the accessor's marked list. While the marks filter is on,
// the accessor walks the filter's result, Marks holds a spare list and
// SavedMarks the accessor's own list, parked.

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxSolver.h"

namespace {

constexpr size_t kMaxShortName = 255;

// Gives the index's fields as text, the form in which orderText_ is kept and SortBookmarks takes
// its order.
std::string IndexDescription(TNvxRelation& Relation, uint8_t Index) {
  std::string text;
  Relation.GetIndexDescText(Index, false, text, 1, false);
  return text;
}

// Copies the live record numbers of List in slot order into Buffer, as many
// as fit, and returns how many there are.
int32_t CopyLiveMarks(const TNvxBookmarkList& List, std::span<int32_t> Buffer) {
  // Every slot that is not 0 (a slot of 0 holds no mark), in slot order.
  size_t copied = 0;
  // With the slots 3, 0, 8, 5 and room for two, the buffer gets 3 and 8 while the return value
  // counts the live marks of the whole list. A caller can thus pass an empty buffer to learn the
  // size it needs.
  for (int32_t i = 0; i < List.Top() && copied < Buffer.size(); ++i)
    if (const int32_t item = List.Items(i); item != 0) Buffer[copied++] = item;
  return List.LiveCount();
}

} // namespace

// The filter's result lies in the accessor while the filter is on and in marks_ while it is off;
// code that changes or shows it goes through here.
TNvxBookmarkList& TNvxCursor::FilterList() noexcept { return marksFilter_ ? accessor_->Marks() : *marks_; }

// ---------------------------------------------------------------------------
// Order and path

TNvxCursorResult TNvxCursor::SetIndexByName(std::string_view Name, bool UseMarks) {
  TNvxRelation& relation = Relation();
  // With an unknown count the name is not looked at: the table is walked by its id display index,
  // and the call succeeds.
  if (CountUnknown()) {
    (void)accessor_->SetAccessPath(kNvxIndexPath, relation.IdDisplayIndexSlot());
    return TNvxCursorResult::Ok;
  }
  // The name is cut to the length limit before it is compared or looked up, so two names that
  // differ after 255 characters are the same here.
  const std::string_view name = Name.substr(0, std::min(Name.size(), kMaxShortName));
  uint8_t kind = kNvxIndexPath;
  uint8_t index = kNvxNoIndexSlot;
  if (name.empty() || NvxCompareShort(name, kPhysicalOrderName) == 0) {
    kind = kNvxPhysicalPath;
  } else if (NvxCompareShort(name, kMarkedOrderName) == 0) {
    kind = kNvxMarkedPath;
    index = kNvxMarkedIndexSlot;
  } else {
    const TNvxResult found = relation.FindIndex(name);
    if (found.Failed()) return TNvxCursorResult::InvalidAccess;
    index = static_cast<uint8_t>(found.Value());
  }
  if (kind == kNvxMarkedPath) {
    if (!UseMarks) return TNvxCursorResult::InvalidAccess;
    // The marks become the list the accessor walks, and the host starts with an empty one. With
    // marks 3 and 8, the accessor now walks 3 and 8.
    marks_ = accessor_->SwapMarks(std::move(marks_));
    marks_->Clear();
  } else if (UseMarks && accessor_->PathKind() == kNvxMarkedPath) {
    // The way back: on leaving the marked path the walked list becomes the host's marks again, 3
    // and 8 in the example, and the accessor's list is emptied.
    marks_ = accessor_->SwapMarks(std::move(marks_));
    accessor_->Marks().Clear();
  }
  if (accessor_->SetAccessPath(kind, index).Failed()) return TNvxCursorResult::InvalidAccess;
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::SetOrder(std::string_view IndexName) {
  TNvxRelation& relation = Relation();
  std::string text;
  uint8_t index = kNvxNoIndexSlot;
  if (!IndexName.empty()) {
    const TNvxResult found = relation.FindIndex(IndexName);
    // An unknown index or one that does not open is refused before orderText_ changes, so the
    // former order stays in force.
    if (found.Failed()) return TNvxCursorResult::NoIndex;
    index = static_cast<uint8_t>(found.Value());
    if (!relation.EnsureIndexOpen(index)) return TNvxCursorResult::NoIndex;
    text = IndexDescription(relation, index);
  }
  if (text == orderText_) return TNvxCursorResult::Ok;
  // On an index path without an order text, Requery rebuilds the view from the new text, so the
  // lists are not sorted here.
  if (accessor_->PathKind() == kNvxIndexPath && orderText_.empty()) {
    orderText_ = std::move(text);
    (void)Requery();
    return TNvxCursorResult::Ok;
  }
  orderText_ = std::move(text);
  (void)accessor_->SortMarks(orderText_);
  if (!orderText_.empty()) {
    (void)relation.SortBookmarks(orderText_, *marks_);
    (void)relation.SortBookmarks(orderText_, *savedMarks_);
    // A marked path is kept, because leaving it would show records outside the filter or link;
    // there the sorted list alone brings the new order.
    if (accessor_->PathKind() != kNvxMarkedPath) (void)accessor_->SetAccessPath(kNvxIndexPath, index);
  } else {
    marks_->Sort();
    savedMarks_->Sort();
    if (accessor_->PathKind() == kNvxIndexPath) (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  }
  return TNvxCursorResult::Ok;
}

void TNvxCursor::TakeOrderPath() {
  // The path is derived from the order text and not from a remembered index, so an order set while
  // the filter was on takes effect when it goes off.
  const int16_t index = orderText_.empty() ? -1 : Relation().FindIndexForFields(orderText_, false);
  if (index >= 0)
    (void)accessor_->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index));
  else
    (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
}

TNvxCursorResult TNvxCursor::SetMarksFilter(bool On) {
  // The three lists change places and none is copied. Say marks_ is M, savedMarks_ S and the
  // accessor's list A. Switching on gives the accessor M, savedMarks_ A and marks_ the emptied S;
  // switching off returns each list to its former holder.
  if (!On) {
    if (!marksFilter_) return TNvxCursorResult::InvalidAccess;
    // Marks made while the filter was on lie in the spare list and end with it.
    marks_->Clear();
    std::unique_ptr<TNvxBookmarkList> walked = accessor_->SwapMarks(std::move(savedMarks_));
    savedMarks_ = std::move(marks_);
    marks_ = std::move(walked);
    if (savedPathKind_ == kNvxMarkedPath)
      (void)accessor_->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
    else
      TakeOrderPath();
    savedPathKind_ = 0;
    marksFilter_ = false;
    return TNvxCursorResult::Ok;
  }
  // Switching on twice would park the filter's result over the accessor's own list.
  if (marksFilter_) return TNvxCursorResult::Ok;
  TNvxRelation& relation = Relation();
  // The accessor will follow the list's own order once the filter is on, so the list is first
  // sorted by the index walked until now.
  if (accessor_->PathKind() == kNvxIndexPath && relation.EnsureIndexOpen(accessor_->IndexNo()))
    (void)relation.SortBookmarks(IndexDescription(relation, accessor_->IndexNo()), *marks_);
  // Must be read before SetAccessPath below; it tells the switching off whether to return to the
  // marked path or to the order's path.
  savedPathKind_ = accessor_->PathKind();
  // The spare is taken out first: assigning to savedMarks_ while it still owned that list would
  // destroy it.
  std::unique_ptr<TNvxBookmarkList> spare = std::move(savedMarks_);
  spare->Clear();
  savedMarks_ = accessor_->SwapMarks(std::move(marks_));
  marks_ = std::move(spare);
  (void)accessor_->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  marksFilter_ = true;
  return TNvxCursorResult::Ok;
}

void TNvxCursor::ClearMarks() noexcept { marks_->Clear(); }

int32_t TNvxCursor::GetMarks(std::span<int32_t> Buffer) const { return CopyLiveMarks(*marks_, Buffer); }

int32_t TNvxCursor::GetShownMarks(std::span<int32_t> Buffer) { return CopyLiveMarks(FilterList(), Buffer); }

// ---------------------------------------------------------------------------
// Upkeep

void TNvxCursor::OnRecordMoved(int32_t A, int32_t B) {
  // The lists are brought up to date before the callback runs, so a host that reads its marks
  // there finds the new numbers.
  for (TNvxBookmarkList* list : {marks_.get(), savedMarks_.get()}) list->RecordMoved(A, B);
  if (RecordMovedCallback) RecordMovedCallback(session_.Handle(), handle_, A, B);
}

// The type test is run once per relation and remembered; a different relation address makes it run
// again.
bool TNvxCursor::KeepsPostedImage(const TNvxRelation& Relation) {
  if (postedImage_.Relation != &Relation)
    postedImage_ = {&Relation, dynamic_cast<const nvx::engine::TNvxTable*>(&Relation) != nullptr};
  return postedImage_.Kept;
}

void TNvxCursor::UpdateMarksAfterPost(bool WasEdit) {
  // The session's accessor for this slot gets the posted record before the filter condition is
  // evaluated, so that the two agree on the current record.
  if (TNvxAccessor* session = session_.DefaultAccessor(slot_); session != nullptr && session != accessor_.get()) {
    // The copy takes the current record's image, read back when it is not
    // loaded: a table wrote a new record as posted, so that image is at hand.
    if (!WasEdit && KeepsPostedImage(Relation())) accessor_->KeepPostedRecord();
    session->CopyFrom(*accessor_, 0);
  }
  if (TNvxSolver* solver = filterCode_.empty() ? nullptr : session_.Solver(); solver != nullptr) {
    TNvxServices& services = session_.Services();
    // The compare flags and strict typing are shared by the session. Both are set for this one
    // evaluation and put back straight after, or later conditions would run under this filter's
    // settings.
    const TNvxCollateFlags savedFlags = std::exchange(services.CompareFlags, NvxConditionCompareFlags(filterFlags_));
    const bool savedTyping = solver->SetStrictTyping(true);
    uint16_t levels = 0;
    int16_t error = 0;
    const bool satisfied = solver->EvaluateCondition(0, filterCode_, levels, error, 3);
    solver->SetStrictTyping(savedTyping);
    services.CompareFlags = savedFlags;
    if (satisfied)
      AddToList(FilterList(), WasEdit);
    else
      RemoveFromList(FilterList(), WasEdit, marksFilter_);
  }
  // The filter hides the accessor's own list, but the record must be in it too, or it would be
  // missing once the filter is switched off.
  if (marksFilter_ && savedPathKind_ == kNvxMarkedPath) AddToList(*savedMarks_, WasEdit);
  if (!marksFilter_ && accessor_->PathKind() == kNvxMarkedPath) AddToList(accessor_->Marks(), WasEdit);
}

void TNvxCursor::AddToList(TNvxBookmarkList& List, bool WasEdit) {
  const int32_t record = accessor_->RecordNo();
  const int16_t index = orderText_.empty() ? -1 : Relation().FindIndexForFields(orderText_, false);
  // Without an index for the order there is no sorted place to find: an edited record already in
  // the list keeps its slot, and any other is added.
  if (index < 0) {
    if (!(WasEdit && List.IndexOf(record) >= 0)) List.Add(record);
    return;
  }
  // The edit may have changed the key, so the old entry is taken out first; otherwise the record
  // would stand in the list twice.
  if (WasEdit) List.Remove(record);
  Relation().SortedInsert(record, List, static_cast<uint8_t>(index));
}

void TNvxCursor::RemoveFromList(TNvxBookmarkList& List, bool WasEdit, bool MoveAway) {
  const int32_t record = accessor_->RecordNo();
  // A newly written record is not in the list yet, so there is nothing to look up for it.
  const int32_t at = WasEdit ? List.IndexOf(record) : -1;
  if (at < 0) return;
  // The neighbour is read before Delete changes the list. The next record is preferred, then the
  // prior one: from 4, 9, 2, removing 9 leads to 2, and removing 2 leads to 9. If the list held no
  // other record, the accessor is reset.
  int32_t neighbour = List.NextIndex(at);
  if (neighbour < 0) neighbour = List.PriorIndex(at);
  const int32_t neighbourRecord = neighbour >= 0 ? List.Items(neighbour) : 0;
  List.Delete(at);
  if (!MoveAway) return;
  if (neighbourRecord > 0)
    (void)accessor_->GoToRecord(neighbourRecord);
  else
    accessor_->Reset();
}

void TNvxCursor::ReturnToPath(bool FirstAsLastResort) {
  if (accessor_->IsOnPath()) return;
  // Only a missing record lets the search go on. A successful move ends it, and so does any other
  // error, which leaves the accessor where that move left it.
  const auto missing = [](TNvxResult Moved) { return Moved.ErrorNumber() == NvxErr::RecordNotFound; };
  if (!missing(accessor_->Next())) return;
  if (!missing(accessor_->Prior())) return;
  // The short-circuit matters: without FirstAsLastResort the first record is not tried, and the
  // cursor ends with no current record.
  if (FirstAsLastResort && !missing(accessor_->First())) return;
  accessor_->Reset();
}

void TNvxCursor::KeepPosition() { ReturnToPath(true); }
