#pragma once
// The memo control of memo field elements (element 9): a multi-line editor
// of plain or, with Formatting, formatted text (stored as RTF), with its own
// context menu: undo, clipboard, search and replace, character formats,
// bullets, loading and saving files. AllowExport false keeps the text in the
// control: no copy, cut, drag or save, by menu or by key. TLmxDBMemo is the
// memo bound to a column.

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QTextEdit>

#include "controls/lookup/LmxFramedEdit.h"
#include "controls/lookup/LmxMemoSearch.h"
#include "platform/dataset/FieldDataLink.h"

namespace controls {

class TLmxMemo;

// The editor inside the memo: pastes plain text only, and lets nothing out
// and takes no key that changes the text when the memo says so.
class TLmxMemoTextEdit : public QTextEdit {
public:
  explicit TLmxMemoTextEdit(TLmxMemo& Memo);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
  void dropEvent(QDropEvent* Event) override;

private:
  TLmxMemo& memo_;
};

// The application's memo font (name and size), which a plain memo's font dialog sets.
using TLmxMemoFontEvent = std::function<void(const QString& Name, int PointSize)>;

class TLmxMemo : public TLmxFramedEdit {
public:
  explicit TLmxMemo(QWidget* Parent = nullptr) : TLmxMemo(Parent, false) {}
  ~TLmxMemo() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Memo"; }
  void SetLmxName(const std::string& Name) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void UpdateRecord() override;
  // The memo keeps no preset, automatic entry or checks.
  std::string GetPreset() const override { return {}; }
  void SetPreset(const std::string&) override {}
  std::string GetAutoEntry() const override { return {}; }
  void SetAutoEntry(const std::string&) override {}
  std::string GetConstraint() const override { return {}; }
  void SetConstraint(const std::string&) override {}
  std::string GetErrorMessage() const override { return {}; }
  void SetErrorMessage(const std::string&) override {}
  std::string GetOnClickAction() const override { return {}; }
  void SetOnClickAction(const std::string&) override {}
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  bool AllowExport() const noexcept { return allowExport_; }
  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  bool Formatting() const noexcept { return formatting_; }
  void SetFormatting(bool Value);
  bool WantReturns() const noexcept { return wantReturns_; }
  void SetWantReturns(bool Value) noexcept { wantReturns_ = Value; }
  bool WordWrap() const;
  void SetWordWrap(bool Value);
  bool ReadOnlyFlag() const noexcept { return readOnly_; }
  void SetReadOnlyFlag(bool Value);
  // Whether keys may change the text now: not read-only and, bound, the
  // column can be edited (the data set is put into editing when it edits
  // automatically).
  bool CanChangeText();
  // The data source of the memo's window or grid edits (or there is none).
  bool Editable() const;

  // The lines separated by CR LF.
  QString Text() const;
  void SetText(const QString& Text);
  // What the column takes: RTF when formatted (empty for an empty text),
  // else the lines; code page 1252.
  std::string StoredValue() const;
  TLmxMemoTextEdit& Editor() const noexcept { return *editor_; }

  // The context menu with its actions refreshed.
  QMenu& ContextMenu();
  QAction* MenuAction(const QString& Caption) const;
  void RefreshActions();

  // Search and replace as the dialogs do them (the bound value follows a replace).
  bool Search(const QString& Find, TLmxSearchOptions Options);
  int Replace(const QString& Find, const QString& Replacement, TLmxSearchOptions Options, bool All);
  // Inserts a file's text in place of the selection; a failure is shown.
  bool LoadFromFile(const QString& FileName);
  // Writes all lines, or with SelectionOnly the selected text when there is
  // one; RTF only when formatted and the extension is ".rtf".
  bool SaveToFile(const QString& FileName, bool SelectionOnly);

  TLmxMemoFontEvent OnMemoFontChanged;

  // Used by the editor.
  bool KeyBlocked(QKeyEvent* Event);
  void PastePlainText(const QString& Text);
  void UserChangedText();

  TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;

protected:
  TLmxMemo(QWidget* Parent, bool Bound);
  void LineCountChanged() override {}

private:
  void BuildMenu();
  void AddAction(const QString& Caption, std::function<void()> Run);
  void PublishMemoProperties();
  void ShowFieldValue();
  void StoreNow();
  void ToggleCharFormat(QTextFormat::Property Property);
  void ToggleBullet();
  void ChooseFont();
  void FindDialog();
  void ReplaceDialog();
  void LoadDialog();
  void SaveDialog(bool SelectionOnly);

  bool bound_ = false;
  TLmxMemoTextEdit* editor_ = nullptr;
  std::string dataField_;
  bool allowExport_ = true;
  bool formatting_ = false;
  bool wantReturns_ = false;
  bool readOnly_ = false;
  bool showing_ = false;
  std::string lastShown_; // the column's value last shown
  QMenu menu_;
  std::vector<QAction*> actions_;
  platform::dataset::TFieldDataLink link_;
};

class TLmxDBMemo : public TLmxMemo {
public:
  explicit TLmxDBMemo(QWidget* Parent = nullptr) : TLmxMemo(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
