/*
 * Runs a table window's grid from opening to closing. RestorePlacement builds it from the stored
 * layout or the table's field definitions, FindGrid picks it out of the built controls and hooks
 * its change callback, and SavePlacement writes the layout back if layout_ says it was modified.
 * layout_ learns of changes by two routes: the grid's callback, muted while ownChange_ is set, and
 * direct calls from the commands and dialog callbacks. Code that changes the grid on the window's
 * behalf must therefore hold a TOwnChange, or the change would count as the user's.
 */
#include "designers/tablewindow/LmxTableWindow.h"

#include <cmath>

#include <QAction>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "designers/gridformat/LmxDataGridFormatDlg.h"
#include "designers/gridformat/LmxFieldColumns.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiFontSpec.h"
#include "platform/ui/UiText.h"
#include "forms/window/LmxBusyScope.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "shell/dialogs/LmxProjectDlgs.h"

namespace designers {

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Marks the window's own changes of the grid for their duration.
class TOwnChange {
public:
  // Keeps the earlier value, so scopes can nest: when BuildDefaultGrid returns inside
  // RestorePlacement, the flag goes back to true, not to false.
  explicit TOwnChange(bool& Flag) : flag_(Flag), was_(std::exchange(Flag, true)) {}
  ~TOwnChange() { flag_ = was_; }
  TOwnChange(const TOwnChange&) = delete;
  TOwnChange& operator=(const TOwnChange&) = delete;

private:
  bool& flag_;
  bool was_;
};

// The table's data controls stay still for the duration.
class TDataControlsHeld {
public:
  // Pairs the two calls on every way out, exceptions included; a null table is left alone.
  explicit TDataControlsHeld(nvx::dataset::TNvxTable* Table) : table_(Table) {
    if (table_ != nullptr) table_->DisableControls();
  }
  ~TDataControlsHeld() {
    if (table_ != nullptr) table_->EnableControls();
  }
  TDataControlsHeld(const TDataControlsHeld&) = delete;
  TDataControlsHeld& operator=(const TDataControlsHeld&) = delete;

private:
  nvx::dataset::TNvxTable* table_;
};

// Finds the menu by its exact caption, accelerator mark included. With another caption the result
// is null, and AddViewCommands leaves that menu bar as it is.
QMenu* ViewMenu(QMenuBar& Bar) {
  for (QAction* entry : Bar.actions())
    if (entry->menu() != nullptr && entry->text() == QStringLiteral("&Ansicht")) return entry->menu();
  return nullptr;
}

} // namespace

// The actions have to exist before AddViewCommands puts them into the menus. They start disabled,
// because grid_ is still null when UpdateGridCommands runs.
TLmxTableWindow::TLmxTableWindow(QWidget* Owner) : nvx::forms::TLmxDataWindow(Owner) {
  formatAction_ = new QAction(QStringLiteral("&Format..."), this);
  formatAction_->setStatusTip(QStringLiteral("Format der Tabelle bearbeiten"));
  formatAction_->setObjectName(QStringLiteral("ActViewGridFormat"));
  standardFormatAction_ = new QAction(QStringLiteral("S&tandard-Format"), this);
  standardFormatAction_->setObjectName(QStringLiteral("ActViewGridStdFormat"));
  fontAction_ = new QAction(QStringLiteral("S&chriftart..."), this);
  fontAction_->setObjectName(QStringLiteral("ActViewGridFont"));
  connect(formatAction_, &QAction::triggered, this, [this] { EditGridFormat(); });
  connect(standardFormatAction_, &QAction::triggered, this, [this] { ChooseStandardFormat(); });
  connect(fontAction_, &QAction::triggered, this, [this] { ChooseFont(); });
  AddViewCommands();
  UpdateGridCommands();
}

TLmxTableWindow::~TLmxTableWindow() = default;

void TLmxTableWindow::AddViewCommands() {
  // The developer's View menu gets all three, the user's no standard format.
  if (QMenu* view = ViewMenu(Menus().NoUserModeMenu())) {
    view->addSeparator();
    view->addAction(formatAction_);
    view->addAction(standardFormatAction_);
    view->addAction(fontAction_);
  }
  if (QMenu* view = ViewMenu(Menus().UserModeMenuStandard())) {
    view->addSeparator();
    view->addAction(formatAction_);
    view->addAction(fontAction_);
  }
}

void TLmxTableWindow::UpdateGridCommands() {
  for (QAction* action : {formatAction_, standardFormatAction_, fontAction_}) action->setEnabled(grid_ != nullptr);
}

// RestorePlacement and SavePlacement cast to this type. A configuration of another type opens with
// the standard format and gets no layout stored.
std::unique_ptr<TLmxFormConfiguration> TLmxTableWindow::CreateConfiguration() {
  return std::make_unique<TLmxTableWindowConfiguration>();
}

// Has to run after each BuildFormControls, since grid_ and the callback belong to the controls
// just built. The pointer is cleared first, so a layout without a grid leaves null and disabled
// commands, not the previous grid. With several grids the first one counts.
void TLmxTableWindow::FindGrid() {
  grid_ = nullptr;
  for (controls::ILmxMaskControl* control : MaskControls())
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control)) {
      grid_ = grid;
      break;
    }
  if (grid_ != nullptr) {
    // The grid fills the client.
    QWidget* client = grid_->parentWidget();
    // A client that already has a layout keeps it, so calling this again for the same client adds
    // no second one.
    if (client != nullptr && client->layout() == nullptr) {
      auto* fill = new QVBoxLayout(client);
      fill->setContentsMargins(0, 0, 0, 0);
      fill->addWidget(grid_);
    }
    grid_->OnColumnsChanged = [this] { GridChanged(); };
  }
  UpdateGridCommands();
}

void TLmxTableWindow::BuildDefaultGrid() {
  TOwnChange own(ownChange_);
  const std::unique_ptr<nvx::forms::TLmxMask> form =
      TLmxTableLayout::BuildStandardLayout(LmxFieldColumns(Table()->FieldDefsNvx()));
  SetMask(*form);
  BuildFormControls();
  FindGrid();
  // Without a grid the layout state is not told, as there is nothing it could describe.
  if (grid_ != nullptr) layout_.StandardLayoutBuilt();
}

void TLmxTableWindow::ApplyGridLayout(const nvx::forms::TLmxMask& Layout) {
  TOwnChange own(ownChange_);
  SetMask(Layout);
  BuildFormControls();
  FindGrid();
}

void TLmxTableWindow::RestorePlacement(const TLmxFormConfiguration* Configuration) {
  // Lasts to the end of the method, so changes the base class makes to the grid while placing the
  // window are not counted as the user's either.
  TOwnChange own(ownChange_);
  const auto* stored = dynamic_cast<const TLmxTableWindowConfiguration*>(Configuration);
  {
    TDataControlsHeld held(Table());
    // stored is null when there is no configuration or one of another type; GridLayout is
    // dereferenced only after this test has passed.
    if (TLmxTableLayout::HasStoredLayout(stored)) {
      ApplyGridLayout(*stored->GridLayout);
    } else {
      BuildDefaultGrid();
      if (grid_ != nullptr) {
        // Lifts the hold so that the widths are fitted with the data controls live. The
        // DisableControls after it evens out the EnableControls that held still makes at the end
        // of the block.
        Table()->EnableControls();
        grid_->ApplyBestFit();
        Table()->DisableControls();
      }
    }
  }
  // Comes last, so the base class places a window whose controls are already built.
  nvx::forms::TLmxDataWindow::RestorePlacement(Configuration);
}

void TLmxTableWindow::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  if (auto* stored = dynamic_cast<TLmxTableWindowConfiguration*>(&Configuration);
      stored != nullptr && layout_.LayoutModified()) {
    // The columns get their names before the mask is copied and the controls are stored into it.
    if (grid_ != nullptr) grid_->NameColumnControls();
    nvx::forms::TLmxMask current;
    // For the standard format current stays empty: the columns are not written out, so they can be
    // built from the table's fields again.
    if (!layout_.StandardFormat()) {
      current.AssignMask(Mask());
      StoreFormControls(current);
    }
    layout_.Store(*stored, current);
  }
  nvx::forms::TLmxDataWindow::SavePlacement(Configuration, OpenAtClose);
}

void TLmxTableWindow::GridChanged() {
  // The grid reports every column change here, whoever made it; ownChange_ tells the user's from
  // the window's.
  if (!ownChange_) layout_.GridChanged();
}

// ---- commands

void TLmxTableWindow::ChooseFont() {
  // The format count is tested because the next line takes the first format, which an empty list
  // does not have.
  if (grid_ == nullptr || Mask().FormatCount() == 0) return;
  nvx::forms::TLmxFormat& format = *MaskForChange().Formats.front();
  QFontDialog dialog(platform::ui::ToQFont(FormatUiFont(format)), this);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return;
  const QFont font = dialog.currentFont();
  format.Font.FaceName = QStringToAnsi(font.family()).substr(0, nvx::forms::kFaceNameLength);
  // The weight is reduced to two values: whatever Qt does not call bold is stored as 400.
  format.Font.Weight = static_cast<int16_t>(font.bold() ? nvx::forms::kFontBoldWeight : 400);
  format.Font.Italic = font.italic() ? 1 : 0;
  format.Font.Underline = font.underline() ? 1 : 0;
  format.Font.StrikeOut = font.strikeOut() ? 1 : 0;
  // pointSize is -1 for a font sized in pixels; 8 points stand in then.
  format.SetPointSize(font.pointSize() > 0 ? font.pointSize() : 8);
  grid_->SetFont(FormatUiFont(format));
  layout_.FontChanged();
}

void TLmxTableWindow::ChooseStandardFormat() {
  if (grid_ == nullptr) return;
  nvx::forms::TLmxBusyScope busy(this);
  // Clearing and refilling the columns would otherwise reach layout_ as the user's edits;
  // StandardFormatChosen reports the outcome once at the end.
  TOwnChange own(ownChange_);
  grid_->ClearColumns();
  std::unique_ptr<nvx::forms::TLmxMaskElement> element = grid_->CreateElement();
  // The grid's properties travel through a temporary element: written out, the pages of its sub
  // form replaced by columns made from the field definitions, then read back. What the element
  // carries besides the columns is thus kept.
  grid_->WriteProperties(*element);
  if (auto* connection = dynamic_cast<nvx::forms::TLmxConnectionField*>(element.get())) {
    const std::vector<nvx::forms::TLmxColumnInfo> columns = LmxFieldColumns(Table()->FieldDefsNvx());
    connection->SubForm()->ClearPages();
    connection->SubForm()->BuildGridLayout(&columns, true);
  }
  grid_->ReadProperties(*element);
  // The columns must be realized before ApplyBestFit has anything to measure.
  grid_->RealizeColumns(grid_->Records());
  grid_->ApplyBestFit();
  layout_.StandardFormatChosen();
}

bool TLmxTableWindow::EditGridFormat() {
  if (grid_ == nullptr) return false;
  TLmxDataGridFormatDialog dialog(this);
  dialog.Grid = grid_;
  dialog.TableWindowMode = true;
  dialog.OnGetActionList = [](QWidget*, QStringList& List) {
    List.clear();
    for (const std::string& entry : GridActionList()) List.append(AnsiToQString(entry));
  };
  // Kind 1 marks a condition, any other value an action. When the user cancels, false is returned
  // and Text stays untouched.
  dialog.OnEditFormula = [this](QWidget*, uint8_t Kind, QString& Text) {
    std::string formula = QStringToAnsi(Text);
    if (!EditGridFormula(Kind == 1, formula)) return false;
    Text = AnsiToQString(formula);
    return true;
  };
  dialog.OnEditText = [this](QWidget*, QString& Text) {
    std::string text = QStringToAnsi(Text);
    if (!EditGridText(text)) return false;
    Text = AnsiToQString(text);
    return true;
  };
  dialog.OnActionChanged = [this](QWidget*, const QString& Element, const QString& Property, const QString& Text) {
    return CheckGridText(QStringToAnsi(Element), QStringToAnsi(Text), QStringToAnsi(Property), false);
  };
  dialog.OnConditionChanged = [this](QWidget*, const QString& Element, const QString& Property, const QString& Text) {
    return CheckGridText(QStringToAnsi(Element), QStringToAnsi(Text), QStringToAnsi(Property), true);
  };
  bool confirmed = false;
  {
    // While the dialog is open the grid's reports are muted, because it may change columns that a
    // cancel takes no account of. The scope ends before FormatDialogClosed, which gets the result
    // as a whole.
    TOwnChange own(ownChange_);
    confirmed = dialog.Execute();
  }
  layout_.FormatDialogClosed(confirmed);
  return confirmed;
}

std::vector<std::string> TLmxTableWindow::GridActionList() { return {"", "<Formel-Assistent>"}; }

// The module's tables are prepared before the dialog opens, as it checks the formula against that
// module. Formula changes only on acceptance.
bool TLmxTableWindow::EditGridFormula(bool IsCondition, std::string& Formula) {
  Expressions().PrepareModuleTables();
  shell::dialogs::TLmxExpressionDialog dialog(this);
  dialog.SetFormula(AnsiToQString(Formula));
  shell::dialogs::TLmxExpressionContext context;
  context.CheckModule = &Module();
  context.IsCondition = IsCondition;
  if (dialog.Execute(context) != QDialog::Accepted) return false;
  Formula = QStringToAnsi(dialog.GetFormula());
  // Told to layout_ directly, since GridChanged is muted while EditGridFormat has its dialog open.
  layout_.ColumnEdited();
  return true;
}

bool TLmxTableWindow::EditGridText(std::string& Text) {
  shell::dialogs::TLmxStringEditorDialog dialog(this);
  dialog.SetText(AnsiToQString(Text));
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return false;
  Text = QStringToAnsi(dialog.Text());
  layout_.ColumnEdited();
  return true;
}

// The prepare callback is optional and runs before the check, so the text is compiled against the
// module as it leaves it. Conditions are checked without the element and property names; only the
// action check receives them.
bool TLmxTableWindow::CheckGridText(const std::string& ElementName, const std::string& Text,
                                    const std::string& PropertyName, bool Condition) {
  nvx::forms::TLmxFormExpressions& expressions = Expressions();
  if (expressions.OnPrepareModule) expressions.OnPrepareModule(Module());
  if (Condition) return expressions.CheckFormCondition(Text);
  return expressions.CheckFormAction(Text, AnsiToQString(ElementName), AnsiToQString(PropertyName));
}

} // namespace designers
