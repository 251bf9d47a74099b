#pragma once
// The SQL editor "SQL Query Builder": a small modal editor for one SQL
// statement. It lists the tables of a data source and the fields of the
// selected table (through callbacks: it knows no database itself) and
// inserts their names at the caret on a double-click. Errors of the
// callbacks leave the lists as far as they were filled; nothing is shown.
//
// Names and the statement are UTF-8.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace designers::batchmove {

// Fills Names with the data source's table names (SystemTables: also its own).
using TNvxSqlTableNamesProc = std::function<void(std::vector<std::string>& Names, bool SystemTables)>;
// Fills Names with the field names of TableName.
using TNvxSqlFieldNamesProc = std::function<void(const std::string& TableName, std::vector<std::string>& Names)>;
// Whether Name needs quotes (in place of the default test, NvxSqlNeedsQuotes).
using TNvxSqlNeedsQuotesProc = std::function<bool(const std::string& Name)>;

class TSQLEditForm : public QDialog {
public:
  explicit TSQLEditForm(QWidget* Parent = nullptr);

  void SetCallbacks(TNvxSqlTableNamesProc GetTableNames, TNvxSqlFieldNamesProc GetFieldNames,
                    TNvxSqlNeedsQuotesProc NeedsQuotes);
  void SetQuoteChar(const QString& Quote) { quote_ = Quote; }
  void SetStartTableName(const QString& Name) { startTable_ = Name; }

  QListWidget* TableList() const noexcept { return tableList_; }
  QListWidget* FieldList() const noexcept { return fieldList_; }
  QPlainTextEdit* SQLMemo() const noexcept { return sqlMemo_; }
  QPushButton* OkButton() const noexcept { return okButton_; }
  QPushButton* CancelButton() const noexcept { return cancelButton_; }
  // The insertion marker: shown below the caret while the memo has no focus.
  QLabel* InsertionMarker() const noexcept { return marker_; }

  // Fills the table list and selects the start table (or the first).
  void FillTables();
  // The selected table's fields, "*" first.
  void LoadFields();
  // A double-click on the table list / the field list.
  void InsertSelectedTable();
  void InsertSelectedFields();

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildWindow();
  void InsertName(const QString& Name);
  QString Quoted(const QString& Name) const;
  void ShowMarker();

  QListWidget* tableList_ = nullptr;
  QListWidget* fieldList_ = nullptr;
  QPlainTextEdit* sqlMemo_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* marker_ = nullptr;
  TNvxSqlTableNamesProc getTableNames_;
  TNvxSqlFieldNamesProc getFieldNames_;
  TNvxSqlNeedsQuotesProc needsQuotes_;
  QString quote_;
  QString startTable_;
  bool filled_ = false;
};

// Edits Sql in the SQL editor, shown modally (through DialogService): on
// OK Sql takes the memo's text and the result is true; otherwise Sql is
// unchanged and the result false.
bool EditSQL(std::string& Sql, const std::string& StartTableName, const std::string& QuoteChar,
             TNvxSqlNeedsQuotesProc NeedsQuotes, TNvxSqlFieldNamesProc GetFieldNames,
             TNvxSqlTableNamesProc GetTableNames, QWidget* Parent = nullptr);

} // namespace designers::batchmove
