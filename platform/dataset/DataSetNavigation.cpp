// TDataSet: moving through the records, refreshing, and bookmarks.

#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

namespace {

// Runs a navigation's body between BeforeScroll and AfterScroll; a body
// that fails leaves out AfterScroll.
template <class Body>
void Scrolling(TDataSet& DataSet, const TDataSetNotifyEvent& Before, const TDataSetNotifyEvent& After, Body&& Run) {
  if (Before) Before(DataSet);
  Run();
  if (After) After(DataSet);
}

} // namespace

// Starts from empty buffers: InternalFirst places the cursor, one record is read, then
// GetNextRecords goes on from there. Last does the same backward from the end.
void TDataSet::First() {
  CheckBrowseMode();
  Scrolling(*this, BeforeScroll, AfterScroll, [this] {
    ClearBuffers();
    try {
      InternalFirst();
      GetNextRecord();
      GetNextRecords();
    } catch (...) {
      // The old records are already gone from the buffers when a read fails, so links must hear of
      // the change even then.
      bof_ = true;
      DataEvent(TDataEvent::deDataSetChange);
      throw;
    }
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
  });
}

void TDataSet::Last() {
  CheckBrowseMode();
  Scrolling(*this, BeforeScroll, AfterScroll, [this] {
    ClearBuffers();
    try {
      InternalLast();
      GetPriorRecord();
      GetPriorRecords();
    } catch (...) {
      eof_ = true;
      DataEvent(TDataEvent::deDataSetChange);
      throw;
    }
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange);
  });
}

int32_t TDataSet::MoveBy(int32_t Distance) {
  CheckBrowseMode();
  int32_t moved = 0;
  Scrolling(*this, BeforeScroll, AfterScroll, [&] {
    // At the end in the wanted direction nothing moves and no data event is sent. The return
    // leaves only the lambda, so AfterScroll still fires and MoveBy returns 0.
    if (!((Distance > 0 && !eof_) || (Distance < 0 && !bof_))) return;
    bof_ = false;
    eof_ = false;
    const int32_t oldCount = recordCount_;
    int32_t shifted = 0; // buffers the ring moved forward (negative: backward)
    // A shift describes the move only while the number of buffered records stays the same;
    // otherwise links have to refresh completely.
    auto tell = [&] {
      if (recordCount_ != oldCount)
        DataEvent(TDataEvent::deDataSetChange);
      else
        DataEvent(TDataEvent::deDataSetScroll, {.Distance = shifted});
    };
    try {
      for (; Distance > 0; --Distance, ++moved) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
          continue;
        }
        // Read before the fetch, which can raise recordCount_. Only a ring that was full shifts.
        // With 3 buffers all used, the last one active and two more records, MoveBy(2) sends
        // Distance 2, leaves activeRecord_ at 2 and returns 2; with one more record it sends 1,
        // sets eof_ and returns 1.
        const bool full = recordCount_ == bufferCount_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        if (full) ++shifted;
        activeRecord_ = recordCount_ - 1;
      }
      for (; Distance < 0; ++Distance, --moved) {
        if (activeRecord_ > 0) {
          --activeRecord_;
          continue;
        }
        const bool full = recordCount_ == bufferCount_;
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        if (full) --shifted;
        activeRecord_ = 0;
      }
    } catch (...) {
      // Steps made before the failure have already moved the ring or the active record, so links
      // are told before the error goes on.
      tell();
      throw;
    }
    tell();
  });
  return moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  Fire(BeforeRefresh);
  InternalRefresh();
  Resync({});
  Fire(AfterRefresh);
}

TBookmark TDataSet::GetBookmark() const {
  if (!Active() || recordCount_ == 0 || bookmarkSize_ <= 0) return {};
  const TRecordBuffer buffer = ActiveBuffer();
  // A record being inserted, or one flagged as before the first or after the last, has no bookmark
  // of its own and yields an empty one.
  if (GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return {};
  TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(buffer, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  // Tested before CheckBrowseMode, so an empty bookmark neither posts nor cancels an open edit.
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  if (static_cast<int32_t>(Bookmark.size()) != bookmarkSize_) DatabaseError(msg::kInvalidBookmark, this);
  Scrolling(*this, BeforeScroll, AfterScroll, [&] {
    InternalGotoBookmark(Bookmark.data());
    Resync({TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
  });
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view Names) const {
  std::vector<TField*> list;
  size_t start = 0;
  while (start <= Names.size()) {
    // Without a further semicolon find gives npos, which min cuts to the length; start then passes
    // the end and the loop stops. "A; B;" yields A and B: blanks are trimmed and the empty last
    // part is skipped.
    const size_t end = std::min(Names.find(';', start), Names.size());
    std::string_view name = Names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

} // namespace platform::dataset
