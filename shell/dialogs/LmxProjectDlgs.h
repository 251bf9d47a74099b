#pragma once
// The small dialogs around the project: the project passwords (master
// password with key, administrator password), the search in the project's
// module and job sources, the text input and the table list. Texts from the
// project are code page 1252; the dialogs show them as QString.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QToolButton;
class QTreeWidget;
namespace nvx::dataset {
class TNvxTable;
}
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace shell::dialogs {

// A key text read as a 64-bit integer (decimal, "$" or "0x" hexadecimal, an
// optional sign), its low 32 bits; 0 when the text is no integer.
int32_t LmxParseKeyText(const QString& Text);

// ---- project passwords ("Projekt-Passwörter")
class TLmxProjectPasswordsDialog : public QDialog {
public:
  explicit TLmxProjectPasswordsDialog(QWidget* Parent = nullptr);

  // Removes the administrator page (a program changes the master password).
  void SetMasterOnly(bool MasterOnly);
  bool MasterOnly() const noexcept { return masterOnly_; }

  QString GetEnteredMasterPassword() const;
  int32_t GetEnteredMasterKey() const;
  QString GetEnteredAdministratorPassword() const;

  // The checks of closing with OK; a failure paints the labels concerned red,
  // shows its message ("Fehler") and keeps the dialog open.
  void accept() override;

  QTabWidget* Pages = nullptr;
  QLineEdit* EditPassword = nullptr;
  QLineEdit* EditKey = nullptr;
  QLineEdit* EditPassword2 = nullptr;
  QLineEdit* EditKey2 = nullptr;
  QLineEdit* EditAdmin = nullptr;
  QLineEdit* EditAdmin2 = nullptr;
  QLabel* LabelPassword = nullptr;
  QLabel* LabelKey = nullptr;
  QLabel* LabelPassword2 = nullptr;
  QLabel* LabelKey2 = nullptr;
  QLabel* LabelAdmin = nullptr;
  QLabel* LabelAdmin2 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  static bool IsMarked(const QLabel* Label);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ResetLabels();
  bool Refuse(QLabel* First, QLabel* Second, const QString& Message);

  QWidget* adminPage_ = nullptr;
  bool masterOnly_ = false;
};

// ---- project search ("Suchen im Projekt")
// The files searched, in project order: per family its elements' sources.
enum class TLmxSearchSourceKind { Module, FormModule, Job };
struct TLmxSearchSource {
  TLmxSearchSourceKind Kind;
  std::string FileName; // code page 1252
};

class TLmxProjectSearchDialog : public QDialog {
public:
  // The editor's source of a file (code page 1252 path), shown and focused by
  // the frame; Select marks the hit (1-based line and column, length) in it.
  struct TEditorHit {
    int Line = 0;
    int Column = 0;
    int Length = 0;
  };
  using TOpenEditorEvent = std::function<bool(const std::string& FileName, const TEditorHit& Hit)>;

  explicit TLmxProjectSearchDialog(QWidget* Parent = nullptr);

  // The project's sources (the project window's LmxProjectSearchSources).
  void SetSources(std::vector<TLmxSearchSource> Sources);
  // "Weitersuchen": the next hit; false with "Text nicht gefunden." when
  // there is none.
  bool FindNext();

  TOpenEditorEvent OnOpenEditor;

  QLineEdit* EditSearch = nullptr;
  QCheckBox* CheckFromStart = nullptr;
  QCheckBox* CheckWholeWords = nullptr;
  QCheckBox* CheckCase = nullptr;
  QCheckBox* CheckModules = nullptr;
  QCheckBox* CheckJobs = nullptr;
  QPushButton* FindButton = nullptr;
  QPushButton* CloseButton = nullptr;

  // The position of the search (for the frame and tests).
  const std::string& CurrentFile() const noexcept { return fileName_; }

private:
  bool LoadNextFile();
  int FindInText(int From) const;

  std::vector<TLmxSearchSource> sources_;
  int sourceIndex_ = -1;
  std::string fileName_;
  QString text_;
  int position_ = -1;
  int hitLength_ = 0;
};

// ---- text input ("Texteingabe")
class TLmxStringEditorDialog : public QDialog {
public:
  explicit TLmxStringEditorDialog(QWidget* Parent = nullptr);
  QString Text() const;
  void SetText(const QString& Text);

  QPlainTextEdit* Memo = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// ---- table list (caption set by the caller)
class TLmxListBoxDialog : public QDialog {
public:
  explicit TLmxListBoxDialog(QWidget* Parent = nullptr);

  QListWidget* List = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// ---- database explorer ("Datenbank-Explorer"): the columns of the tables
class TLmxDbNavigatorForm : public QDialog {
public:
  explicit TLmxDbNavigatorForm(QWidget* Parent = nullptr);

  // The open tables shown (not owned; they outlive the explorer's use).
  void SetTables(std::vector<nvx::dataset::TNvxTable*> Tables);
  // A table's display name: its file name without folder, in upper case,
  // without ".DAT".
  static QString DisplayName(const nvx::dataset::TNvxTable& Table);
  // The first table whose display name equals Name without regard to case
  // is selected and its columns shown; no match changes nothing.
  void SelectTable(const QString& Name);
  // The columns of the table at Index: number, name and definition, sorted
  // by the sort column (0 by number, else by the column's text).
  void FillColumnList(int Index);
  void SetSortColumn(int Column);
  // The tables shown so far, as a browser's pages: back and forward move
  // through them; refresh shows the current table's columns again (after
  // its structure changed). Each button is enabled only where it leads.
  void Back();
  void Forward();
  void Refresh();

  QComboBox* TableCombo = nullptr;
  QToolButton* BackButton = nullptr;
  QToolButton* ForwardButton = nullptr;
  QToolButton* RefreshButton = nullptr;
  QTreeWidget* ColumnList = nullptr;

private:
  // Shows the table at Index and, when it differs from the current one,
  // makes it the newest page of the history (dropping the pages ahead).
  void ShowTable(int Index, bool Record);
  void UpdateButtons();

  std::vector<nvx::dataset::TNvxTable*> tables_;
  int sortColumn_ = 0;
  std::vector<int> history_; // table indexes shown, oldest first
  size_t historyAt_ = 0;     // the current page in history_
};

} // namespace shell::dialogs
