#pragma once
// TNvxCursor: one navigable view of one open relation of a local session,
// the object behind a cursor handle of the engine interface. It owns a record
// accessor and a mark list, and adds to them an order, condition and
// full-text filters (materialised as mark lists that the accessor walks), a
// link to a master cursor, insert variants and bulk operations. Its shape is
// described in doc/design/cursor.md.
//
// Results: most operations answer in the engine interface's result codes
// (TNvxCursorResult, or TNvxCursorNumber where a count or record number comes
// back); those numbers mean something else than engine error numbers, so the
// two never mix without a named conversion. A few operations hand back engine
// results (TNvxResult, TNvxNumberResult) as their comments say. A failure has
// recorded its engine error in the session's services where the comment says
// so.
//
// Files: NvxCursor.cpp (life, the virtual operations, the cursor table),
// NvxCursorNavigation.cpp, NvxCursorMarks.cpp (order, path, mark lists and
// their upkeep), NvxCursorColumns.cpp, NvxCursorFilters.cpp, NvxCursorSql.cpp,
// NvxCursorBulk.cpp, NvxCursorLinks.cpp.
//
// Threads: a cursor is used from its session's thread only. The cursor table
// takes a lock only while a new cursor's handle is found and stored.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxString.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"
#include "storage/NvxSqlEngine.h"

class TNvxAccessor;
class TNvxIndexFile;
class TNvxLocalSession;
class TNvxRelation;
struct TNvxColumnInfoRec;

// ---------------------------------------------------------------------------
// Result codes of the engine interface

enum class TNvxCursorResult : int16_t {
  Positioned = 1,                // MoveFirst, MoveLast, GotoMark reached a record
  Ok = 0,                        // "Kein Fehler"
  InvalidExpression = -7,        // "Ungültiger Ausdruck"
  UnknownColumn = -10,           // "Unbekannte Tabellenspalte"
  NoRecord = -11,                // "Datensatz existiert nicht"
  InvalidAccess = -15,           // "Ungültiger Zugriff"
  NoIndex = -16,                 // "Der Index existiert nicht"
  NotInThisContext = -19,        // "Die Funktion kann in diesem Kontext nicht aufgerufen werden"
  CannotDelete = -20,            // "Kann Datensatz nicht löschen"
  CannotWrite = -25,             // "Kann Datensatz nicht in die Tabelle schreiben"
  TableBusy = -31,               // "Auf die Tabelle kann im Moment nicht zugegriffen werden"
  InvalidCondition = -44,        // "Ungültige Suchbedingung"
  TableLocked = -47,             // "Die Datenbank-Tabelle ist gesperrt"
  NotEditing = -57,              // "Datensatz ist nicht im Editiermodus"
  CannotExecute = -60,           // "Das SQL-Kommando kann nicht ausgeführt werden"
  LongValueFailed = -100,        // an engine error while transferring a long value
  ReadFailed = -201,             // "Fehler beim Lesen aus Tabelle"
  Unspecified = -203,            // "Unspezifizierter Fehler"
};

// The number the engine interface passes on.
constexpr int16_t NvxCursorResultRaw(TNvxCursorResult Result) noexcept { return static_cast<int16_t>(Result); }
constexpr bool NvxCursorFailed(TNvxCursorResult Result) noexcept { return NvxCursorResultRaw(Result) < 0; }
// The interface's text of a code; empty for codes without one.
std::string_view NvxCursorResultText(TNvxCursorResult Result) noexcept;

// A count or record number (0 or more), or a failure in the interface's codes.
class [[nodiscard]] TNvxCursorNumber {
public:
  constexpr TNvxCursorNumber() noexcept = default;
  static TNvxCursorNumber Value(int32_t Value);
  static TNvxCursorNumber Failure(TNvxCursorResult Code);

  constexpr bool Ok() const noexcept { return value_ >= 0; }
  constexpr bool Failed() const noexcept { return value_ < 0; }
  constexpr int32_t Value() const noexcept { return value_ < 0 ? 0 : value_; }
  // The failure's code; Ok for a value.
  constexpr TNvxCursorResult Code() const noexcept {
    return value_ < 0 ? static_cast<TNvxCursorResult>(value_) : TNvxCursorResult::Ok;
  }
  constexpr int32_t Raw() const noexcept { return value_; }
  friend constexpr bool operator==(TNvxCursorNumber, TNvxCursorNumber) noexcept = default;

private:
  constexpr explicit TNvxCursorNumber(int32_t Value) noexcept : value_(Value) {}
  int32_t value_ = 0;
};

// Collation flags for comparisons in conditions from a filter's flags: case
// matters unless Flags has 0x10; 0x20 lets a text ending in "*" match by prefix.
TNvxCollateFlags NvxConditionCompareFlags(uint16_t Flags) noexcept;

// ---------------------------------------------------------------------------
// The cursor

// Asked while a bulk operation or a marking runs: (position, total); any
// answer but 0 stops it.
using TNvxCursorProgress = TNvxProgressProc;

class TNvxCursor : public TNvxAppendFrom {
public:
  static constexpr int32_t kMarksCapacity = 1000;
  // Index names SetIndexByName knows besides the relation's.
  static constexpr std::string_view kPhysicalOrderName = "Nummer";
  static constexpr std::string_view kMarkedOrderName = "Markierung";
  // Actions of MarkByCondition (the low four bits of its flags).
  static constexpr uint16_t kMarkAdd = 1;
  static constexpr uint16_t kMarkToggle = 2;
  static constexpr uint16_t kMarkRemove = 3;
  static constexpr uint16_t kMarkGoTo = 4;
  static constexpr uint16_t kMarkGoToToo = 5;
  static constexpr uint16_t kIgnoreCase = 0x10;
  static constexpr uint16_t kPrefixMatch = 0x20;

  using TRecordMovedCallback =
      std::function<void(int16_t SessionHandle, uint16_t CursorHandle, int32_t A, int32_t B)>;

  // A cursor named Name with handle Handle on the open relation in Slot.
  TNvxCursor(uint16_t Handle, TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name);
  ~TNvxCursor() override;
  TNvxCursor(const TNvxCursor&) = delete;
  TNvxCursor& operator=(const TNvxCursor&) = delete;

  // ==== identity
  uint16_t Handle() const noexcept { return handle_; }
  TNvxLocalSession& Session() const noexcept { return session_; }
  TNvxRltnIdx Slot() const noexcept { return slot_; }
  int32_t RelationHandle() const noexcept { return relationHandle_; }
  TNvxAccessor& Accessor() const noexcept { return *accessor_; }
  TNvxRelation& Relation() const;
  const TNvxRltnSet& OwnSlots() const noexcept { return ownSlots_; }
  const TNvxRltnSet& WatchedSlots() const noexcept { return watchedSlots_; }

  // ==== the view's state
  TNvxBookmarkList& Marks() noexcept { return *marks_; }
  TNvxBookmarkList& SavedMarks() noexcept { return *savedMarks_; }
  // The list the filters write into: the accessor's marked list while the
  // marks filter is on, else Marks.
  TNvxBookmarkList& FilterList() noexcept;
  const std::string& OrderText() const noexcept { return orderText_; }
  const std::string& FilterCode() const noexcept { return filterCode_; }
  uint16_t FilterFlags() const noexcept { return filterFlags_; }
  bool MarksFilter() const noexcept { return marksFilter_; }
  bool Dirty() const noexcept { return dirty_; }
  void SetDirty(bool On) noexcept { dirty_ = On; }
  // Set by a creator that fixed the path and range itself: Requery keeps them.
  bool FixedRange = false;
  // The cursor a new record must link to (BeginLinkedInsert); 0 none.
  uint8_t InsertMaster = 0;
  uint8_t LinkMaster() const noexcept { return linkMaster_; }
  int32_t MasterRecordNo() const noexcept { return masterRecordNo_; }
  const std::string& LinkText() const noexcept { return linkText_; }
  TRecordMovedCallback RecordMovedCallback;

  // ==== the twelve virtual operations (NvxCursor.cpp)
  virtual TNvxCursorResult Open();
  virtual void Close();
  virtual TNvxCursorResult BeginInsert();
  virtual TNvxCursorResult BeginInsertCopy();
  // A new record whose link columns take the key values of the master
  // cursor's current record (NvxCursorLinks.cpp).
  virtual TNvxCursorResult BeginLinkedInsert(uint16_t MasterHandle);
  // A new record whose display-key columns come from KeyText ("," between
  // parts). NoIndex without a display index; CannotWrite (nothing pending)
  // when the index cannot take the text.
  virtual TNvxCursorResult BeginInsertWithKey(std::u16string_view KeyText);
  virtual TNvxCursorResult PostInsert();
  virtual TNvxCursorResult CancelInsert();
  virtual TNvxCursorResult Edit();
  virtual TNvxCursorResult PostEdit();
  virtual TNvxCursorResult CancelEdit();
  virtual TNvxCursorResult Delete();

  // ==== key searches (NvxCursorSearch.cpp)
  // The slot of the relation's index Name, as the relation's FindIndex finds
  // it. The last name found is remembered while its index keeps its slot and
  // its name, so that a run of searches in one index looks it up once.
  TNvxResult SearchIndexSlot(std::string_view Name);
  // The cursor's key buffer for a search, Size bytes, zeroed; kept for the
  // next search (the span lives until the next call).
  std::span<uint8_t> SearchKeyBuffer(size_t Size);

  // ==== navigation (NvxCursorNavigation.cpp)
  // Where a cursor catches up with other sessions' changes: a record is read
  // under a table read lock, and shows the table as of that lock. On an index
  // path every step takes that lock already; there, once the caller read the
  // record of the position a move leaves (a walk that reads every record),
  // MoveFirst, MoveLast and MoveBy read the record they reach under the
  // move's own lock: a read after such a move gives the record as of the
  // move, and a change another session makes between the move and the read
  // shows from the next move on. Moves on the physical and marked paths take
  // no table lock and stay lazy, so that other sessions' changes (their
  // record moves too) still arrive at the record's read there; so do the
  // moves of a caller that does not read between moves.
  TNvxCursorResult MoveFirst();
  TNvxCursorResult MoveLast();
  TNvxCursorResult MoveNext() { return MoveBy(1); }
  TNvxCursorResult MoveBy(int32_t Count);
  TNvxCursorResult GotoMark(int32_t Direction, bool FromEnd);
  // The record number, or NoRecord (the previous record stays current).
  TNvxCursorNumber GotoRecordNumber(int32_t N);
  TNvxCursorNumber GotoPosition(int32_t N);
  int32_t RecordNo() const noexcept;
  int32_t Position();
  // Records on the path (an engine result).
  TNvxNumberResult PathRecordCount();
  // Records of the relation (the display index's key count when the relation
  // cannot count them).
  int32_t RecordCount();

  // ==== order, path and marks (NvxCursorMarks.cpp)
  TNvxCursorResult SetIndexByName(std::string_view Name, bool UseMarks);
  TNvxCursorResult SetOrder(std::string_view IndexName);
  TNvxCursorResult SetMarksFilter(bool On);
  void ClearMarks() noexcept;
  // Copies the live record numbers of Marks in slot order into Buffer, as
  // many as fit, and returns how many there are.
  int32_t GetMarks(std::span<int32_t> Buffer) const;
  // The same for the marks the cursor shows (FilterList: the walked list
  // while the marks filter is on), as the engine interface reports them.
  int32_t GetShownMarks(std::span<int32_t> Buffer);
  // The number of marks GetShownMarks copies.
  int32_t MarkCount() noexcept { return FilterList().LiveCount(); }
  // Keeps the mark lists in step with the record just posted.
  void UpdateMarksAfterPost(bool WasEdit);
  // After a post: a current record the path does not hold gives way to a
  // neighbour on it.
  void KeepPosition();

  // ==== columns and records (NvxCursorColumns.cpp)
  int16_t ColumnCount() const;
  int16_t ColumnType(int16_t Column) const;
  // The size of the record buffers (the accessor's, fixed for its life).
  int32_t RecordSize() const noexcept;
  int16_t EnumOrdinal(int16_t Column, std::string_view Text) const;
  TNvxCursorResult GetColumnInfo(int16_t Column, TNvxColumnInfoRec& Info) const;
  TNvxCursorResult LinkDisplayText(int16_t Column, int32_t AutoNumber, std::u16string& Text) const;
  // The auto-number found, NoRecord, or -1 (engine error 88) when the
  // column's table is not open; UnknownColumn for another column type.
  TNvxCursorNumber LinkLookup(int16_t Column, std::u16string_view Text, int16_t& Found) const;
  // Buffer holds RecordSize bytes. A long-value column of the record edited
  // whose value is pending shows -1 in GetRecord's copy; PutRecord takes a
  // negative block number back as 0.
  TNvxCursorResult GetRecord(std::span<uint8_t> Buffer) const;
  TNvxCursorResult PutRecord(std::span<const uint8_t> Buffer);
  bool CanModify() const;
  // The size of the value, or LongValueFailed.
  TNvxCursorNumber OpenLongValue(int16_t Column, uint16_t& Tag);
  TNvxCursorResult PrepareLongValue(int16_t Column, int32_t Size);
  TNvxCursorResult WriteLongValue(int16_t Column, std::span<const uint8_t> Data);
  TNvxCursorResult WriteChunk(int64_t Offset, std::span<const uint8_t> Data);
  TNvxCursorResult ReadLongValue(std::span<uint8_t> Buffer);
  void CloseLongValue() noexcept;
  // Every cursor answers 1: the handle names a cursor (and not another kind
  // of object of the engine interface).
  int16_t IsCursor() const noexcept { return 1; }

  // ==== filters, requery (NvxCursorFilters.cpp)
  // 1 when a Requery ran, else 0.
  int16_t Refresh(bool CheckOthers);
  void CheckForChanges();
  // Recomputes the view: Ok, a count of matches, or the failure of the step
  // that failed (engine failures of its full-text search or sorting and a
  // failed link filter are Unspecified, their error recorded).
  TNvxCursorNumber Requery();
  // Compiles Text as a condition for the cursor's relation that may name the
  // tables of Slots, and runs it once: an engine result.
  TNvxResult CompileCondition(std::string& Code, std::u16string_view Text, const TNvxRltnSet& Slots);
  TNvxCursorResult SetFilterText(std::u16string_view Text, uint16_t Flags);
  TNvxCursorNumber MarkByConditionText(std::u16string_view Text, const TNvxCursorProgress& Progress, uint16_t Flags);
  // Evaluates Code for every record (with OverMarkedPath only those of the
  // accessor's marked list) and applies the action of Flags to List (not the
  // accessor's marked list): the number of matches. A stop through Progress,
  // Cancel or the abort hook ends the walk: 114 is recorded and the number
  // of matches found so far (already applied to List) is the result.
  TNvxCursorNumber MarkByCondition(std::string& Code, const TNvxCursorProgress& Progress, TNvxBookmarkList& List,
                                   bool OverMarkedPath, uint16_t Flags);
  // An SQL search condition as the filter: an engine result.
  TNvxResult SetSqlFilter(std::u16string_view Text, uint16_t Flags);
  // The full-text search's result (engine).
  TNvxResult SetFulltextFilter(std::string_view IndexName, std::u16string_view Text, int16_t Mode);

  // ==== links (NvxCursorLinks.cpp): engine results
  // Restricts the view to the records that hang from the master cursor's
  // record MasterRecordNo in the session's table-link model (LinkText adds a
  // link "Table[columns]=Table[columns]" for the duration); stored for
  // Requery when it succeeded. 16 for a master of another session, 187 for a
  // handle that names no cursor.
  TNvxResult SetLink(uint16_t MasterHandle, int32_t MasterRecordNo, std::string_view OrderText,
                     std::string_view LinkText);
  TNvxResult LinkFilter(uint16_t Master, int32_t MasterRecordNo, std::string_view Order, std::string_view Link);
  TNvxResult AddRelationColumnLinks(TNvxRltnIdx LinkSlot, std::string_view ColumnText);

  // ==== bulk operations (NvxCursorBulk.cpp)
  // Deletes every record of Marks: Success or the first failing relation
  // result; 114 when Progress stopped it; -19 (unrecorded) when the relation
  // cannot count its records.
  TNvxResult DeleteMarked(const TNvxCursorProgress& Progress);
  // The number of records changed.
  TNvxCursorNumber UpdateWhere(std::u16string_view ConditionText, std::u16string_view AssignmentText,
                               const TNvxCursorProgress& Progress);
  // Appends every record of the cursor to Target's relation, each value as a
  // tagged value (NULL kept): the number appended, or the failure (recorded).
  TNvxNumberResult AppendFrom(TNvxAccessor& Target, const TNvxCursorProgress& Progress, int16_t Mode,
                              const TNvxAppendColumnMap& ColumnMap) override;

private:
  // ---- marks (NvxCursorMarks.cpp)
  void OnRecordMoved(int32_t A, int32_t B);
  // Whether Relation writes a new record as posted (an engine table), so that
  // the posted image needs no read back; decided once per relation.
  bool KeepsPostedImage(const TNvxRelation& Relation);
  void AddToList(TNvxBookmarkList& List, bool WasEdit);
  void RemoveFromList(TNvxBookmarkList& List, bool WasEdit, bool MoveAway);
  // The path that the order asks for once the marks filter is off.
  void TakeOrderPath();
  // ---- long values (NvxCursorColumns.cpp)
  // Ok when a value of Size bytes may be written to Column now.
  TNvxCursorResult CheckLongValueWrite(int16_t Column, int64_t Size) const;
  // ---- helpers
  // The offsets of the record's long-value columns and their numbers, taken
  // at the first use: a relation in use by a cursor keeps its columns
  // (restructuring refuses it), so no record copy looks them up again.
  struct TLongValuePlace {
    int16_t Column;
    int32_t Offset;
  };
  const std::vector<TLongValuePlace>& LongValuePlaces() const;
  // Whether this move reads the record it reaches (see MoveFirst); clears
  // the note of a read.
  bool ReadsAhead();
  // The cursor's session still holds its relation.
  bool RelationOpen() const noexcept;
  bool CountUnknown() const;
  bool ColumnInRange(int16_t Column) const;
  TNvxCursorResult FailForInsert(TNvxResult Result);
  // Posts the record pending in State (insert or edit) and keeps the lists in step.
  TNvxCursorResult PostIn(uint8_t State);
  // The step of Requery that applies the full-text filter again.
  TNvxCursorNumber ReapplyFulltext();
  // A record on the path near the current one when it left the path.
  void ReturnToPath(bool FirstAsLastResort);
  // A cursor of the table; none for a handle that names none.
  static TNvxCursor* CursorOf(uint16_t Handle);
  // ---- links (NvxCursorLinks.cpp)
  // The accessor's marked list becomes the records of the cursor's relation
  // that hang from record MasterRecordNo of MasterSlot, in Order.
  TNvxResult CollectLinkedRecords(TNvxCursor& Master, TNvxRltnIdx MasterSlot, int32_t MasterRecordNo,
                                  std::string_view Order);

  uint16_t handle_;
  TNvxLocalSession& session_;
  TNvxRltnIdx slot_;
  int32_t relationHandle_;
  std::unique_ptr<TNvxAccessor> accessor_;
  std::unique_ptr<TNvxBookmarkList> savedMarks_;
  std::unique_ptr<TNvxBookmarkList> marks_;
  TNvxRltnSet ownSlots_{};
  TNvxRltnSet watchedSlots_{};
  std::string orderText_;
  std::string filterCode_;
  uint16_t filterFlags_ = 0;
  std::u16string fulltextText_;
  std::string fulltextIndex_;
  bool marksFilter_ = false;
  uint8_t savedPathKind_ = 0;
  bool dirty_ = false;
  // The caller read the record since the last move: the next move reads ahead.
  mutable bool readSinceMove_ = false;
  mutable std::optional<std::vector<TLongValuePlace>> longValuePlaces_; // taken at the first use
  // The relation KeepsPostedImage decided for, and its answer.
  struct TPostedImage {
    const TNvxRelation* Relation = nullptr;
    bool Kept = false;
  } postedImage_;
  uint8_t linkMaster_ = 0;
  int32_t masterRecordNo_ = 0;
  std::string linkText_;
  // The index the last search named (see SearchIndexSlot).
  struct TSearchIndex {
    std::string Name;
    const TNvxRelation* Relation = nullptr;
    const TNvxIndexFile* Index = nullptr;
    std::u16string IndexName; // the index's own name when it was found
    uint8_t Slot = 0;
  };
  std::optional<TSearchIndex> searchIndex_;
  std::vector<uint8_t> searchKey_;
};

// ---------------------------------------------------------------------------
// The process's cursor table: handles 1 to 255, each entry empty or owning a
// cursor. Cursors left in it when the process ends are closed and freed.

class TNvxCursorTable {
public:
  static constexpr uint16_t kSize = 255;
  using TMaker = std::function<std::unique_ptr<TNvxCursor>(uint16_t Handle)>;

  TNvxCursorTable() = default;
  // Closes and frees every cursor left.
  ~TNvxCursorTable();
  TNvxCursorTable(const TNvxCursorTable&) = delete;
  TNvxCursorTable& operator=(const TNvxCursorTable&) = delete;

  // Finds the first free handle and stores the cursor Make gives for it (the
  // one step that takes the table's lock): the handle, 0 when the table is
  // full or Make gives none.
  uint16_t Store(const TMaker& Make);
  // The cursor of Handle; none outside 1..255 or for an empty entry.
  TNvxCursor* Get(int32_t Handle) const noexcept {
    return Handle >= 1 && Handle <= kSize ? entries_[static_cast<size_t>(Handle)].get() : nullptr;
  }
  // Closes and frees the cursor of Handle (nothing for an empty entry).
  void Free(int32_t Handle);
  // Frees every cursor of a session (before its relations close).
  void FreeSession(const TNvxLocalSession& Session);

private:
  std::mutex openLock_;
  std::array<std::unique_ptr<TNvxCursor>, kSize + 1> entries_{}; // entry h: the cursor of handle h
};

TNvxCursorTable& NvxCursorTable();
bool NvxCursorHandleValid(int32_t Handle) noexcept;
inline bool NvxCursorHandleInvalid(int32_t Handle) noexcept { return !NvxCursorHandleValid(Handle); }
