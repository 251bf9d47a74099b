/*
 * Runs a modal editor for one SQL statement and helps to write it by inserting table and field
 * names at the caret. EditSQL hands the callbacks, the quote character, the start table and the
 * text to the form before it is shown, because the first showEvent fills the table list from them.
 * Choosing a table loads its fields; a double-click in either list sends the name through Quoted
 * and InsertName into the memo. The memo's caret is the state these steps share: each insertion
 * starts where the last one left it, and a marker shows the place while the focus is in a list.
 */
#include "designers/batchmove/NvxSqlEdit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "designers/batchmove/NvxSqlText.h"
#include "platform/ui/DialogService.h"

namespace designers::batchmove {

namespace {

constexpr int kSqlEditMinimumSize = 400;
constexpr int kSqlEditMetaPanelHeight = 161;
constexpr int kSqlEditHelpContext = 27271;
constexpr int kSqlEditMarkerSize = 10;

// The wait cursor for the life of the object.
class TSqlEditWaitCursor {
public:
  // Override cursors form a stack in QApplication, so each set needs exactly one restore. The
  // destructor gives it on every way out of the block, and copying is forbidden because a copy
  // would restore twice.
  TSqlEditWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TSqlEditWaitCursor() { QApplication::restoreOverrideCursor(); }
  TSqlEditWaitCursor(const TSqlEditWaitCursor&) = delete;
  TSqlEditWaitCursor& operator=(const TSqlEditWaitCursor&) = delete;
};

// fromStdString reads UTF-8, which matches the toStdString used on the way back to the callbacks
// and to Sql.
QString SqlEditText(const std::string& Text) { return QString::fromStdString(Text); }

// A small triangle pointing up at the caret.
QPixmap SqlEditMarkerPicture() {
  QPixmap picture(kSqlEditMarkerSize, kSqlEditMarkerSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setBrush(Qt::red);
  painter.setPen(Qt::NoPen);
  // With a marker size of 10 the tip lies at (5, 0) and the base runs from (0, 8) to (10, 8).
  const QPointF points[3] = {{kSqlEditMarkerSize / 2.0, 0}, {0, kSqlEditMarkerSize * 0.8},
                             {double(kSqlEditMarkerSize), kSqlEditMarkerSize * 0.8}};
  painter.drawPolygon(points, 3);
  return picture;
}

} // namespace

TSQLEditForm::TSQLEditForm(QWidget* Parent) : QDialog(Parent) {
  BuildWindow();
}

void TSQLEditForm::BuildWindow() {
  setWindowTitle(QStringLiteral("SQL Query Builder"));
  setMinimumSize(kSqlEditMinimumSize, kSqlEditMinimumSize);
  setSizeGripEnabled(true);
  setProperty("HelpContext", kSqlEditHelpContext);

  auto* meta = new QWidget(this);
  meta->setObjectName(QStringLiteral("MetaInfoPanel"));
  meta->setFixedHeight(kSqlEditMetaPanelHeight);
  auto* metaLayout = new QHBoxLayout(meta);
  metaLayout->setContentsMargins(0, 0, 0, 0);
  auto* tableColumn = new QVBoxLayout;
  auto* tablesLabel = new QLabel(QStringLiteral("Available &Tables:"), meta);
  tableList_ = new QListWidget(meta);
  tableList_->setObjectName(QStringLiteral("TableList"));
  tableList_->setToolTip(QStringLiteral("DoubleClick to insert selected Table"));
  tablesLabel->setBuddy(tableList_);
  tableColumn->addWidget(tablesLabel);
  tableColumn->addWidget(tableList_);
  auto* fieldColumn = new QVBoxLayout;
  auto* fieldsLabel = new QLabel(QStringLiteral("Available &Fields:"), meta);
  fieldList_ = new QListWidget(meta);
  fieldList_->setObjectName(QStringLiteral("FieldList"));
  fieldList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fieldList_->setToolTip(QStringLiteral("DoubleClick to insert selected Field"));
  fieldsLabel->setBuddy(fieldList_);
  fieldColumn->addWidget(fieldsLabel);
  fieldColumn->addWidget(fieldList_);
  metaLayout->addLayout(tableColumn);
  metaLayout->addLayout(fieldColumn);

  auto* sqlLabel = new QLabel(QStringLiteral("SQL"), this);
  sqlMemo_ = new QPlainTextEdit(this);
  sqlMemo_->setObjectName(QStringLiteral("SQLMemo"));
  QFont memoFont(QStringLiteral("Courier New"));
  memoFont.setPointSize(9);
  memoFont.setStyleHint(QFont::TypeWriter);
  sqlMemo_->setFont(memoFont);
  sqlMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sqlMemo_->setTabChangesFocus(false);
  // One tab stop every 10 dialog units (a dialog unit: a quarter of the
  // average character width).
  sqlMemo_->setTabStopDistance(QFontMetricsF(memoFont).averageCharWidth() * 10.0 / 4.0);
  sqlMemo_->installEventFilter(this);
  // A child of the viewport, not of the memo, so that cursorRect's coordinates can be used for it
  // without mapping.
  marker_ = new QLabel(sqlMemo_->viewport());
  marker_->setObjectName(QStringLiteral("Image1"));
  marker_->setPixmap(SqlEditMarkerPicture());
  marker_->setFixedSize(kSqlEditMarkerSize, kSqlEditMarkerSize);
  // Without this a click on the marker would not reach the text beneath it.
  marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
  marker_->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("OkButton"));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(meta);
  layout->addWidget(sqlLabel);
  // The lists have a fixed height, so the stretch gives extra window height to the memo.
  layout->addWidget(sqlMemo_, 1);
  layout->addLayout(buttons);
  resize(520, 460);

  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  // Follows the current item, so the arrow keys load the fields just as a click does.
  connect(tableList_, &QListWidget::currentItemChanged, this, [this] { LoadFields(); });
  connect(tableList_, &QListWidget::itemDoubleClicked, this, [this] { InsertSelectedTable(); });
  connect(fieldList_, &QListWidget::itemDoubleClicked, this, [this] { InsertSelectedFields(); });
}

void TSQLEditForm::SetCallbacks(TNvxSqlTableNamesProc GetTableNames, TNvxSqlFieldNamesProc GetFieldNames,
                                TNvxSqlNeedsQuotesProc NeedsQuotes) {
  getTableNames_ = std::move(GetTableNames);
  getFieldNames_ = std::move(GetFieldNames);
  needsQuotes_ = std::move(NeedsQuotes);
}

void TSQLEditForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A dialog can be shown again after it was hidden; the lists are then kept with their selection
  // instead of being asked for anew.
  if (filled_) return;
  filled_ = true;
  FillTables();
}

void TSQLEditForm::FillTables() {
  if (!getTableNames_) return;
  std::vector<std::string> names;
  {
    // The block ends the wait cursor as soon as the callback is done, before the list is built.
    const TSqlEditWaitCursor wait;
    try {
      getTableNames_(names, false);
    } catch (...) {
      // The names listed so far stay.
    }
  }
  QStringList tables;
  for (const std::string& name : names) tables << SqlEditText(name);
  // The comparison ignores case, and the stable sort leaves names that differ only in case in the
  // order the callback gave.
  std::stable_sort(tables.begin(), tables.end(), [](const QString& A, const QString& B) {
    return QString::compare(A, B, Qt::CaseInsensitive) < 0;
  });
  // Clearing the list and choosing the row would otherwise emit currentItemChanged and load the
  // fields once more. As the signals are blocked, LoadFields has to be called by hand below.
  const QSignalBlocker blocker(tableList_);
  tableList_->clear();
  tableList_->addItems(tables);
  int selected = -1;
  // The start table is looked up with its exact case: "orders" does not find "ORDERS", and the
  // first row is taken instead.
  if (!startTable_.isEmpty()) selected = static_cast<int>(tables.indexOf(startTable_));
  if (selected < 0 && !tables.isEmpty()) selected = 0;
  if (selected >= 0) {
    tableList_->setCurrentRow(selected);
    LoadFields();
  }
}

void TSQLEditForm::LoadFields() {
  if (!getFieldNames_) return;
  fieldList_->clear();
  const QListWidgetItem* table = tableList_->currentItem();
  // Without a current table the field list stays empty, as it was cleared just before.
  if (table == nullptr) return;
  std::vector<std::string> names;
  try {
    getFieldNames_(table->text().toStdString(), names);
  } catch (...) {
    // The names listed so far stay.
  }
  for (const std::string& name : names) fieldList_->addItem(SqlEditText(name));
  // Only a table with fields gets the "*": ID and NAME give "*", ID, NAME, while no names leave
  // the list empty.
  if (fieldList_->count() > 0) fieldList_->insertItem(0, QStringLiteral("*"));
}

QString TSQLEditForm::Quoted(const QString& Name) const {
  if (quote_.isEmpty() || quote_ == QStringLiteral(" ")) return Name;
  // A callback that is set decides alone. With the default test and a double quote as quote
  // character, Orders is quoted and ORDERS is not.
  const bool needs = needsQuotes_ ? needsQuotes_(Name.toStdString()) : NvxSqlNeedsQuotes(Name);
  return NvxSqlQuoteName(Name, quote_, needs);
}

void TSQLEditForm::InsertName(const QString& Name) {
  const TNvxSqlInsertion insertion =
      NvxSqlInsertName(sqlMemo_->toPlainText(), sqlMemo_->textCursor().position(), Name);
  // Replacing the whole text puts the caret back to the start and clears the undo history. The
  // caret must therefore be set from insertion.Caret afterwards, or the next name would go to the
  // front.
  sqlMemo_->setPlainText(insertion.Text);
  QTextCursor cursor = sqlMemo_->textCursor();
  cursor.setPosition(insertion.Caret);
  sqlMemo_->setTextCursor(cursor);
  sqlMemo_->viewport()->update();
  ShowMarker();
}

void TSQLEditForm::InsertSelectedTable() {
  const QListWidgetItem* table = tableList_->currentItem();
  if (table == nullptr || !table->isSelected()) return;
  // Has to be read before InsertName, which fills the memo.
  const bool wasEmpty = sqlMemo_->toPlainText().isEmpty();
  InsertName(Quoted(table->text()));
  if (wasEmpty) {
    QTextCursor cursor = sqlMemo_->textCursor();
    // In a memo that was empty the caret goes back in front of the table name, so that what is
    // entered next comes before it.
    cursor.setPosition(0);
    sqlMemo_->setTextCursor(cursor);
    ShowMarker();
  }
}

void TSQLEditForm::InsertSelectedFields() {
  for (int row = 0; row < fieldList_->count(); ++row) {
    const QListWidgetItem* field = fieldList_->item(row);
    if (!field->isSelected()) continue;
    const QString name = field->text();
    // The fields go in by row, not in the order they were selected. With "SELECT " and the caret
    // at 7, ID and NAME give "SELECT ID NAME" and the caret ends at 14. The "*" bypasses Quoted,
    // since the default test would have it quoted like a name.
    InsertName(name == QStringLiteral("*") ? name : Quoted(name));
  }
}

void TSQLEditForm::ShowMarker() {
  if (sqlMemo_->hasFocus()) {
    marker_->hide();
    return;
  }
  const QRect caret = sqlMemo_->cursorRect();
  // For a caret with left 40 and bottom 15 the marker goes to (37, 16), so its tip stands at x 42,
  // just below the line.
  marker_->move(caret.left() - 3, caret.bottom() + 1);
  marker_->show();
}

bool TSQLEditForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == sqlMemo_) {
    // The focus has already moved when FocusOut arrives, so hasFocus is false in ShowMarker and
    // the marker appears. The event is only observed here and still reaches the memo.
    if (Event->type() == QEvent::FocusOut) ShowMarker();
    if (Event->type() == QEvent::FocusIn) marker_->hide();
  }
  return QDialog::eventFilter(Watched, Event);
}

bool EditSQL(std::string& Sql, const std::string& StartTableName, const std::string& QuoteChar,
             TNvxSqlNeedsQuotesProc NeedsQuotes, TNvxSqlFieldNamesProc GetFieldNames,
             TNvxSqlTableNamesProc GetTableNames, QWidget* Parent) {
  TSQLEditForm form(Parent);
  form.SetCallbacks(std::move(GetTableNames), std::move(GetFieldNames), std::move(NeedsQuotes));
  form.SetStartTableName(SqlEditText(StartTableName));
  form.SetQuoteChar(SqlEditText(QuoteChar));
  form.SQLMemo()->setPlainText(SqlEditText(Sql));
  // The tables are loaded inside this call, when the form is shown, so all setters must come
  // before it.
  if (platform::ui::DialogService::Exec(form) != QDialog::Accepted) return false;
  Sql = form.SQLMemo()->toPlainText().toStdString();
  return true;
}

} // namespace designers::batchmove
