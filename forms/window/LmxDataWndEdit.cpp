// The data window's edit modes (edit, append), the handlers of its table's
// events, the controls' presets and the checks before a control is left and
// before a record is posted.
//
// Every post of the window's table is checked: the focused control's checks
// and the form's validity condition run before it, also for a post made by
// scrolling or by switching edit mode off. OnLeave runs before the checks
// for a record changed in edit mode and after them for a new record.

#include <algorithm>
#include <charconv>
#include <utility>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxValueList.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxString.h"
#include "platform/Abort.h"
#include "platform/Exception.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

namespace nvx::forms {

namespace {

using platform::dataset::TDataSetState;
using platform::ui::AnsiToQString;

// The longest text a grid's formula column keeps.
constexpr int32_t kGridCalculatedTextSize = 255;

// The engine's answer for a table that cannot be reached at the moment.
constexpr int16_t kTableBusy = -31;

// In these states the record has a buffer that can be written; ValidateControl moves a control's
// text into its field only then.
bool IsPostingState(TDataSetState State) { return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert; }

// The entry an enumeration preset names: the n-th value (1-based) when the
// preset is the number n and that value is not empty, else the preset.
std::string EnumerationPresetText(const std::string& Preset, const std::string& Specification) {
  // The whole preset must parse as a number: "2" names the second value, while "2a", an empty text
  // or a number too large for int keeps the preset as it is. With the values "offen" and "zu", "2"
  // gives "zu" and "3" stays "3".
  int number = 0;
  const char* end = Preset.data() + Preset.size();
  const auto [at, error] = std::from_chars(Preset.data(), end, number);
  if (error != std::errc() || at != end)
    return Preset;
  const std::vector<std::string> values = controls::EnumerationValues(Specification);
  if (number < 1 || static_cast<size_t>(number) > values.size() || values[static_cast<size_t>(number) - 1].empty())
    return Preset;
  return values[static_cast<size_t>(number) - 1];
}

// Null for a data set that is not a TNvxDataSet, so callers test the result before they ask for
// the type.
const nvx::dataset::TNvxFieldDef* EditFieldDefOf(platform::dataset::TDataSet& DataSet, const std::string& Column) {
  auto* nvxSet = dynamic_cast<nvx::dataset::TNvxDataSet*>(&DataSet);
  return nvxSet != nullptr ? nvxSet->FieldDefsNvx().FindFieldDef(Column) : nullptr;
}

} // namespace

// ---- hooks

void TLmxDataWindow::HookDataSetEvents() {
  using platform::dataset::TDataSet;
  table_->BeforePost = WhileBusy([this](TDataSet&) { DataSetBeforePost(); });
  table_->AfterPost = WhileBusy([this](TDataSet&) { DataSetAfterPost(); });
  table_->BeforeScroll = WhileBusy([this](TDataSet&) { DataSetBeforeScroll(); });
  table_->AfterScroll = WhileBusy([this](TDataSet&) { DataSetAfterScroll(); });
  table_->OnNewRecord = WhileBusy([this](TDataSet&) { DataSetNewRecord(); });
  // Hooked before any grid's reader is made: the readers compute with it.
  table_->OnCalcFields = WhileBusy([this](TDataSet& Sender) { DataSetCalcFields(Sender); });
  table_->OnEditError = WhileBusy([this](TDataSet&, platform::dataset::EDatabaseError& Error,
                                         platform::dataset::TDataAction& Action) { DataSetEditError(Error, Action); });
  // A text that is no link or relation key is ignored, not raised.
  table_->OnWriteFieldError = [](nvx::dataset::TNvxDataSet& Sender, platform::dataset::TField& Field,
                                 platform::dataset::TDataAction& Action, const std::exception& Error) {
    // Other errors, and conversion errors of other field types, leave Action as it came in, so the
    // data set's own handling goes on.
    if (dynamic_cast<const platform::EConvertError*>(&Error) == nullptr)
      return;
    const nvx::dataset::TNvxFieldDef* definition = EditFieldDefOf(Sender, Field.FieldName());
    if (definition != nullptr && (definition->DataTypeNvx() == nvx::dataset::TNvxDataType::dtLink ||
                                  definition->DataTypeNvx() == nvx::dataset::TNvxDataType::dtRelation))
      Action = platform::dataset::TDataAction::daRetry;
  };
  table_->OnResolveLink = WhileBusy([this](nvx::dataset::TNvxDataSet& Sender, int32_t FieldNo,
                                           const std::u16string& Text, int32_t& RecordId, bool& Cancel) {
    DataSetResolveLink(Sender, FieldNo, Text, RecordId, Cancel);
  });
  dataSource_->OnStateChange = WhileBusy([this](platform::dataset::TDataSource&) { DataSourceStateChange(); });
}

// ---- moments of the form

void TLmxDataWindow::RunOnEnter() {
  // inLeave_ means that OnLeave has run for the current record. A record just entered still owes
  // its OnLeave, so the flag falls before the action runs.
  inLeave_ = false;
  RunAction(expressions_->Texts().OnEnter, false, false);
}

void TLmxDataWindow::RunOnLeave() {
  // Set before the action runs: a post or move made by the OnLeave text itself then finds the flag
  // and does not start OnLeave again.
  inLeave_ = true;
  RunAction(expressions_->Texts().OnLeave, false, false);
}

void TLmxDataWindow::RunAfterLeave() {
  // Relies on modifiedOnPost_ as DataSetBeforePost stored it, because this runs when the post is
  // already done. The last condition mutes the extra post made by EndEditOfRecordLeft.
  if (modifiedOnPost_ && DesignFlag == 0 && !endingEditOfRecordLeft_)
    RunAction(expressions_->Texts().OnAfterLeave, false, false);
}

// ---- the table's events

void TLmxDataWindow::DataSetBeforePost() {
  // Read before OnLeave runs below, so a record that only this OnLeave changes does not count as
  // modified and gets no OnAfterLeave.
  modifiedOnPost_ = table_->Modified();
  // A changed record leaves before it is checked (the post of a scroll or of
  // switching edit mode off); a new record only once it passed.
  if (!inLeave_ && editMode_ && table_->State() == TDataSetState::dsEdit)
    RunOnLeave();
  // Only the control with the focus is checked here. The form's condition is evaluated only when
  // that control passes.
  ILmxMaskControl* active = ActiveMaskControl();
  const bool refused = (active != nullptr && !ControlCanLeave(*active)) || !expressions_->CheckBeforePost();
  if (refused) {
    inLeave_ = false; // the record is still being entered: OnLeave runs again
    platform::Abort(); // the check has told the user
  }
  // Reached with the flag still clear by a new record, and by an edit made outside edit mode. When
  // a scroll or SetEditMode has already run OnLeave, the flag is set and it is not run twice.
  if (!inLeave_)
    RunOnLeave();
}

void TLmxDataWindow::DataSetAfterPost() {
  // Must come before the reset on the next line, which would otherwise suppress OnAfterLeave.
  RunAfterLeave();
  modifiedOnPost_ = false;
  // Zero means that there is no record to go back to: UndoRecordChanges then does not move the
  // table.
  appendFromRecord_ = 0;
  // Sized to the field count first, so that each value keeps its field's index even when an
  // earlier field could not be read.
  lastValues_.assign(static_cast<size_t>(table_->FieldCount()), TNvxVariant());
  for (int32_t index = 0; index < table_->FieldCount(); ++index) {
    try {
      lastValues_[static_cast<size_t>(index)] = table_->Fields()[index].AsVariant();
    } catch (const std::exception&) {
      // a value that cannot be read stays empty
    }
  }
}

void TLmxDataWindow::DataSetBeforeScroll() {
  if (shownModal_ && !table_->IsEmpty())
    platform::Abort(); // a window shown as a dialog stays on its record
  // With inLeave_ set, the record has had its OnLeave, for example in a post just before this
  // move, and it must not run again.
  const bool leaving = (editMode_ || appendMode_) && !inLeave_;
  if (leaving)
    RunOnLeave();
  try {
    // Posts or drops the pending record now, while the move can still be refused: a failed check
    // raises an abort that passes through here and stops the scroll.
    if (leaving)
      table_->CheckBrowseMode();
    EndEditOfRecordLeft();
  } catch (...) {
    // The move is refused and the user stays on the record, so its OnLeave is due again at the
    // next attempt.
    inLeave_ = false;
    throw;
  }
  // Remembers the record being left, so that undoing a new record can return to it. This has to
  // follow the post above, since DataSetAfterPost sets the number to 0.
  if (leaving)
    appendFromRecord_ = table_->RecNo();
}

void TLmxDataWindow::EndEditOfRecordLeft() {
  // In edit mode every action puts the table into edit state (RunAction), so
  // OnAfterLeave, run by the post of the record being left, begins its edit
  // again. Carried into the move, that edit would stand on the next record
  // while the engine edits the one left: it ends here, posted when the action
  // changed the record, without running OnAfterLeave a second time.
  if (table_->State() != TDataSetState::dsEdit)
    return;
  // While the flag is up, RunAfterLeave does nothing. The guard object lowers it on every way out,
  // also when the post below is refused by an exception; a flag left standing would silence
  // OnAfterLeave for later records.
  endingEditOfRecordLeft_ = true;
  struct TEnded {
    bool& Flag;
    ~TEnded() { Flag = false; }
  } ended{endingEditOfRecordLeft_};
  table_->CheckBrowseMode();
}

void TLmxDataWindow::DataSetAfterScroll() {
  // A new record has had its OnEnter through the new-record event.
  if (editMode_ && table_->State() != TDataSetState::dsInsert)
    RunOnEnter();
  // Done outside edit mode too, because the grids show other detail records as soon as the
  // window's record changes.
  ClearGridMarks();
}

void TLmxDataWindow::ClearGridMarks() {
  // Only grids whose table has the window's table as its master are concerned: their marks belong
  // to the detail records of the record just left. Marks are held by the engine's cursor and the
  // selection by the grid, so both are cleared.
  for (const auto& [grid, table] : gridTables_) {
    const platform::dataset::TDataSource* master = table->MasterSource();
    if (master == nullptr || master->DataSet() != table_.get() || !table->Active() ||
        NvxCursorGetMarkCount(table->CursorHandle()) <= 0)
      continue;
    NvxCursorClearMarks(table->CursorHandle());
    grid->ClearSelection();
  }
}

void TLmxDataWindow::DataSetNewRecord() {
  // A new record gets its OnEnter here in any mode; DataSetAfterScroll skips the insert state so
  // that it does not run twice.
  if (DesignFlag == 0)
    RunOnEnter();
}

void TLmxDataWindow::DataSetEditError(platform::dataset::EDatabaseError& Error, platform::dataset::TDataAction& Action) {
  // Any error other than the busy answer keeps the Action it came with. For a busy table the user
  // is told here, and the edit is then given up.
  const auto* engineError = dynamic_cast<const nvx::dataset::ENorvexError*>(&Error);
  if (engineError == nullptr || engineError->ErrorCode() != kTableBusy)
    return;
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information, QString::fromUtf8(Error.what()));
  Action = platform::dataset::TDataAction::daAbort;
}

void TLmxDataWindow::DataSourceStateChange() {
  // Presets are filled in when the table enters the insert state, so existing records are not
  // touched by them.
  if (dataSource_->State() == TDataSetState::dsInsert && table_ != nullptr)
    ApplyPresets(*table_);
}

// ---- presets

void TLmxDataWindow::ApplyPresets(platform::dataset::TDataSet& DataSet) {
  // Without any preset, the module's tables need not be prepared for each new record.
  const bool any = std::any_of(maskControls_.begin(), maskControls_.end(),
                               [](ILmxMaskControl* Control) { return !Control->GetPreset().empty(); });
  if (!any)
    return;
  try {
    // Prepared once for all controls. A failure is reported once and no preset is applied, instead
    // of one message per control.
    expressions_->PrepareModuleTables();
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
    return;
  }
  for (ILmxMaskControl* control : maskControls_)
    ApplyPreset(*control, DataSet);
}

void TLmxDataWindow::ApplyPreset(ILmxMaskControl& Control, platform::dataset::TDataSet& DataSet) {
  // Evaluates the preset as an expression and writes the result to the control's field. If an
  // enumeration field refuses the result, the preset's number is tried as a position in the list
  // of values. A failure is reported with the control's name and leaves the other controls'
  // presets unaffected.
  const std::string preset = Control.GetPreset();
  const std::string column = Control.GetDataField();
  // A control without a preset or a column, or with a column the data set does not have, is passed
  // over silently.
  platform::dataset::TField* field = preset.empty() || column.empty() ? nullptr : DataSet.FindField(column);
  if (field == nullptr)
    return;
  const QString name = AnsiToQString(Control.GetLmxName());
  const auto report = [&](const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                         QString::fromUtf8(Error.what()) + QStringLiteral(".\r\nElement: ") + name +
                                             QStringLiteral("\r\nAktion: Vorgabe"));
  };
  TNvxVariant value;
  try {
    expressions_->Evaluate(preset, value);
  } catch (const nvx::dataset::ENorvexExpressionError& Error) {
    expressions_->ShowExpressionError(Error, name, QStringLiteral("Vorgabe"));
    return;
  } catch (const std::exception& Error) {
    report(Error);
    return;
  }
  try {
    // The evaluated value goes first; the enumeration fallback below is used only when the field
    // refuses it.
    field->SetAsVariant(value);
    return;
  } catch (const std::exception& Error) {
    const nvx::dataset::TNvxFieldDef* definition = EditFieldDefOf(DataSet, column);
    // Past this test the definition is known to exist, which the fallback relies on when it reads
    // the specification without another check.
    if (definition == nullptr || definition->DataTypeNvx() != nvx::dataset::TNvxDataType::dtEnum) {
      report(Error);
      return;
    }
  }
  // An enumeration takes the entry the preset's number names.
  try {
    // For the preset "2" and the values "offen" and "zu", the field is given the text "zu".
    field->SetAsString(EnumerationPresetText(preset, EditFieldDefOf(DataSet, column)->Specification()));
  } catch (const std::exception&) {
    try {
      // The evaluated value is written once more so that, if it fails again, the message reported
      // is about that value and not about the substituted entry.
      field->SetAsVariant(value);
    } catch (const std::exception& Error) {
      report(Error);
    }
  }
}

// ---- calculated fields of grids' formula columns

void TLmxDataWindow::AddCalculatedField(platform::dataset::TDataSet& DataSet, const std::string& Field,
                                        controls::TLmxFormulaLabel& Label) {
  using namespace platform::dataset;
  // The fields can only be changed while the data set is closed; it is opened again at the end
  // only if it was open before.
  const bool wasActive = DataSet.Active();
  DataSet.Close();
  // The data set's own fields become persistent ones, so that the new field
  // is added to them.
  if (DataSet.Fields().Count() == 0) {
    // Needed for the first formula column only. A second one finds the fields already there and
    // just adds its own.
    DataSet.InitFieldDefs();
    for (int32_t index = 0; index < DataSet.FieldDefs().Count(); ++index) {
      gridFields_.push_back(DataSet.FieldDefs().Items(index).CreateField());
      gridFields_.back()->SetDataSet(&DataSet);
    }
  }
  std::unique_ptr<TField> calculated = DataSet.GetFieldClass(TFieldType::ftString)();
  calculated->SetFieldName(Field);
  calculated->SetSize(kGridCalculatedTextSize);
  calculated->SetFieldKind(TFieldKind::fkCalculated);
  calculated->SetDataSet(&DataSet);
  // Holds the field and the label by address. gridFields_ takes ownership of the field on the next
  // line, so the key stays valid as long as the field is kept there; the label must outlive its
  // entry.
  calculatedLabels_[calculated.get()] = &Label;
  gridFields_.push_back(std::move(calculated));
  DataSet.OnCalcFields = WhileBusy([this](TDataSet& Sender) { DataSetCalcFields(Sender); });
  if (wasActive)
    DataSet.Open();
}

void TLmxDataWindow::PrepareModuleForRecordsOf(platform::dataset::TDataSet& DataSet) {
  expressions_->PrepareModuleTables();
  // A grid's reader of one of the window's tables: the module sees the
  // reader's record in that table's place.
  auto* reader = dynamic_cast<nvx::dataset::TNvxTable*>(&DataSet);
  // Nothing is replaced when the window already uses this very data set, when it is no Norvex
  // table, or when it has no open cursor.
  if (reader == nullptr || UsesDataSet(*reader) || reader->CursorHandle() <= 0)
    return;
  TNvxEasyModule& module = *module_;
  const std::string ident = reader->GetTableIdent();
  // The two lists run in parallel, so the index is checked against both. The first table with the
  // reader's ident is replaced.
  for (size_t index = 0; index < module.OwnerTables.size() && index < module.TableHandles.size(); ++index)
    if (module.OwnerTables[index] != nullptr && NvxSameText(module.OwnerTables[index]->GetTableIdent(), ident)) {
      module.TableHandles[index] = reader->CursorHandle();
      module.OwnerTables[index] = reader;
      // Has to follow the exchange of handle and table, so that the module's data sets are brought
      // in line with the new entries.
      module.SyncDataSets();
      return;
    }
}

void TLmxDataWindow::DataSetCalcFields(platform::dataset::TDataSet& DataSet) {
  // The preparation is put off until the first formula that belongs to this data set, and is done
  // once per call however many formula columns follow.
  bool prepared = false;
  // DataSet may be a grid's reader of the data set: its own fields of the
  // same names are written.
  for (const auto& [field, label] : calculatedLabels_) {
    // The map holds the formula fields of every grid in the window; those that this data set
    // lacks, or has as ordinary fields, are skipped.
    platform::dataset::TField* target = DataSet.FindField(field->FieldName());
    if (target == nullptr || !target->Calculated() || label->Formula().empty())
      continue;
    QString text;
    try {
      if (!std::exchange(prepared, true))
        PrepareModuleForRecordsOf(DataSet);
      TNvxVariant value;
      expressions_->Evaluate(label->Formula(), value);
      text = label->FormatValue(LanguageValueToVariant(value));
    } catch (const nvx::dataset::ENorvexExpressionError& Error) {
      // An error becomes the cell's text instead of leaving the event, so one faulty formula does
      // not stop the record or the other columns.
      text = QString::fromStdString(Error.EngineMessage());
    } catch (const EEasyRuntime& Error) {
      text = QString::fromStdString(Error.ErrorText);
    } catch (const std::exception& Error) {
      text = QString::fromUtf8(Error.what()) + u'.';
    }
    target->SetAsString(platform::ui::QStringToAnsi(text));
  }
}

// ---- modes

void TLmxDataWindow::SetLinkedAutoEdit() {
  // Grids may start an edit by typing only while the window is in one of its two modes.
  for (const auto& source : gridSources_)
    source->SetAutoEdit(editMode_ || appendMode_);
}

void TLmxDataWindow::ApplyGridModes() {
  for (ILmxMaskControl* control : maskControls_)
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control)) {
      grid->AppendMode = appendMode_;
      grid->EditMode = editMode_;
      // False for a grid whose table name is empty or "#".
      grid->UpdateAppending(grid->TableName != "#" && !grid->TableName.empty());
    }
}

void TLmxDataWindow::ApplyModeStates() {
  // For use after editMode_ and appendMode_ have their new values, since the grids copy both.
  ApplyGridModes();
  expressions_->ModesChanged();
}

void TLmxDataWindow::UpdateModeActions(uint8_t Mode, bool Leaving) {
  if (Leaving) {
    // Restores what was saved when the restriction began. Actions deleted in the meantime have
    // become null and are skipped.
    restrictedMode_.reset();
    for (const auto& [action, enabled] : restrictedActions_)
      if (!action.isNull())
        action->setEnabled(enabled);
    restrictedActions_.clear();
  } else {
    // Saved only on the first entry. Going from one restricted mode to another keeps the first
    // snapshot; a second one would record states already restricted and restore those on leaving.
    if (!restrictedMode_.has_value() && menus_ != nullptr) {
      for (const char* name : TLmxDataWndActions::SelectionRestrictedActions())
        if (QAction* action = menus_->ActionByName(name))
          restrictedActions_.emplace_back(action, action->isEnabled());
      for (const char* name : {"ActEditAppendRecords", "ActEditEditRecords"})
        if (QAction* action = menus_->ActionByName(name))
          restrictedActions_.emplace_back(action, action->isEnabled());
    }
    restrictedMode_ = Mode;
  }
  // The sort order can be chosen without a restriction and in every restricted mode except 0, 6
  // and 8.
  if (menus_ != nullptr)
    menus_->SortOrderComboBox().setEnabled(!restrictedMode_.has_value() ||
                                           (*restrictedMode_ != 0 && *restrictedMode_ != 6 && *restrictedMode_ != 8));
  UpdateModeActions();
}

void TLmxDataWindow::UpdateModeActions() {
  if (menus_ != nullptr)
    menus_->Commands().UpdateModeStates();
  if (OnModesShown)
    OnModesShown(editMode_, appendMode_);
}

void TLmxDataWindow::ShowDatabaseError(const std::exception& Error) {
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                       QString::fromUtf8(Error.what()) + u'.');
}

void TLmxDataWindow::ShowCheckMessage(const QString& Text) {
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information, Text);
}

// Returns false when the switch was refused or failed; appendMode_ then keeps its value if the
// table's own call was what failed. The actions are updated in either case, so that they show the
// mode really in force.
bool TLmxDataWindow::SetAppendMode(bool On) {
  bool switched = true;
  try {
    if (table_ == nullptr || !table_->Active())
      throw platform::Exception("Dataset is not open");
    if (On) {
      // Must be read before Append, because afterwards the table stands on the new record and the
      // way back for an undo would be lost.
      appendFromRecord_ = table_->RecNo();
      table_->Append();
      inLeave_ = false;
      appendMode_ = true;
      FocusFirstControl();
    } else {
      // Counted before the pending record is posted: a larger count afterwards shows that a record
      // was stored, and only then does the focused control's exit action run.
      const int32_t count = table_->RecordCount();
      // Runs the checks of DataSetBeforePost. If they refuse, the abort skips the lines below and
      // append mode stays on.
      table_->CheckBrowseMode();
      for (const auto& linked : linkedDataSets_)
        if (linked->Active())
          linked->CheckBrowseMode();
      if (table_->IsEmpty())
        table_->First();
      appendMode_ = false;
      if (table_->RecordCount() > count)
        if (ILmxMaskControl* active = ActiveMaskControl())
          RunAction(active->GetOnExitAction(), false, false);
    }
    SetLinkedAutoEdit();
    ApplyModeStates();
  } catch (const platform::EAbort&) {
    switched = false; // refused by a check that has told the user
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
    switched = false;
  }
  UpdateModeActions();
  return switched;
}

bool TLmxDataWindow::SetEditMode(bool On) {
  if (On == editMode_)
    return true;
  bool switched = true;
  try {
    if (!On) {
      // editMode_ is still on here, so an action on a browsing table begins an edit, which
      // CheckBrowseMode below ends.
      RunOnLeave();
      // A record being inserted is not posted here; it stays open when edit mode goes off.
      if (table_ != nullptr && table_->Active() && table_->State() != TDataSetState::dsInsert) {
        try {
          table_->CheckBrowseMode();
        } catch (...) {
          // The post was refused, edit mode stays on, and OnLeave has to run again at the next
          // attempt.
          inLeave_ = false;
          throw;
        }
        for (const auto& linked : linkedDataSets_)
          if (linked->Active())
            linked->CheckBrowseMode();
      }
    }
    // Set before the actions below, because RunAction puts the table into edit state only when
    // this flag is on. OnEnter thus finds a record it can write, and the exit action does not
    // reopen an edit that has just been ended.
    editMode_ = On;
    SetLinkedAutoEdit();
    if (On)
      RunOnEnter();
    else if (ILmxMaskControl* active = ActiveMaskControl())
      RunAction(active->GetOnExitAction(), false, false);
    ApplyModeStates();
  } catch (const platform::EAbort&) {
    switched = false;
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
    switched = false;
  }
  // Placed after the handlers so that it follows the mode really reached, also after a refusal.
  dataSource_->SetAutoEdit(editMode_);
  UpdateModeActions();
  return switched;
}

void TLmxDataWindow::StartEditRecords() {
  try {
    if (table_ == nullptr || !table_->Active())
      throw platform::Exception("Dataset is not open");
    // Posts the pending record first. The record number is read after that, since DataSetAfterPost
    // sets appendFromRecord_ to 0.
    table_->CheckBrowseMode();
    appendFromRecord_ = table_->RecNo();
    table_->AppendFromCurrent();
    inLeave_ = false;
    appendMode_ = true;
    SetLinkedAutoEdit();
    expressions_->ModesChanged();
  } catch (const platform::EAbort&) {
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
  }
  UpdateModeActions();
}

bool TLmxDataWindow::HasRecordChanges() const {
  // Outside both modes nothing counts as a change, not even text typed into a control.
  if (!editMode_ && !appendMode_)
    return false;
  const auto changed = [](const platform::dataset::TDataSet& DataSet) {
    return DataSet.Active() && (DataSet.State() == TDataSetState::dsEdit || DataSet.State() == TDataSetState::dsInsert) &&
           DataSet.Modified();
  };
  if (table_ != nullptr && changed(*table_))
    return true;
  if (std::any_of(linkedDataSets_.begin(), linkedDataSets_.end(), [&](const auto& Linked) { return changed(*Linked); }))
    return true;
  // Text typed into the focused control may not have reached its field yet, so the table alone
  // would not show the change.
  ILmxMaskControl* active = ActiveMaskControl();
  return active != nullptr && ControlValueHasChanged(*active);
}

void TLmxDataWindow::UndoRecordChanges(bool Ask) {
  if (!editMode_ && !appendMode_)
    return;
  if (Ask && platform::ui::DialogService::Message(
                 this, platform::ui::TMessageKind::Confirmation,
                 QStringLiteral("Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?"),
                 platform::ui::TMessageButtons::OkCancel) != platform::ui::IdOk)
    return;
  if (table_ == nullptr || !table_->Active())
    return;
  // Kept from before the cancel, which ends the state; the error handling below needs it to know
  // which mode to end.
  const TDataSetState state = table_->State();
  try {
    int32_t position = 0;
    if (state == TDataSetState::dsInsert) {
      // Treats OnLeave as done, so that a scroll raised by the cancel does not run it for a record
      // that is being thrown away.
      inLeave_ = true;
      table_->Cancel();
      position = std::max(appendFromRecord_, 0);
    } else if (state == TDataSetState::dsEdit) {
      position = table_->RecNo();
      table_->Cancel();
      // Returns at once when edit mode is already on; it switches only when the edit was made in
      // append mode alone.
      SetEditMode(true);
    }
    for (const auto& linked : linkedDataSets_)
      if (linked->Active())
        linked->Cancel();
    // Position 0 means that no earlier record is known, and the table stays where the cancel left
    // it. The limit covers records that have gone since: position 12 of 10 remaining records
    // becomes 10.
    if (position > 0) {
      table_->SetRecNo(std::min(position, table_->RecordCount()));
      table_->Resync({});
    }
    if (table_->IsEmpty())
      table_->First();
  } catch (const std::exception& Error) {
    // Reported (a silent failure would leave the user guessing), then the
    // mode that failed ends.
    if (dynamic_cast<const platform::EAbort*>(&Error) == nullptr)
      ShowDatabaseError(Error);
    if (state == TDataSetState::dsInsert)
      appendMode_ = false;
    else if (state == TDataSetState::dsEdit) {
      editMode_ = false;
      dataSource_->SetAutoEdit(false);
    }
    ApplyModeStates();
    UpdateModeActions();
  }
}

// ---- control checks

ILmxMaskControl* TLmxDataWindow::ActiveMaskControl() const {
  // Null when the focus is in another window, so the checks of this window then concern no
  // control.
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && isAncestorOf(focus) ? MaskControlOf(focus) : nullptr;
}

bool TLmxDataWindow::ControlValueHasChanged(ILmxMaskControl& Control) const {
  QWidget& widget = Control.Widget();
  // A lookup decides for itself; its inner editors are not examined.
  if (const auto* lookup = dynamic_cast<const controls::TLmxLookupTableEdit*>(&Control))
    return lookup->ModifiedAfterEnter();
  // A typed day that does not exist is checked until it is replaced.
  if (const auto* picker = dynamic_cast<const controls::TLmxDateTimePicker*>(&Control);
      picker != nullptr && picker->ImpossibleTypedDate())
    return true;
  if (const auto* line = qobject_cast<const QLineEdit*>(&widget); line != nullptr && line->isModified())
    return true;
  // The editor is often a child of the control, so the children are searched as well. A control
  // without any text editor ends up as unchanged.
  for (const QLineEdit* line : widget.findChildren<QLineEdit*>())
    if (line->isModified())
      return true;
  for (const QPlainTextEdit* text : widget.findChildren<QPlainTextEdit*>())
    if (text->document()->isModified())
      return true;
  for (const QTextEdit* text : widget.findChildren<QTextEdit*>())
    if (text->document()->isModified())
      return true;
  return false;
}

void TLmxDataWindow::FocusFirstControl() {
  // Takes the first control in list order that accepts the focus; if there is none, the focus
  // stays where it is.
  for (ILmxMaskControl* control : maskControls_)
    if (CanTakeFocus(*control)) {
      FocusRedirected(*control);
      return;
    }
}

bool TLmxDataWindow::ControlCanLeave(ILmxMaskControl& Control) {
  // An untouched control may be left without checks, so a stored value that breaks a later
  // condition does not hold the user in the field.
  if (!ControlValueHasChanged(Control))
    return true;
  if (!LookupControlCanLeave(Control))
    return false;
  return ValidateControl(Control);
}

bool TLmxDataWindow::ValidateControl(ILmxMaskControl& Control) {
  try {
    // The text goes into the field first, because the condition and the range below may read the
    // value through the field. Outside edit and insert state there is no record to write to, and
    // only the checks run.
    if (table_ != nullptr && IsPostingState(table_->State()))
      Control.UpdateRecord();
  } catch (const platform::EAbort&) {
    return false;
  } catch (const std::exception& Error) {
    // A text the field cannot take: the field's own message.
    ShowCheckMessage(QString::fromUtf8(Error.what()));
    return false;
  }
  const std::string name = Control.GetLmxName();
  const std::string constraint = Control.GetConstraint();
  if (!expressions_->EvaluateCondition(constraint, name, QStringLiteral("Gültigkeitsbedingung"))) {
    const std::string own = Control.GetErrorMessage();
    ShowCheckMessage(own.empty() ? QStringLiteral("Eintrag muss die Bedingung \"%1\" erfüllen").arg(AnsiToQString(constraint))
                                 : AnsiToQString(own));
    return false;
  }
  const std::string qualified = Control.GetQualifiedFieldName();
  // A bound control is compared through its field, another one through its text: the element Preis
  // without a field gives "StrToReal(Preis.Text)", the qualified name Artikel.Preis gives
  // "$Artikel.Preis".
  const std::string value = qualified.empty() ? "StrToReal(" + name + ".Text)" : "$" + qualified;
  return CheckControlRange(value, Control.GetMinValue(), name, Control.GetMaxValue());
}

bool TLmxDataWindow::CheckControlRange(const std::string& ValueExpression, const std::string& MinValue,
                                       const std::string& ElementName, const std::string& MaxValue) {
  if (MinValue.empty() && MaxValue.empty())
    return true;
  const QString caption = QStringLiteral("Gültigkeitsbereich");
  // The limits are inserted as text and both are inclusive: for 1 and 10 the conditions are
  // "$Artikel.Preis >= 1" and "$Artikel.Preis <= 10". An empty limit passes, and the upper one is
  // not evaluated once the lower has failed.
  bool inRange = MinValue.empty() || expressions_->EvaluateCondition(ValueExpression + " >= " + MinValue, ElementName, caption);
  if (inRange && !MaxValue.empty())
    inRange = expressions_->EvaluateCondition(ValueExpression + " <= " + MaxValue, ElementName, caption);
  if (inRange)
    return true;
  const QString low = AnsiToQString(MinValue);
  const QString high = AnsiToQString(MaxValue);
  // With both limits set, the message names the whole range, whichever of them was broken.
  if (!MinValue.empty() && !MaxValue.empty())
    ShowCheckMessage(QStringLiteral("Eintrag muss zwischen \"%1\" und \"%2\" liegen.").arg(low, high));
  else if (!MinValue.empty())
    ShowCheckMessage(QStringLiteral("Eintrag darf nicht kleiner sein als \"%1\".").arg(low));
  else
    ShowCheckMessage(QStringLiteral("Eintrag darf nicht größer sein als \"%1\".").arg(high));
  return false;
}

} // namespace nvx::forms
