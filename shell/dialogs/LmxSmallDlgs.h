#pragma once
// The application's small dialogs: the input dialog, the yes/no/all
// question, the choice of a linked table, the user and network settings, the
// picture import option, the index choice, the folder choice, the table
// structure window and the field list. The application keeps most of them and
// reuses them; callers fill them, show them through DialogService and read
// their controls or the operations below. Names from tables are code page
// 1252, as the engine keeps them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QDialog>
#include <QString>
#include <QWidget>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeView;
class QTreeWidget;
namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset

namespace shell::dialogs {

// ---- input dialog ("Eingabe")
class TLmxInputDialog : public QDialog {
public:
  explicit TLmxInputDialog(QWidget* Parent = nullptr);

  // Caption, label and text set, "*" shown for typed characters when Password
  // is set; shown through DialogService. On OK Text takes the edit's text.
  bool Execute(const QString& Caption, const QString& LabelText, QString& Text, bool Password);

  QLabel* LabelInput = nullptr;
  QLineEdit* EditInput = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  // The dialog grows by what the label grew since creation; the edit gets the
  // focus with its text selected.
  void showEvent(QShowEvent* Event) override;

private:
  int createdLabelHeight_ = 0;
  int createdHeight_ = 0;
};

// ---- yes/no/all question ("Bestätigen")
inline constexpr int kYesNoAllYes = 6;
inline constexpr int kYesNoAllNo = 7;
inline constexpr int kYesNoAllNoToAll = 9;
inline constexpr int kYesNoAllYesToAll = 10;

class TLmxYesNoAllDialog : public QDialog {
public:
  explicit TLmxYesNoAllDialog(QWidget* Parent = nullptr);
  // The question about the write-protected table TableName.
  void SetTableName(const QString& TableName);

  QLabel* InfoLabel = nullptr;
  QPushButton* YesButton = nullptr;
  QPushButton* NoButton = nullptr;
  QPushButton* YesToAllButton = nullptr;
  QPushButton* NoToAllButton = nullptr;
};

// ---- linked-table choice ("Verknüpfungen")
class TLmxLinkedTableDialog : public QDialog {
public:
  // How the link model connects Table with the table OtherTable (a name of
  // the database): 1 or 2 for its two kinds of connection, 0 or below none.
  using TLinkRelation = std::function<int32_t(nvx::dataset::TNvxTable& Table, const std::string& OtherTable)>;

  explicit TLmxLinkedTableDialog(QWidget* Parent = nullptr);

  nvx::dataset::TNvxDatabase* Database() const noexcept { return database_; }
  nvx::dataset::TNvxTable* Table() const noexcept { return table_; }
  void SetDatabase(nvx::dataset::TNvxDatabase* Database);
  void SetTable(nvx::dataset::TNvxTable* Table);
  // Set by the caller: true when the link is chosen for appending records.
  bool ForAppend = false;
  // Asked when the list is filled for viewing; none: no table is listed for
  // the link model alone.
  void SetLinkRelation(TLinkRelation Relation) { relation_ = std::move(Relation); }
  bool ListFilled() const noexcept { return listFilled_; }

  // The number of entries, filling the list when needed.
  int Count();
  // The selected entry's table: the text before " (über ", reduced to a file
  // name; empty without a selection.
  std::string GetTableName() const;
  // The entry's field when it belongs to another table than Table (a field
  // that links to Table), else empty.
  std::string GetDetailFields() const;
  // The entry's field when it is a link field of Table itself, else empty.
  std::string GetMasterFields() const;

  QListWidget* TableListBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FillList();
  QString TableIdent() const;
  // The table and field parts of the selected entry; false when it has none.
  bool SplitSelected(QString& TablePart, QString& FieldPart) const;

  nvx::dataset::TNvxDatabase* database_ = nullptr;
  nvx::dataset::TNvxTable* table_ = nullptr;
  TLinkRelation relation_;
  bool listFilled_ = false;
};

// ---- folder choice ("Ordner suchen"): a tree of folders only
class TLmxChooseFolderDialog : public QDialog {
public:
  explicit TLmxChooseFolderDialog(QWidget* Parent = nullptr);

  // The selected folder; empty when none is selected.
  QString GetFolder() const;
  // Selects Folder in the tree (and expands to it) when it exists.
  void SetFolder(const QString& Folder);

  QTreeView* FolderTree = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  QFileSystemModel* model_ = nullptr;
};

// ---- user and network settings ("Einstellungen")
class TLmxNetworkDialog : public QDialog {
public:
  explicit TLmxNetworkDialog(QWidget* Parent = nullptr);

  // 1 "Hinweise", 2 "Warnungen", 3 "Fehler", else 0.
  int GetLogLevel() const;
  // Any level other than 1 to 3 checks "Kein".
  void SetLogLevel(int Level);

  // OK is refused ("Information") while EditPrivDir names no existing folder;
  // an empty one passes.
  void accept() override;

  QLineEdit* EditInstallDir = nullptr;
  QPushButton* InstallDirButton = nullptr;
  QCheckBox* CheckAskLinked = nullptr;
  QLineEdit* EditStationName = nullptr;
  QLineEdit* EditPrivDir = nullptr;
  QPushButton* PrivDirButton = nullptr;
  QRadioButton* LogNone = nullptr;
  QRadioButton* LogHints = nullptr;
  QRadioButton* LogWarnings = nullptr;
  QRadioButton* LogErrors = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  // The folder dialog with Title, starting at the edit's folder; a chosen
  // folder goes into the edit.
  void ChooseFolderInto(QLineEdit* Edit, const QString& Title);
};

// ---- picture import option ("Optionen beim Import")
class TLmxPictureOptionDialog : public QDialog {
public:
  explicit TLmxPictureOptionDialog(QWidget* Parent = nullptr);
  bool GetEmbed() const;

  QRadioButton* EmbedButton = nullptr;
  QRadioButton* LinkButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// ---- index choice ("Indexauswahl"); a double click on an entry confirms
class TLmxIndexDialog : public QDialog {
public:
  explicit TLmxIndexDialog(QWidget* Parent = nullptr);

  QListWidget* ListBoxIndexes = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// ---- table structure: one row per field definition; frees itself on close
class TLmxTableStructureForm : public QWidget {
public:
  explicit TLmxTableStructureForm(QWidget* Parent = nullptr);
  // Name and the engine's description of every field definition of Table.
  void Fill(nvx::dataset::TNvxTable& Table);

  QTreeWidget* ListView = nullptr;
};

// ---- field list ("Dialog"): several fields chosen from a table
class TLmxFieldListDialog : public QDialog {
public:
  explicit TLmxFieldListDialog(QWidget* Parent = nullptr);

  nvx::dataset::TNvxTable* Table() const noexcept { return table_; }
  // Opens Table and lists the names of its field definitions.
  void SetTable(nvx::dataset::TNvxTable* Table);
  int SelectedCount() const;
  // The name of the I-th selected entry (from 0, in list order); Name is left
  // as it is when fewer are selected.
  void GetSelected(int I, std::string& Name) const;

  QListWidget* FieldListBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  nvx::dataset::TNvxTable* table_ = nullptr;
};

} // namespace shell::dialogs
