#pragma once
// The lookup table edit: an input field whose value is picked from another
// table (input fields with entry help 3 or 4, and link fields, element 6).
// One line of text with one button; the button fires OnLookup, which the
// data window answers with its selection window (LmxLookupWindow.h).
// TLmxDBLookupTableEdit is the edit bound to a column; inside data grids the
// edit is the in-place editor of link columns (TLmxLookupTableEditProperties).

#include <functional>
#include <string>

#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxEntryBinding.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/lookup/LmxFramedEdit.h"

namespace controls {

using TLmxGetTableListEvent = std::function<void(QWidget* Sender, QStringList& List)>;

class TLmxLookupTableEdit : public TLmxFramedEdit {
public:
  explicit TLmxLookupTableEdit(QWidget* Parent = nullptr) : TLmxLookupTableEdit(Parent, false) {}
  ~TLmxLookupTableEdit() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "LookupTable"; }
  void SetLmxName(const std::string& Name) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  void UpdateRecord() override;
  // Input is refused in both value-list modes when disabled (an exclusive
  // edit whose enable condition is false takes no typed text either).
  bool GetLmxEnabled() const override { return !line_->isReadOnly(); }
  void SetLmxEnabled(bool Value) override;
  // The lookup edit keeps no checks.
  std::string GetConstraint() const override { return {}; }
  void SetConstraint(const std::string&) override {}
  std::string GetErrorMessage() const override { return {}; }
  void SetErrorMessage(const std::string&) override {}
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  // The binding's data source (bound edits), else null.
  platform::dataset::TDataSource* GetDataSource() const noexcept;
  // Bound to a link column, or the in-place editor of a grid cell.
  bool IsLinkColumn() const;
  // A link column's table follows its definition; else the stored text.
  std::string LookupTable() const;
  void SetLookupTable(const std::string& Table);
  const std::string& StoredLookupTable() const noexcept { return lookupTable_; }
  TLmxValueListMode ValueListMode() const noexcept { return mode_; }
  void SetValueListMode(TLmxValueListMode Mode) noexcept { mode_ = Mode; }
  uint8_t LineCount() const noexcept { return lineCount_; }
  void SetLineCount(uint8_t Value);
  QString Text() const { return line_->text(); }
  void SetText(const QString& Text);
  QLineEdit& LineEdit() const noexcept { return *line_; }
  QToolButton& Button() const noexcept { return *button_; }

  // Fires OnLookup (the button, the window's lookup command).
  void Lookup();
  void AdjustHeight() { AdjustHeightForLines(lineCount_); }

  std::string LookupFormName, LookupColumns, LookupFilter, LookupIndexName, Comment;
  TLmxNotifyEvent OnLookup;
  TLmxGetTableListEvent OnGetTableList;
  TLmxGetFormListEvent OnGetFormList;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  TLmxLookupTableEdit(QWidget* Parent, bool Bound);
  void LineCountChanged() override { AdjustHeight(); }
  void InnerKeyPress(QKeyEvent* Event) override;

private:
  void PublishLookupProperties();
  void ShowFieldValue();
  void UserChangedText();
  std::string* TextProperty(const QString& PropName) override;
  QStringList FormList();

  bool bound_ = false;
  QLineEdit* line_ = nullptr;
  QToolButton* button_ = nullptr;
  std::string dataField_;
  std::string lookupTable_;
  TLmxValueListMode mode_ = TLmxValueListMode::vlmAdditional;
  uint8_t lineCount_ = 1;
  bool showing_ = false;
  TLmxFieldBinding binding_;
};

class TLmxDBLookupTableEdit : public TLmxLookupTableEdit {
public:
  explicit TLmxDBLookupTableEdit(QWidget* Parent = nullptr) : TLmxLookupTableEdit(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

// What a data grid's link column asks for its cells: a bound lookup edit as
// the in-place editor, marked as sitting in a grid cell, its button calling
// Lookup, and OnLookup copied from the column's format control.
class TLmxLookupTableEditProperties {
public:
  TLmxLookupTableEditProperties() = default;
  explicit TLmxLookupTableEditProperties(TLmxNotifyEvent OnLookup) : OnLookup(std::move(OnLookup)) {}
  TLmxDBLookupTableEdit* CreateEditor(QWidget* Cell) const;

  TLmxNotifyEvent OnLookup;
};

} // namespace controls
