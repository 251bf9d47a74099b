/*
 * Builds and fills the modal dialogs for program errors and for choosing a macro. Both error
 * dialogs share one base that lays out the widgets and derives caption and help topic from a
 * negated error number; their Fill methods copy an exception's data into it. The macro dialog
 * holds a function that delivers procedures and calls it whenever it is shown, then filters and
 * sorts the names. ChooseMacro runs that dialog and turns its result code and selected row into a
 * choice or nothing.
 */
#include "shell/dialogs/LmxErrorDlgs.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSetErrors.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

namespace shell::dialogs {

namespace {

using platform::ui::AnsiToQString;

// The parent may be null; the caller must then hand the edit to a parent later, or nobody frees
// it.
QLineEdit* ErrDlgReadOnlyEdit(QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setReadOnly(true);
  return edit;
}

} // namespace

QString ErrorCaption(const QString& Title, int ErrorNumber) {
  // Stored numbers are negative, so the sign is turned for display: -107 with the title
  // "Laufzeitfehler" gives "Laufzeitfehler [107]".
  return Title + QStringLiteral(" [%1]").arg(-ErrorNumber);
}

QString ErrorHelpTopic(int ErrorNumber) {
  // The precision pads to at least three digits but never cuts: -7 gives "ctxErr007" and -1204
  // gives "ctxErr1204".
  return QString::asprintf("ctxErr%.3d", -ErrorNumber);
}

TLmxErrorDialogBase::TLmxErrorDialogBase(QWidget* Parent, const QString& Caption, const QString& LineLabel,
                                         const QString& SecondLabel, const QString& PositionText,
                                         QLineEdit* PositionEdit)
    : QDialog(Parent) {
  // This caption has no number and stands until SetTitle or SetErrorNumber replaces it; it is not
  // kept in title_.
  setWindowTitle(Caption);
  auto* layout = new QVBoxLayout(this);
  auto* reasonPanel = new QWidget(this);
  reasonPanel->setAutoFillBackground(true);
  reasonPanel->setStyleSheet(QStringLiteral("background: white"));
  auto* reasonLayout = new QVBoxLayout(reasonPanel);
  ReasonMemo = new QPlainTextEdit(reasonPanel);
  ReasonMemo->setObjectName(QStringLiteral("ReasonMemo"));
  ReasonMemo->setReadOnly(true);
  ReasonMemo->setFrameShape(QFrame::NoFrame);
  reasonLayout->addWidget(ReasonMemo);
  layout->addWidget(reasonPanel);

  auto* grid = new QGridLayout;
  ErrorLineEdit = ErrDlgReadOnlyEdit(this);
  ErrorLineEdit->setObjectName(QStringLiteral("ErrorLineEdit"));
  ModulEdit = ErrDlgReadOnlyEdit(this);
  ModulEdit->setObjectName(QStringLiteral("ModulEdit"));
  PositionLabel = new QLabel(PositionText, this);
  PositionLabel->setObjectName(QStringLiteral("PositionLabel"));
  grid->addWidget(new QLabel(LineLabel, this), 0, 0);
  grid->addWidget(ErrorLineEdit, 0, 1);
  grid->addWidget(new QLabel(SecondLabel, this), 1, 0);
  grid->addWidget(ModulEdit, 1, 1);
  grid->addWidget(PositionLabel, 2, 0);
  // Without an edit the second column of this row stays empty and the label alone tells the
  // position. A given edit is adopted by the dialog, which then frees it with its other children.
  if (PositionEdit != nullptr) {
    PositionEdit->setParent(this);
    positionEdit_ = PositionEdit;
    grid->addWidget(PositionEdit, 2, 1);
  }
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  HelpButton = new QPushButton(QStringLiteral("Hilfe"), this);
  OKBtn = new QPushButton(QStringLiteral("Schließen"), this);
  OKBtn->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(HelpButton);
  buttons->addWidget(OKBtn);
  layout->addLayout(buttons);
  // The result of ShowHelp is dropped here, so without a router the button does nothing.
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // Closing with "Schließen" or Escape gives the modal result 1.
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
  // Escape goes through reject, which stores 0 before it emits this signal; the slot can therefore
  // overwrite the result with 1.
  connect(this, &QDialog::rejected, this, [this] { setResult(1); });
}

void TLmxErrorDialogBase::SetTitle(const QString& Text) {
  title_ = Text;
  // Title and number may be set in either order, since both setters rebuild the caption from the
  // stored pair. In a reused dialog the previous error's number shows until SetErrorNumber
  // follows.
  setWindowTitle(ErrorCaption(title_, errorNumber_));
}

void TLmxErrorDialogBase::SetErrorNumber(int Number) {
  errorNumber_ = Number;
  setWindowTitle(ErrorCaption(title_, errorNumber_));
}

void TLmxErrorDialogBase::SetReason(const QString& Text) { ReasonMemo->setPlainText(Text); }

// The null test comes first, so an error dialog without a router answers false and never calls
// through the pointer.
bool TLmxErrorDialogBase::ShowHelp() { return router_ != nullptr && router_->ShowTopic(HelpTopic()); }

TLmxNorscriptErrorDialog::TLmxNorscriptErrorDialog(QWidget* Parent)
    : TLmxErrorDialogBase(Parent, QStringLiteral("Norscript Fehler"), QStringLiteral("Zeile"), QStringLiteral("Modul"),
                          QStringLiteral("Position:"), nullptr) {}

void TLmxNorscriptErrorDialog::SetLine(int Line) {
  line_ = Line;
  ShowPosition();
}

void TLmxNorscriptErrorDialog::SetColumn(int Column) {
  column_ = Column;
  ShowPosition();
}

void TLmxNorscriptErrorDialog::ShowPosition() {
  // Both parts are written anew each time, so after SetColumn(5) alone the label still has the old
  // line; SetLine(12) then makes it "Zeile 12, Spalte 5".
  PositionLabel->setText(QStringLiteral("Zeile %1, Spalte %2").arg(line_).arg(column_));
}

void TLmxNorscriptErrorDialog::SetModule(const QString& Text) { ModulEdit->setText(Text); }
void TLmxNorscriptErrorDialog::SetSourceLine(const QString& Text) { ErrorLineEdit->setText(Text); }

void TLmxNorscriptErrorDialog::FillCompileError(const EEasyCompiler& Error) {
  SetTitle(QStringLiteral("Fehler beim Übersetzen"));
  // fromStdString reads the bytes as UTF-8. The full stop is added here, so a reason that already
  // ended in one would show two.
  SetReason(QString::fromStdString(Error.Reason) + u'.');
  // Trimming removes the indentation of the source line, which would otherwise push the text to
  // the right in the one-line edit.
  SetSourceLine(QString::fromStdString(Error.SourceText).trimmed());
  SetModule(QString::fromStdString(Error.ModuleName));
  SetColumn(Error.Column);
  SetLine(Error.Line);
  // Every field is overwritten on each fill, so nothing of an earlier error remains when the
  // dialog is used again.
  SetErrorNumber(Error.ErrorCode);
}

// Works like FillCompileError, but the source text is the failing statement, shown untrimmed, and
// the column comes from Position.
void TLmxNorscriptErrorDialog::FillRuntimeError(const EEasyRuntime& Error) {
  SetTitle(QStringLiteral("Laufzeitfehler"));
  SetReason(QString::fromStdString(Error.Reason) + u'.');
  SetSourceLine(QString::fromStdString(Error.Statement));
  SetModule(QString::fromStdString(Error.ModuleName));
  SetColumn(Error.Position);
  SetLine(Error.Line);
  SetErrorNumber(Error.ErrorCode);
}

// The position edit is created while the base's arguments are evaluated, before the dialog exists
// as a widget; hence the null parent, which the base constructor replaces.
TLmxKavoExpressionErrorDialog::TLmxKavoExpressionErrorDialog(QWidget* Parent)
    : TLmxErrorDialogBase(Parent, QStringLiteral("Kavo Expression Fehler"), QStringLiteral("Ausdruck"),
                          QStringLiteral("Hinter"), QStringLiteral("Element"), ErrDlgReadOnlyEdit(nullptr)) {
  // The base has already stored the adopted edit, so ElementEdit is a second pointer to the same
  // widget and must not be deleted separately.
  ElementEdit = positionEdit_;
  ElementEdit->setObjectName(QStringLiteral("ElementEdit"));
}

void TLmxKavoExpressionErrorDialog::SetBehind(const QString& Text) { ModulEdit->setText(Text); }
void TLmxKavoExpressionErrorDialog::SetExpression(const QString& Text) { ErrorLineEdit->setText(Text); }

void TLmxKavoExpressionErrorDialog::FillExpressionError(const QString& FormName, const QString& ElementName,
                                                        const nvx::dataset::ENorvexExpressionError& Error) {
  SetTitle(QStringLiteral("Fehler im Audruck"));
  // Form and element are joined with a dot: form "Kunden" and element "Summe" show as
  // "Kunden.Summe".
  ElementEdit->setText(FormName + u'.' + ElementName);
  SetReason(QString::fromStdString(Error.EngineMessage()) + u'.');
  SetExpression(QString::fromStdU16String(Error.Expression()));
  SetBehind(QString::fromStdU16String(Error.SourceText()));
  // The exception gives the engine's own number, while the dialog keeps it negated. Engine error
  // 310 is stored as -310, and caption and help topic turn it back to 310.
  SetErrorNumber(-Error.EngineError());
}

// Copies names and parameter texts into plain structures, so the list can be filtered and shown
// without further calls to the module.
std::vector<TLmxProcedure> ModuleProcedures(TNvxEasyModule& Module) {
  std::vector<TLmxProcedure> procedures;
  const int32_t count = Module.ProcedureCount();
  for (int32_t index = 0; index < count; ++index)
    procedures.push_back({Module.ProcedureName(index), Module.ProcedureParameters(index)});
  return procedures;
}

QStringList MacroNames(const std::vector<TLmxProcedure>& Procedures) {
  QStringList names;
  for (const TLmxProcedure& procedure : Procedures) {
    const QString name = AnsiToQString(procedure.Name);
    // Any parameter text rules a procedure out, since a macro is started without arguments. From
    // Report without parameters, Calc with "x" and onopenproject without parameters, only Report
    // is left.
    if (!procedure.Parameters.empty() || name.compare(u"OnOpenProject", Qt::CaseInsensitive) == 0 ||
        name.compare(u"OnCloseProject", Qt::CaseInsensitive) == 0)
      continue;
    names.append(name);
  }
  // Ignoring case puts "alpha" before "Beta"; a plain comparison would place all capitals first.
  names.sort(Qt::CaseInsensitive);
  return names;
}

TLmxProcedureDialog::TLmxProcedureDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Makros"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Im Modul enthaltene Makros"), this));
  ProcedureListBox = new QListWidget(this);
  ProcedureListBox->setObjectName(QStringLiteral("ProcedureListBox"));
  layout->addWidget(ProcedureListBox, 1);
  auto* buttons = new QHBoxLayout;
  DebugButton = new QPushButton(QStringLiteral("&Debuggen"), this);
  RunButton = new QPushButton(QStringLiteral("&Starten"), this);
  CancelButton = new QPushButton(QStringLiteral("&Abbrechen"), this);
  // Enter triggers the default button, so together with the row chosen in FillList it runs the
  // first macro at once.
  RunButton->setDefault(true);
  // As long as the button stays disabled and hidden, no click can give kMacroDebug.
  DebugButton->setEnabled(false);
  DebugButton->setVisible(false);
  buttons->addStretch();
  for (QPushButton* button : {DebugButton, RunButton, CancelButton})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(DebugButton, &QPushButton::clicked, this, [this] { done(kMacroDebug); });
  connect(RunButton, &QPushButton::clicked, this, [this] { done(kMacroRun); });
  // Cancel ends with 2 and Escape with QDialog's 0; ChooseMacro treats both as no choice.
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(kMacroCancel); });
  connect(ProcedureListBox, &QListWidget::itemDoubleClicked, this, [this] { done(kMacroRun); });
}

// The lambda keeps the bare pointer and reads the module at each showing, so the module must live
// until another source or null is set. SetProcedureSource writes the same member, and the later
// call wins.
void TLmxProcedureDialog::SetModule(TNvxEasyModule* Module) {
  if (Module == nullptr)
    source_ = {};
  else
    source_ = [Module] { return ModuleProcedures(*Module); };
}

void TLmxProcedureDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Filling at show time lets a dialog that is kept and reused list the procedures as they are
  // now; an earlier selection is lost.
  FillList();
}

void TLmxProcedureDialog::FillList() {
  // Cleared even without a source, so names from a previous module cannot stay behind.
  ProcedureListBox->clear();
  if (source_)
    ProcedureListBox->addItems(MacroNames(source_()));
  // Selecting a row gives ChooseMacro a current item even if the user touches nothing; an empty
  // list has none.
  if (ProcedureListBox->count() > 0)
    ProcedureListBox->setCurrentRow(0);
  ProcedureListBox->setFocus();
}

std::optional<TLmxMacroChoice> ChooseMacro(TLmxProcedureDialog& Dialog) {
  const int result = platform::ui::DialogService::Exec(Dialog);
  // The list keeps its rows after the dialog closes, since only the next fill clears it, so the
  // selection can still be read here.
  const QListWidgetItem* item = Dialog.ProcedureListBox->currentItem();
  // Starting with an empty list ends with kMacroRun but no item, and gives nothing, just as
  // cancelling does.
  if ((result != kMacroRun && result != kMacroDebug) || item == nullptr)
    return std::nullopt;
  // The name is copied out of the item, so the choice stays valid when the list is filled again.
  return TLmxMacroChoice{item->text(), result == kMacroDebug};
}

} // namespace shell::dialogs
