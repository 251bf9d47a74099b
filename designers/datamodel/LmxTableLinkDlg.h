#pragma once
// The static table links of the project's session: the list of links, and
// two tables with a column or expression each to add or replace a link. Each
// new link is checked by the engine before it joins the list; OK hands the
// whole list to the session, which takes all lines or none. Engine messages
// are shown whole.

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "designers/datamodel/LmxTableLinkText.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset

namespace designers {

class TLmxTableLinkDialog : public QDialog {
public:
  // The formula editor of a side: its table and the current text; the new
  // text, or nothing when cancelled.
  using TFormulaEditor = std::function<std::optional<QString>(nvx::dataset::TNvxTable& Table, const QString& Text)>;

  explicit TLmxTableLinkDialog(QWidget* Parent = nullptr);

  // Set before showing.
  nvx::dataset::TNvxDatabase* Database = nullptr;
  std::vector<nvx::dataset::TNvxTable*> Tables;
  // The formula buttons are enabled while one is set.
  void SetFormulaEditor(TFormulaEditor Editor);

  // The session's links read anew into the list (also when the dialog shows).
  void ReadLinks();
  QStringList Links() const;

  void ListBoxTableLinksClick();
  void ButtonAddLinkClick();
  void ButtonReplaceLinkClick();
  void ButtonRemoveLinkClick();
  void ButtonAssistentAClick();
  void ButtonAssistentBClick();

  void done(int Result) override;

  QComboBox* TableAComboBox = nullptr;
  QComboBox* FieldAComboBox = nullptr;
  QComboBox* TableBComboBox = nullptr;
  QComboBox* FieldBComboBox = nullptr;
  QPushButton* ButtonAssistentA = nullptr;
  QPushButton* ButtonAssistentB = nullptr;
  QListWidget* ListBoxTableLinks = nullptr;
  QPushButton* ButtonAddLink = nullptr;
  QPushButton* ButtonReplaceLink = nullptr;
  QPushButton* ButtonRemoveLink = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonCancel = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FillTables();
  // Grows the dialog to what its filled boxes ask (it never shrinks).
  void WidenToFit();
  static void FillFields(QComboBox& Tables, QComboBox& Fields);
  static void SelectTable(QComboBox& Tables, const QString& Name);
  static void ShowKey(QComboBox& Fields, const QString& Key);
  // The link of the two sides, checked by the engine; nothing, with the
  // error shown, when it is incomplete or refused.
  std::optional<QString> ComposeLink();
  void EditFormula(QComboBox& Tables, QComboBox& Fields);
  QString LastEngineMessage() const;
  int16_t Session() const;
  void ShowError(const QString& Text);

  TFormulaEditor formulaEditor_;
};

} // namespace designers
