/*
 * Works on the table of a data window: finds records by key or keyword, replaces field contents,
 * switches the sort order and starts record transfers. The engine does the searching and replacing
 * on the table's cursor; the code around it checks the input, asks the user and brings the table,
 * the grids and the sort-order box back in step. A keyword search leaves its hits as marks on the
 * cursor, which are then counted and either become the whole view or are shown as selected rows.
 * The sort functions rely on the box listing the indexes in the order of the table's index
 * definitions, one place further down because of the unsorted entry.
 */
#include "forms/window/LmxDataWndSearch.h"

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "api/cursor/NvxEngCursor.h"
#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableProgress.h"
#include "api/frame/NvxEngCodes.h"
#include "api/record/NvxEngRecord.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "forms/window/LmxBusyScope.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/dataset/IndexDef.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxSearchDlgs.h"

namespace nvx::forms {

// The order here is the order in the dialog's boxes: the thirteen entries of kind 0 go to the
// comparison boxes, the four of kind 1 to the junction boxes. The size 17 is repeated in the
// header's declaration, so both change together when an operator is added.
const std::array<TNvxOperator, 17> kNvxOperators{{
    {u"=", u"=", 0},
    {u"<>", u"<>", 0},
    {u"<", u"<", 0},
    {u">", u">", 0},
    {u"<=", u"<=", 0},
    {u">=", u">=", 0},
    {u"ist", u"ist", 0},
    {u"ungleich", u"ungleich", 0},
    {u"kleiner", u"kleiner", 0},
    {u"größer", u"größer", 0},
    {u"wie", u"wie", 0},
    {u"ähnlich", u"ähnlich", 0},
    {u"enthält", u"enthält", 0},
    {u"und", u"und", 1},
    {u"oder", u"oder", 1},
    {u"und nicht", u"und nicht", 1},
    {u"oder nicht", u"oder nicht", 1},
}};

namespace {

constexpr int32_t kSearchCodeBuffer = 1024;
constexpr int16_t kIndexDefinitionBuffer = 1024;
// The %s in these three messages takes ANSI text through NvxRaiseApiErrorFmt, while the %1 in the
// question below is filled by QString::arg.
constexpr const char* kSearchReplacementFault = "Fehler in der Ersetzungvorschrift %s";
constexpr const char* kSearchConditionFault = "Fehler in der Filterbedingung %s";
constexpr const char* kSearchReplaceFault = "Ersetzung %s";
const QString kSearchNoFulltextIndex = QStringLiteral("Sie müssen zunächst einen Volltext-Index für die Tabelle erstellen.");
const QString kSearchNothingFound = QStringLiteral("Kein passender Datensatz gefunden.");
const QString kSearchRestrictQuestion =
    QStringLiteral("Es wurden %1 Datensätze gefunden. Wollen Sie die Anzeige auf diese Datensätze beschränken?");
const QString kSearchUnsorted = QStringLiteral("[Unsortiert]");

// The characters of Text that fit a NUL-terminated UTF-16 slot of Bytes.
std::u16string SearchSlotText(const QString& Text, size_t Bytes) {
  // One UTF-16 unit is kept back for the closing NUL, so a slot of 42 bytes takes at most 42 / 2 -
  // 1 = 20 units and longer text is cut. Bytes must be at least 2.
  return Text.left(static_cast<qsizetype>(Bytes / 2 - 1)).toStdU16String();
}

// Holds the hourglass for its life.
class TSearchWaitCursor {
public:
  // Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives it
  // on exceptions too, and copying is barred because a copy would restore a second time.
  TSearchWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TSearchWaitCursor() { QApplication::restoreOverrideCursor(); }
  TSearchWaitCursor(const TSearchWaitCursor&) = delete;
  TSearchWaitCursor& operator=(const TSearchWaitCursor&) = delete;
};

// Keeps the data controls of a data set quiet for its life.
class TSearchControlsOff {
public:
  // Disabling and enabling are paired by scope, so the controls come back even when moving the
  // table throws.
  explicit TSearchControlsOff(nvx::dataset::TNvxTable& Table) : table_(Table) { table_.DisableControls(); }
  ~TSearchControlsOff() { table_.EnableControls(); }
  TSearchControlsOff(const TSearchControlsOff&) = delete;
  TSearchControlsOff& operator=(const TSearchControlsOff&) = delete;

private:
  nvx::dataset::TNvxTable& table_;
};

} // namespace

QString LmxServiceUnavailable(const QString& Service) { return Service + QStringLiteral(" nicht verfügbar."); }

TLmxDataWndSearch::TLmxDataWndSearch(TLmxDataWindow& Window) : window_(Window) {}
// Defined here because the header only forward-declares the dialog classes, and unique_ptr needs
// the complete types to delete them.
TLmxDataWndSearch::~TLmxDataWndSearch() = default;

// Needs a table in the window, since the pointer is dereferenced without a test. Where there may
// be none, test TableOpen or window_.Table() first.
nvx::dataset::TNvxTable& TLmxDataWndSearch::Table() const { return *window_.Table(); }

bool TLmxDataWndSearch::TableOpen() const { return window_.Table() != nullptr && window_.Table()->Active(); }

// Filled once: later calls return the same dialog without passing the window's table again or
// rebuilding the lists.
shell::dialogs::TLmxByConditionDialog& TLmxDataWndSearch::CreateByConditionDialog() {
  if (byCondition_ != nullptr)
    return *byCondition_;
  byCondition_ = std::make_unique<shell::dialogs::TLmxByConditionDialog>(&window_);
  byCondition_->SetTable(window_.Table());
  for (QComboBox* compare : byCondition_->CompareOperatorComboBoxes)
    compare->clear();
  for (QComboBox* junction : byCondition_->JunctionOperatorComboBoxes)
    junction->clear();
  for (const TNvxOperator& op : kNvxOperators) {
    const QString text = QString::fromUtf16(op.Text);
    // Copying the pointers of either list into a vector gives both branches of the conditional the
    // same type. The boxes themselves are not copied.
    for (QComboBox* box : op.Kind == 0 ? std::vector<QComboBox*>(byCondition_->CompareOperatorComboBoxes.begin(),
                                                                 byCondition_->CompareOperatorComboBoxes.end())
                                       : std::vector<QComboBox*>(byCondition_->JunctionOperatorComboBoxes.begin(),
                                                                 byCondition_->JunctionOperatorComboBoxes.end()))
      box->addItem(text);
  }
  for (QComboBox* junction : byCondition_->JunctionOperatorComboBoxes) {
    // The empty entry follows the four junctions, at index 4, and lets a user take a junction back
    // after choosing one.
    junction->addItem(QString());
    // Qt selects the first item added to an empty box by itself, so the choice is cleared again
    // once the lists are full. Otherwise the boxes would open with an operator already chosen.
    junction->setCurrentIndex(-1);
  }
  for (QComboBox* compare : byCondition_->CompareOperatorComboBoxes)
    compare->setCurrentIndex(-1);
  byCondition_->PageControl->setCurrentIndex(0);
  return *byCondition_;
}

shell::dialogs::TLmxFulltextSearchDialog& TLmxDataWndSearch::FulltextDialog() {
  if (fulltext_ == nullptr)
    fulltext_ = std::make_unique<shell::dialogs::TLmxFulltextSearchDialog>(&window_);
  return *fulltext_;
}

// ---- key search and other orders

bool TLmxDataWndSearch::SearchKey(const std::string& IndexName, const QString& Key) {
  if (!TableOpen())
    return false;
  nvx::dataset::TNvxTable& table = Table();
  table.CheckBrowseMode();
  const std::string index = table.NormalizeIndexName(IndexName);
  uint8_t exact = 0;
  const int32_t record = NvxCursorSearchKey(table.CursorHandle(), index.c_str(), Key.toStdU16String().c_str(), &exact);
  // Zero or a negative number leaves both the table's position and the remembered index as they
  // were.
  if (record <= 0)
    return false;
  // Keeps the name as the caller gave it, not the normalized form used for the engine call.
  lastSearchKey_ = IndexName;
  table.GotoRecordNumber(record);
  return true;
}

void TLmxDataWndSearch::NextByIndex(const std::string& IndexName) {
  if (!TableOpen())
    return;
  nvx::dataset::TNvxTable& table = Table();
  const std::string saved = table.IndexName();
  // Declared before the index is switched, so it is destroyed after the old index is back, on the
  // normal path and on an exception. The controls therefore don't see the borrowed order.
  const TSearchControlsOff quiet(table);
  table.SetIndexName(IndexName);
  try {
    table.Next();
  } catch (...) {
    // The old order is restored before the exception goes on, so a failed step doesn't leave the
    // table sorted by the other index.
    table.SetIndexName(saved);
    throw;
  }
  table.SetIndexName(saved);
}

// ---- replacing

int32_t TLmxDataWndSearch::SearchAndReplace(const QString& Condition, const QString& Replacements) {
  const TLmxBusyScope busy(&window_);
  nvx::dataset::TNvxTable& table = Table();
  table.CheckBrowseMode();
  const int16_t cursor = table.CursorHandle();
  const int16_t session = table.GetDatabase().SessionHandle();
  const QStringList rules = shell::dialogs::SplitReplacementList(Replacements);
  // The engine takes the rules as one list separated by commas: "A=1;B=2" is split into "A=1" and
  // "B=2" and joined as "A=1 , B=2".
  const QString replacement = rules.join(QStringLiteral(" , "));
  const std::string replacementText = platform::ui::QStringToAnsi(replacement);
  const std::string conditionText = platform::ui::QStringToAnsi(Condition);

  // Each rule is checked on its own: the engine compiles the list only with
  // the condition.
  std::vector<uint8_t> code(kSearchCodeBuffer);
  // The compiled code is not used further: each call overwrites the buffer and only the return
  // value counts. A faulty rule stops the work here, before the replacement starts, and the
  // message shows the whole joined list rather than the single rule.
  for (const QString& rule : rules) {
    const int16_t prepared =
        NvxCursorCompileExpression(cursor, code.data(), rule.toStdU16String().c_str(), kSearchCodeBuffer);
    if (prepared < 0)
      nvx::dataset::NvxRaiseApiErrorFmt(session, kSearchReplacementFault, replacementText, prepared);
  }
  // The condition is compiled only as a check too; NvxCursorReplace below gets both texts again,
  // in ANSI form.
  const int16_t compiled = NvxCompileCondition(session, &cursor, 1, 0, code.data(),
                                               Condition.toStdU16String().c_str(), kSearchCodeBuffer);
  if (compiled < 0)
    nvx::dataset::NvxRaiseApiErrorFmt(session, kSearchConditionFault, conditionText, compiled);

  int32_t result = 0;
  {
    // The inner block ends the hourglass and the progress display before the result is judged, so
    // an error is raised with neither of them still active.
    const nvx::dataset::TNvxProgressScope progress(table);
    const TSearchWaitCursor wait;
    result = NvxCursorReplace(cursor, conditionText.c_str(), replacementText.c_str(),
                              nvx::dataset::NvxDataSetProgressCallback, 0);
  }
  // Tested before the general case so that a rule the engine rejects only during the run gets the
  // same message as one that failed to compile.
  if (result == NvxApiRaw(TNvxApiCode::InvalidExpression))
    nvx::dataset::NvxRaiseApiErrorFmt(session, kSearchReplacementFault, replacementText, static_cast<int16_t>(result));
  if (result < 0)
    nvx::dataset::NvxRaiseApiErrorFmt(session, kSearchReplaceFault, replacementText, static_cast<int16_t>(result));
  table.Resync({});
  return result;
}

// ---- keyword search

QStringList TLmxDataWndSearch::KeywordTables(QStringList& Indexes) const {
  // The returned list and Indexes run in parallel: entry i of one belongs to entry i of the other,
  // which KeywordSearch uses to get from the chosen keyword table to its index. Indexes is only
  // appended to, so it must come in empty.
  QStringList tables;
  const int16_t handle = Table().TableHandle();
  const int16_t count = NvxTableGetFulltextIndexCount(handle);
  // The engine numbers full-text indexes from 1. One that can't be read is passed over and the
  // rest are still listed.
  for (int16_t number = 1; number <= count; ++number) {
    std::array<uint8_t, TNvxFulltextIndexRec::kSize> bytes{};
    if (NvxTableGetFulltextIndex(handle, number, bytes.data()) != 0)
      continue;
    const TNvxFulltextIndexRec index = TNvxFulltextIndexRec::ReadFrom(bytes);
    const QString name = platform::ui::AnsiToQString(index.Dictionary);
    // Several indexes may share a keyword table; the first one stands for it. Index A on "Words",
    // B on "words" and C on "Terms" give the tables Words, Terms and the indexes A, C.
    if (name.isEmpty() || tables.contains(name, Qt::CaseInsensitive))
      continue;
    tables.append(name);
    Indexes.append(platform::ui::AnsiToQString(index.Name));
  }
  return tables;
}

std::array<std::u16string, 3> TLmxDataWndSearch::FulltextSearchTexts(const QString& Index, const QString& KeywordTable,
                                                                    const QString& Keywords) {
  // The order index, keyword table, keywords is the one KeywordSearch reads back by position. The
  // table name gets 2 bytes less than its field, so the longest name still leaves two UTF-16 units
  // free instead of one.
  return {SearchSlotText(Index, TNvxFulltextSearchRec::kKeywordColumnField),
          SearchSlotText(KeywordTable, TNvxFulltextSearchRec::kTablesField - 2),
          SearchSlotText(Keywords, TNvxFulltextSearchRec::kSearchTextField)};
}

// Runs in three steps: choose a keyword table and words, let the engine mark the hits, then settle
// what the window shows. Without an open table, a full-text index or an accepted dialog it returns
// 0 before any search.
int32_t TLmxDataWndSearch::KeywordSearch(TLmxKeywordAnswer Answer) {
  if (!TableOpen())
    return 0;
  QStringList indexes;
  const QStringList tables = KeywordTables(indexes);
  if (tables.isEmpty()) {
    platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information, kSearchNoFulltextIndex);
    return 0;
  }
  shell::dialogs::TLmxFulltextSearchDialog& dialog = FulltextDialog();
  dialog.KeywordTablesComboBox->clear();
  dialog.KeywordTablesComboBox->addItems(tables);
  dialog.KeywordTablesComboBox->setCurrentIndex(0);
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted)
    return 0;
  // Paints at once instead of waiting for the event loop, so the area the dialog covered is
  // redrawn before the search keeps the thread busy.
  window_.repaint();

  nvx::dataset::TNvxTable& table = Table();
  table.CheckBrowseMode();
  const int chosen = static_cast<int>(tables.indexOf(dialog.GetKeywordTable()));
  // If the chosen name is not in the list, chosen is -1 and value() yields an empty index name
  // instead of reading out of range.
  const auto texts = FulltextSearchTexts(indexes.value(chosen), dialog.GetKeywordTable(), dialog.GetKeywords());
  TNvxFulltextSearchRec search;
  search.KeywordColumn = texts[0];
  search.Tables = {texts[1]};
  search.SearchText = texts[2];
  search.WordChars = u"_0123456789";
  std::array<uint8_t, TNvxFulltextSearchRec::kSize> bytes{};
  search.WriteTo(bytes);
  const int16_t result = NvxCursorFulltextSearchEx(table.CursorHandle(), bytes.data(), 0, nullptr);
  table.CheckResult(result, "Stichwortsuche");
  // The number of hits is read from the cursor's marks, since the search call itself returns only
  // a result code.
  const int32_t found = NvxCursorGetMarkCount(table.CursorHandle());

  // Ask is turned into Restrict or Keep here, so the branch below has just those two cases to
  // handle. With no hits the question is left out and the view stays.
  if (Answer == TLmxKeywordAnswer::Ask) {
    if (found == 0) {
      platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information, kSearchNothingFound);
      Answer = TLmxKeywordAnswer::Keep;
    } else {
      const int button = platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Confirmation,
                                                              kSearchRestrictQuestion.arg(found),
                                                              platform::ui::TMessageButtons::YesNo);
      Answer = button == platform::ui::IdYes ? TLmxKeywordAnswer::Restrict : TLmxKeywordAnswer::Keep;
    }
  }
  if (Answer == TLmxKeywordAnswer::Restrict) {
    ShowMarkedOnly();
  } else {
    // The view keeps its records, but the marks are new, so the grids have to take them over as
    // their selection.
    table.Refresh();
    RefreshGrids();
  }
  return found;
}

void TLmxDataWndSearch::ShowMarkedOnly() {
  window_.Controller().ShowMarkedOnly();
  RefreshGrids();
}

// ---- sort orders

QStringList TLmxDataWndSearch::GetIndexDescriptions() {
  // Each definition adds exactly one entry, whichever path it takes. Skipping one would shift the
  // later entries of the sort-order box against the indexes they select.
  QStringList list;
  if (window_.Table() == nullptr)
    return list;
  nvx::dataset::TNvxTable& table = Table();
  table.UpdateIndexDefs();
  platform::dataset::TIndexDefs& defs = table.IndexDefs();
  for (int32_t index = 0; index < defs.Count(); ++index) {
    const platform::dataset::TIndexDef& def = defs.Items(index);
    if (def.Options().Contains(platform::dataset::TIndexOption::ixExpression)) {
      list.append(platform::ui::AnsiToQString(def.Expression().empty() ? def.Fields() : def.Expression()));
      continue;
    }
    // One byte more than the engine is told about, and zeroed, so the text is terminated even if
    // the engine fills its whole 1024 bytes.
    std::vector<char> buffer(static_cast<size_t>(kIndexDefinitionBuffer) + 1);
    const std::string name = table.NormalizeIndexName(def.Name());
    // When the engine can't give the definition, the field list from the index definition stands
    // in for it.
    if (NvxGetIndexDefinition(table.TableHandle(), name.c_str(), buffer.data(), kIndexDefinitionBuffer, 1, 0) < 0) {
      list.append(platform::ui::AnsiToQString(def.Fields()));
      continue;
    }
    // Only what precedes the first colon of each part is shown: "A:1,B" becomes "A, B".
    QStringList parts = platform::ui::AnsiToQString(buffer.data()).split(u',');
    for (QString& part : parts)
      part = part.section(u':', 0, 0).trimmed();
    list.append(parts.join(QStringLiteral(", ")));
  }
  return list;
}

QStringList TLmxDataWndSearch::SortOrderEntries() { return QStringList{kSearchUnsorted} + GetIndexDescriptions(); }

void TLmxDataWndSearch::FillSortOrderBox() {
  QComboBox& box = window_.Menus().SortOrderComboBox();
  // Clearing and refilling change the current entry; without the blocker, whatever is connected to
  // the box would take that for a choice by the user.
  const QSignalBlocker quiet(&box);
  box.clear();
  box.addItems(SortOrderEntries());
  box.setCurrentIndex(0);
}

void TLmxDataWndSearch::SelectSortOrder(const std::string& IndexName) {
  const TLmxBusyScope busy(&window_);
  QComboBox& box = window_.Menus().SortOrderComboBox();
  const QSignalBlocker quiet(&box);
  // The unsorted entry is the starting point and remains if the name is empty or matches no index.
  box.setCurrentIndex(0);
  if (IndexName.empty() || window_.Table() == nullptr)
    return;
  nvx::dataset::TNvxTable& table = Table();
  table.UpdateIndexDefs();
  platform::dataset::TIndexDefs& defs = table.IndexDefs();
  for (int32_t index = 0; index < defs.Count(); ++index) {
    // Index names are compared without regard to case, and the first match ends the loop.
    if (QString::fromStdString(defs.Items(index).Name()).compare(QString::fromStdString(IndexName),
                                                                Qt::CaseInsensitive) != 0)
      continue;
    try {
      table.SetIndexName(defs.Items(index).Name());
      table.First();
      // Set only after the index was accepted and the first record reached. Position 0 is the
      // unsorted entry, so definition 2 is box entry 3.
      box.setCurrentIndex(index + 1);
    } catch (const std::exception&) {
      box.setCurrentIndex(0);
    }
    break;
  }
  // Reached whether or not an index was found or accepted, but not after the early return for an
  // empty name.
  for (ILmxMaskControl* control : window_.MaskControls())
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
      grid->ApplySorting();
}

void TLmxDataWndSearch::SelectSortEntry(int Entry) {
  if (!TableOpen())
    return;
  const TLmxBusyScope busy(&window_);
  nvx::dataset::TNvxTable& table = Table();
  table.UpdateIndexDefs();
  platform::dataset::TIndexDefs& defs = table.IndexDefs();
  // With three indexes, entry 2 selects Items(1). Entry 0 and anything out of range, such as the
  // -1 of a box with no choice, clear the index name.
  if (Entry > 0 && Entry <= defs.Count())
    table.SetIndexName(defs.Items(Entry - 1).Name());
  else
    table.SetIndexName({});
  // An order chosen shows all records in it, the marked view left.
  if (TLmxDataController& controller = window_.Controller(); controller.ShowsMarkedOnly())
    controller.ShowAllRecords();
  QComboBox& box = window_.Menus().SortOrderComboBox();
  // A differing count means indexes were added or dropped since the box was filled. The refill
  // puts the box on entry 0, so it has to come before the entry is set below.
  if (box.count() != defs.Count() + 1)
    FillSortOrderBox();
  const QSignalBlocker quiet(&box);
  box.setCurrentIndex(Entry > 0 && Entry <= defs.Count() ? Entry : 0);
  window_.UpdateStatusBar();
}

// ---- transfer

void TLmxDataWndSearch::ImportRecords(ILmxRecordTransfer* Transfer) {
  if (Transfer == nullptr || window_.Table() == nullptr) {
    platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information,
                                         LmxServiceUnavailable(QStringLiteral("Datensätze importieren")));
    return;
  }
  Transfer->Run(Table(), true);
  // Tested again because the table may no longer be open once the import has run.
  if (TableOpen())
    Table().Refresh();
  window_.UpdateStatusBar();
}

void TLmxDataWndSearch::ExportRecords(ILmxRecordTransfer* Transfer) {
  if (Transfer == nullptr || window_.Table() == nullptr) {
    platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information,
                                         LmxServiceUnavailable(QStringLiteral("Datensätze exportieren")));
    return;
  }
  // Takes the same path as the import with the direction reversed, but nothing is refreshed
  // afterwards.
  Transfer->Run(Table(), false);
}

void TLmxDataWndSearch::RefreshGrids() {
  const TLmxBusyScope busy(&window_);
  // The window's controls are of mixed kinds, so the cast picks out the grids. Each one follows
  // the data set first and then selects the marked records, so the selection is made on the
  // current rows.
  for (ILmxMaskControl* control : window_.MaskControls())
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control)) {
      grid->FollowDataSet();
      grid->SelectMarkedRecords();
    }
}

} // namespace nvx::forms
