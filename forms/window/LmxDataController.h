#pragma once
// The record controller between one data set and the control that shows it:
// every data window owns one over its table, every data grid of a linked
// table one over the grid's own data set. It moves the data set through the
// table, the marks (the engine cursor's record-number mark list) and the
// sort order, deletes records, searches by condition, and answers the 21
// record commands (1201 RowNum .. 1221 BySelection) that programs call on a
// window or a grid. The window's actions use the same operations, so a menu
// command and the matching program command behave alike.
//
// What the controller needs of the window behind its control (grids,
// status bar, sort-order box, ...) goes through ILmxControllerWindow; without
// one, those refreshes are skipped. Questions and notices go through
// platform::ui::DialogService (a ModalDriver answers them in tests).
//
// Every failed command leaves a message, handed out once through the
// error-text query (CommandID 0); a successful command leaves none.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"
#include "language/values/Nvx02Classes.h"

class QWidget;
class TUserStack;
namespace nvx::dataset {
class TNvxDataSet;
class TNvxTable;
} // namespace nvx::dataset

namespace nvx::forms {

// Identifiers of the record commands.
enum TLmxRecordCommand : uint16_t {
  kRcRowNum = 1201,
  kRcGetStars,
  kRcPutStars,
  kRcShowRec,
  kRcRemoveAllStars,
  kRcDeleteStars,
  kRcSetSortOrder,
  kRcTopOfTable,
  kRcPrevRecord,
  kRcNextRecord,
  kRcBottomOfTable,
  kRcPrevStar,
  kRcNextStar,
  kRcPutStar,
  kRcRemoveStar,
  kRcIsStar,
  kRcStarNum,
  kRcCurrentRecNo,
  kRcAttach,
  kRcDeleteRecord,
  kRcBySelection, // 1221
};
inline constexpr uint16_t kLmxFirstRecordCommand = kRcRowNum;
inline constexpr uint16_t kLmxLastRecordCommand = kRcBySelection;

// The Error of a failed command that has no engine code.
inline constexpr int16_t kLmxCommandFailed = -135;

// Codes of GotoPosition: positive codes are record numbers.
enum TLmxPositionCode : int32_t {
  kPosFirst = -1,
  kPosPrior = -2,
  kPosNext = -3,
  kPosLast = -4,
  kPosPriorMark = -5,
  kPosNextMark = -6,
  kPosAppend = -7,
};
// Codes of GotoMark.
enum TLmxMarkCode : int32_t { kMarkFirst = -1, kMarkNext = -2, kMarkPrior = -3, kMarkLast = -4 };

// Actions of SearchByCondition.
enum TLmxSearchAction : int32_t {
  kSearchGoto = 0,        // go to the first matching record
  kSearchMarkOnly = 1,    // the marks become the matches
  kSearchAddMarks = 2,    // the matches are added to the marks
  kSearchRemoveMarks = 3, // the matches lose their marks
  kSearchToggleMarks = 4, // each match's mark is toggled
};
// Restriction of the view after a marking search.
enum TLmxSearchRestrict : int32_t { kRestrictAsk = 0, kRestrictYes = 1, kRestrictNo = 2 };

// The engine cursor's access path while it walks its marks.
inline constexpr int16_t kLmxMarkedAccessPath = -2;

// The names SetSortOrder compares against (case-blind, whole text).
inline constexpr const char* kLmxMarksOrderName = "Markierung";
inline constexpr const char* kLmxNumberOrderName = "Nummer";

// What the controller asks of the data window behind its control. Every
// method brings one aspect of the window up to date; the window implements
// it, tests use a recording double.
class ILmxControllerWindow {
public:
  virtual ~ILmxControllerWindow() = default;
  // The window's grids show their data sets anew.
  virtual void RefreshGrids() = 0;
  // Every grid over DataSet selects exactly its marked records.
  virtual void RefreshGridMarks(const nvx::dataset::TNvxDataSet& DataSet) = 0;
  // The grids on the window load their data anew.
  virtual void ReloadGrids() = 0;
  // The check of "Markierung &umschalten" follows the current record.
  virtual void UpdateMarkAction() = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void RefreshFormulas() = 0;
  // Forgets the key of the last index search ("&Weitersuchen" then steps
  // through the marks).
  virtual void ClearLastSearchKey() = 0;
  // Selects entry Entry of the sort-order box (0 unsorted, i + 1 index i).
  virtual void SelectSortOrderEntry(int32_t Entry) = 0;
  // Copies the program's record positions into the window (Flag set: the
  // program's cursors lead).
  virtual void SyncCursorsToModule(bool Flag) = 0;
};

class TLmxDataController {
public:
  TLmxDataController() = default;
  TLmxDataController(const TLmxDataController&) = delete;
  TLmxDataController& operator=(const TLmxDataController&) = delete;

  // ---- connection
  void SetDataSet(nvx::dataset::TNvxDataSet* DataSet) noexcept { dataSet_ = DataSet; }
  nvx::dataset::TNvxDataSet* DataSet() const noexcept { return dataSet_; }
  // The owning window or grid: the parent of questions and notices.
  void SetControl(QWidget* Control) noexcept { control_ = Control; }
  QWidget* Control() const noexcept { return control_; }
  // The data window behind the control (null: none, its refreshes skipped).
  void SetWindow(ILmxControllerWindow* Window) noexcept { window_ = Window; }
  ILmxControllerWindow* DataWindowOfControl() const noexcept { return window_; }

  // ---- declarations of the record commands (class-level)
  // Declaration Index (1 .. 21); record i has identifier 1200 + i.
  static THostMemberRecord GetEasyDeclaration(int32_t Index);
  static int32_t EasyDeclarationCount() noexcept { return kLmxLastRecordCommand - kLmxFirstRecordCommand + 1; }

  // ---- the record-command handler
  // GroupId is not looked at. ExtMode false: Error 0 and nothing else.
  // CommandID 0 writes the last error's text into cell 0 and clears it;
  // 1201 .. 1221 run their command: integer results 64-bit into cell 0,
  // arguments from cell 2 on. Another CommandID: Error kLmxCommandFailed
  // with a message.
  void EasyCommand(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);
  // The same for a member call of a grid's language object
  // (controls::TLmxMemberCall): its numbers and texts in Record.Arguments
  // become the cells from 2 on (none for GetStars and PutStars, whose arrays
  // a member call cannot carry), the result goes into Record.Output.
  void EasyMemberCall(uint16_t Operation, uint16_t CommandId, int16_t& Error, controls::TLmxMemberCall& Record);

  // ---- navigation
  // -1 first, -2 prior (a record being inserted is posted first, and the
  // prior record taken only when that added a record), -3 next, -4 last,
  // -5 previous mark, -6 next mark, -7 append; n > 0 record number n; 0 and
  // codes below -7 do nothing.
  void GotoPosition(int32_t Code);
  // Nothing on an empty data set; -1 first, -2 next, -3 previous, -4 last
  // mark; a hit moves the data set to that record.
  void GotoMark(int32_t Code);
  // The table's index (empty: record-number order), then the grids refresh.
  void SetIndexName(const std::string& Name);
  void ShowAllRecords();
  // Nothing without marks; else only the marked records, the current one
  // kept when it is among them (else the first).
  void ShowMarkedOnly();
  // The data set walks its marks (ShowMarkedOnly).
  bool ShowsMarkedOnly() const;

  // ---- marks
  void SwitchMark();
  // Asks first when Confirm (anything but OK: 0). The engine's result.
  int32_t RemoveAllMarks(bool Confirm);
  int32_t MarkDuplicates();

  // ---- deleting
  void DeleteCurrent(bool Confirm);
  // Asks first with the mark count when Confirm (anything but OK: 0).
  // InTransaction: one transaction, rolled back when the engine fails. The
  // engine's result (0 on success).
  int32_t DeleteMarked(bool Confirm, bool InTransaction);

  // ---- searching
  // Action TLmxSearchAction, Restrict TLmxSearchRestrict. The engine's
  // count of matches (action 0: 1 found, 0 not found); a negative engine
  // result raises ENorvexError "Suche mit Bedingung".
  int32_t SearchByCondition(const std::u16string& Condition, int32_t Action, bool ReportNoMatch, int32_t Restrict);

  // ---- program positions
  void SyncFromCursor();
  void Attach();

  // ---- last error
  void SetLastError(std::u16string Text) { lastError_ = std::move(Text); }
  const std::u16string& LastError() const noexcept { return lastError_; }
  // The last error's text, cleared.
  std::u16string TakeLastError();

  // The record number of the current record (0 while inserting, -1 on an
  // empty data set) and the mark list, as the commands report them.
  int32_t RecordNumber() const;
  int32_t MarkCount() const;
  bool IsCurrentMarked() const;

private:
  int16_t Cursor() const;
  nvx::dataset::TNvxTable* Table() const;
  void RunCommand(uint16_t CommandId, int16_t& Error, TUserStack& Stack);
  int32_t ShowRec(int32_t RecNo);
  int32_t SetSortOrder(const std::string& IndexName, int32_t Mode);
  void PutStars(TUserStack& Stack, int16_t& Error);
  void GetStars(TUserStack& Stack, int16_t& Error);
  void RestoreRecord(int32_t RecordNumber);
  // The cursor's marks in their order, and setting them anew.
  std::vector<int32_t> CurrentMarks() const;
  void SetMarks(const std::vector<int32_t>& Marks);
  int32_t RunMarkingSearch(const std::u16string& Condition, int16_t Flags, bool ReportNoMatch, int32_t Restrict);
  bool Ask(const char* Text, bool YesNo) const;
  void Inform(const char* Text) const;

  nvx::dataset::TNvxDataSet* dataSet_ = nullptr;
  QWidget* control_ = nullptr;
  ILmxControllerWindow* window_ = nullptr;
  std::u16string lastError_;
};

} // namespace nvx::forms
