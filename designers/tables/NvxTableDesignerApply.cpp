// Applying the table designer's working copy to the table: the checks
// before, the change list, CreateTable or AlterTable with progress in the
// status bar, and putting the table back when the engine refuses.
#include <chrono>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "designers/tables/NvxColumnPropsEditor.h"
#include "designers/tables/NvxDiffDlg.h"
#include "designers/tables/NvxTableDesigner.h"
#include "designers/tables/NvxTableProperties.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxFieldDef;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

// For this error code ShowApplyFailure shows its own text and leads the user to the auto-number
// column.
constexpr int16_t kInvalidIndexDefinition = -18;
constexpr qint64 kProgressInterval = 100; // ms: about ten updates a second

constexpr const char* kKeyWithoutPassword =
    "Es ist nicht möglich eine Tabelle nur mit einem Schlüssel zu schützen. Ein Passwort muss zusätzlich angegeben "
    "werden.";
constexpr const char* kLinkWithoutTable = "Der Name der verknüpften Tabelle muss angegeben werden.";
constexpr const char* kAskAutoNumber =
    "Eine Tabelle ohne Feld vom Typ AutoNummer kann nicht mit Link- oder Relationsfeldern mit anderen Tabellen "
    "verknüpft werden. Soll eine Spalte vom Typ AutoNummer hinzugefügt werden?";
constexpr const char* kBadAutoNumberDisplay =
    "Die Eigenschaft \"Anzeigeinformation\" der Spalte vom Typ AutoNummer beinhaltet einen ungültigen Wert.Bitte "
    "selektieren Sie die Spalte und ersetzen Sie den Wert mit einer gültigen Indexdefinition oder wählen Sie in der "
    "Liste eine Tabellen-Spalte, die dem wichtigstem Sortierkriterium entspricht.";
constexpr const char* kAskDiscard = "Wollen Sie alle eingetragenen Änderungen verwerfen?";

// Puts the table's progress handler back however the restructure ends.
class TProgressHandlerSwap {
public:
  // The previous handler is kept and put back by the destructor, also when AlterTable throws. The
  // handler set for the restructure captures the designer, so it must not stay in a table that
  // outlives the dialog.
  TProgressHandlerSwap(nvx::dataset::TNvxTable& Table, nvx::dataset::TNvxProgressEvent Handler)
      : table_(Table), previous_(std::exchange(Table.OnProgress, std::move(Handler))) {}
  ~TProgressHandlerSwap() { table_.OnProgress = std::move(previous_); }
  // A copy would put the handler back a second time.
  TProgressHandlerSwap(const TProgressHandlerSwap&) = delete;
  TProgressHandlerSwap& operator=(const TProgressHandlerSwap&) = delete;

private:
  nvx::dataset::TNvxTable& table_;
  nvx::dataset::TNvxProgressEvent previous_;
};

bool IsEitherType(const TNvxFieldDef& Def, TNvxDataType A, TNvxDataType B) {
  return Def.DataTypeNvx() == A || Def.DataTypeNvx() == B;
}

} // namespace

// Splits at each ";" outside brackets, trims the parts and joins them again. " Name ; F(A;B) ;; "
// becomes "Name;F(A;B)": the separator inside the brackets stays and the empty parts disappear.
std::string NvxNormaliseDisplay(std::string_view Specification) {
  std::string result, token;
  int depth = 0;
  const auto flush = [&result, &token] {
    const size_t first = token.find_first_not_of(" \t\r\n");
    const size_t last = token.find_last_not_of(" \t\r\n");
    // A part of blanks only is dropped, so no two separators end up side by side.
    if (first != std::string::npos) {
      if (!result.empty()) result += ';';
      result += token.substr(first, last - first + 1);
    }
    token.clear();
  };
  for (char c : Specification) {
    if (c == '(' || c == '[' || c == '{') ++depth;
    // A closing bracket without an opening one leaves the depth at 0; a negative depth would stop
    // later separators from splitting. The three kinds of bracket share one count.
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (c == ';' && depth == 0) flush();
    else token += c;
  }
  // The last part has no separator behind it.
  flush();
  return result;
}

// Takes the level from readLevel_ and not from the table, which may have none yet; the other
// settings are the table's current ones. Needs table_ to be set.
TNvxTableState TNvxTableDesigner::TableState() const {
  return {readLevel_, static_cast<TNvxEncryptionMethod>(table_->EncryptionByte), table_->TableKey,
          table_->LangDriver()};
}

std::vector<TNvxChangeRow> TNvxTableDesigner::Changes() {
  if (table_ == nullptr) return {};
  // Declared before the definitions that are given its address, so it is destroyed after them.
  platform::dataset::TFieldDefs framework(nullptr);
  nvx::dataset::TNvxFieldDefs old(nullptr, &framework);
  // For a new table the old side stays empty, so its columns are listed as new.
  if (!isNewTable_) old.Assign(table_->FieldDefsNvx());
  return NvxListTableChanges(old, WorkDefs(), TableState(), *properties_);
}

// ---- OK

void TNvxTableDesigner::OkBtnClick() {
  // applying_ keeps a second OK out while ShowProgress processes events.
  if (table_ == nullptr || readOnly_ || applying_) return;
  // An input that loses the focus to OK stores its value; StorePendingInput sees to one that still
  // has it. Both must happen before Apply reads the working copy.
  OkBtn->setFocus();
  StorePendingInput();
  bool applied = false;
  try {
    applied = Apply();
  } catch (const std::exception& error) {
    // Errors other than ENorvexError arrive here, after ApplyToTable has put the table back.
    // applied is still false, so the dialog stays open.
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(error.what()));
  }
  if (applied) accept();
}

bool TNvxTableDesigner::Apply() {
  if (table_ == nullptr || WorkDefs().GetCount() == 0) return true;
  if (!CheckBeforeApply()) return false;
  if (!ConfirmChanges(Changes())) return false;
  ApplyToTable();
  // ApplyToTable returns nothing: it clears modified_ on success and sets it when the engine
  // refuses.
  return !modified_;
}

// Stops at the first objection, shows the page concerned and selects the column, so the user can
// correct it and press OK again.
bool TNvxTableDesigner::CheckBeforeApply() {
  if (properties_->SecurityChanged() && properties_->Code() != 0 && properties_->Password().empty()) {
    DialogService::Message(this, TMessageKind::Information, QString::fromUtf8(kKeyWithoutPassword));
    PageControl->setCurrentWidget(TableTabSheet);
    return false;
  }
  // Sizes of 1 to 255 and 0 to 9 decimal places pass; a string of size 0 or 256 is refused.
  for (int32_t i = 0; i < WorkDefs().GetCount(); ++i) {
    const TNvxFieldDef& def = WorkDefs().GetItem(i);
    const char* refusal = nullptr;
    if (IsEitherType(def, TNvxDataType::dtLink, TNvxDataType::dtRelation) && def.Specification().empty())
      refusal = kLinkWithoutTable;
    else if (IsEitherType(def, TNvxDataType::dtString, TNvxDataType::dtWideString) &&
             (def.Size() < 1 || def.Size() > 255))
      refusal = kNvxSizeRange;
    else if (def.DataTypeNvx() == TNvxDataType::dtFloat && (def.Precision() < 0 || def.Precision() > 9))
      refusal = kNvxPrecisionRange;
    if (refusal != nullptr) {
      DialogService::Message(this, TMessageKind::Information, QString::fromUtf8(refusal));
      SelectRow(i);
      PageControl->setCurrentWidget(ColumnsTabSheet);
      return false;
    }
  }
  if (isNewTable_) {
    bool hasAutoNumber = false;
    for (int32_t i = 0; i < WorkDefs().GetCount(); ++i)
      hasAutoNumber = hasAutoNumber || WorkDefs().GetItem(i).DataTypeNvx() == TNvxDataType::dtAutoInc;
    if (!hasAutoNumber && DialogService::Message(this, TMessageKind::Confirmation, QString::fromUtf8(kAskAutoNumber),
                                                 platform::ui::TMessageButtons::YesNo) == platform::ui::IdYes) {
      AddAutoNumberColumn();
      // After Yes the apply stops here, so the user sees the added column first. On the next OK
      // the column is found and the question does not come again. After No the apply goes on
      // without it.
      return false;
    }
  }
  return true;
}

bool TNvxTableDesigner::ConfirmChanges(const std::vector<TNvxChangeRow>& Rows) {
  TTableStructureDifferenceDlg dialog(this);
  for (const TNvxChangeRow& row : Rows) dialog.AddRow(row.Column, row.Text);
  return DialogService::Exec(dialog) == QDialog::Accepted;
}

void TNvxTableDesigner::ApplyToTable() {
  nvx::dataset::TNvxTable& table = *table_;
  platform::dataset::TFieldDefs backupFramework(nullptr);
  nvx::dataset::TNvxFieldDefs backup(nullptr, &backupFramework);
  // Backup, settings and level are taken before the first change to the table, because
  // RestoreTable needs them as they were.
  backup.Assign(table.FieldDefsNvx());
  const TNvxTableState settings = TableState();
  // Taken from the table itself, because settings holds the level as ReadTable adjusted it.
  const int16_t level = table.TableLevel();
  const bool wasActive = table.Active();
  SetApplying(true);
  // Makes the dialog usable again on every way out, including the rethrow below.
  struct TApplyingEnd {
    TNvxTableDesigner& Designer;
    ~TApplyingEnd() { Designer.SetApplying(false); }
  } applyingEnd{*this};
  try {
    if (isNewTable_) {
      table.FieldDefsNvx().Clear();
    } else if (!wasActive) {
      table.Open();
    }
    // Set after Open, because opening reads the stored definitions and would undo an earlier
    // assignment.
    table.SetTableLevel(static_cast<int16_t>(properties_->TableLevel()));
    table.EncryptionByte = properties_->SecurityLevel();
    table.TableKey = properties_->Key();
    table.SetLangDriver(properties_->LangDriver());
    table.FieldDefsNvx().Assign(WorkDefs());
    // Only the table's copy is normalised; the working copy keeps the text as the user entered it.
    for (int32_t i = 0; i < table.FieldDefsNvx().GetCount(); ++i) {
      TNvxFieldDef& def = table.FieldDefsNvx().GetItem(i);
      if (def.DataTypeNvx() == TNvxDataType::dtAutoInc) def.SetSpecification(NvxNormaliseDisplay(def.Specification()));
    }
    if (isNewTable_) {
      table.CreateTable();
    } else {
      const TProgressHandlerSwap swap(
          table, [this](nvx::dataset::TNvxDataSet&, uint8_t PercentDone, bool&) { ShowProgress(PercentDone); });
      StatusLabel->setText(u"Restrukturieren"_qs);
      // Puts the label back also when AlterTable throws.
      struct TStatusBack {
        QLabel& Label;
        ~TStatusBack() { Label.setText(u"Fortschritt"_qs); }
      } statusBack{*StatusLabel};
      table.AlterTable();
      if (!wasActive) table.Close();
    }
    modified_ = false;
  } catch (const nvx::dataset::ENorvexError& error) {
    // Must come before RestoreTable, which leaves the definitions of an open table alone. A table
    // that was open before stays open.
    if (!isNewTable_ && !wasActive && table.Active()) table.Close();
    RestoreTable(backup, settings, level);
    ShowApplyFailure(error.ErrorCode(), QString::fromUtf8(error.what()));
    modified_ = true;
  } catch (...) {
    if (!isNewTable_ && !wasActive && table.Active()) table.Close();
    RestoreTable(backup, settings, level);
    throw;
  }
}

void TNvxTableDesigner::RestoreTable(nvx::dataset::TNvxFieldDefs& Backup, const TNvxTableState& Settings,
                                     int16_t Level) {
  nvx::dataset::TNvxTable& table = *table_;
  // A table without a level, such as one never made, has nothing valid to put back.
  if (Level >= 1 && Level <= 5) table.SetTableLevel(Level);
  table.EncryptionByte = Settings.Method;
  table.TableKey = Settings.Key;
  table.SetLangDriver(Settings.LangDriver);
  // An open table read its definitions anew when it opened again.
  if (table.Active()) return;
  // A new table goes back to having no definitions, as after SetNewTable; the user's columns
  // remain in the working copy.
  if (isNewTable_) {
    table.FieldDefsNvx().Clear();
    table.FieldDefs().Clear();
  } else {
    table.FieldDefsNvx().Assign(Backup);
  }
}

void TNvxTableDesigner::ShowApplyFailure(int16_t Code, const QString& Message) {
  if (Code != kInvalidIndexDefinition) {
    DialogService::Message(this, TMessageKind::Error, Message);
    return;
  }
  DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(kBadAutoNumberDisplay));
  // List and working copy have the same order, so the index is also the row.
  for (int32_t i = 0; i < WorkDefs().GetCount(); ++i)
    if (WorkDefs().GetItem(i).DataTypeNvx() == TNvxDataType::dtAutoInc) SelectRow(i);
  PageControl->setCurrentWidget(ColumnsTabSheet);
}

// OK may come on again without a check, because OkBtnClick lets no read-only designer through and
// Apply goes on only with at least one column.
void TNvxTableDesigner::SetApplying(bool Value) {
  applying_ = Value;
  // A negative value lets the first progress report through whatever the time.
  lastProgress_ = -1;
  setEnabled(!Value);
  OkBtn->setEnabled(!Value);
  CancelBtn->setEnabled(!Value);
  if (!Value) RestructureProgressBar->setValue(0);
}

void TNvxTableDesigner::ShowProgress(uint8_t PercentDone) {
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  // After an update at 0 ms, a report at 40 ms is dropped and one at 100 ms shown. 100 percent is
  // shown regardless, so the bar reaches its end.
  if (lastProgress_ >= 0 && now - lastProgress_ < kProgressInterval && PercentDone < 100) return;
  lastProgress_ = now;
  RestructureProgressBar->setValue(PercentDone);
  // Lets the window repaint while the restructure is running. Close requests can be delivered here
  // too, which is why closeEvent and the button handlers test applying_.
  QCoreApplication::processEvents();
}

// ---- Cancel

bool TNvxTableDesigner::SettingsChanged() const {
  if (table_ == nullptr) return false;
  const TNvxTableState state = TableState();
  // Needed beside modified_, because only the column editor's OnChange is connected to it; edits
  // on the table page show up in this comparison.
  return state.Level != properties_->TableLevel() || state.Method != properties_->SecurityLevel() ||
         state.Key != properties_->Key() || state.LangDriver != properties_->LangDriver();
}

void TNvxTableDesigner::CancelBtnClick() {
  if (applying_) return;
  // Comes before the test, so that a value still being typed counts as a change.
  StorePendingInput();
  if ((modified_ || SettingsChanged()) &&
      DialogService::Message(this, TMessageKind::Confirmation, QString::fromUtf8(kAskDiscard),
                             platform::ui::TMessageButtons::YesNo) != platform::ui::IdYes)
    return;
  reject();
}

} // namespace designers
