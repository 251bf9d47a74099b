#pragma once
// The relation edit of relation field elements (type 10): a multi-line box
// over a relation column that lists one related record's key per line. The
// column holds the keys separated by "/". Always bound.

#include <functional>
#include <string>

#include <QPlainTextEdit>
#include <QStringList>

#include "controls/entry/LmxEntryBinding.h"
#include "controls/lookup/LmxFramedEdit.h"

namespace controls {

// The lines shown for a stored value: one per key.
QString RelationValueToLines(const std::string& Value);
// The stored value of shown lines: split at line breaks, empty entries
// dropped, joined with "/" (no empty key is ever stored).
std::string RelationLinesToValue(const QString& Lines);

// The inner box: Return inserts nothing (Ctrl+Return breaks the line).
class TLmxRelationInnerEdit : public QPlainTextEdit {
public:
  explicit TLmxRelationInnerEdit(QWidget* Parent);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

using TLmxGetFormListEvent = std::function<void(QWidget* Sender, const QString& TableName, QStringList& List)>;

class TLmxDBRelationEdit : public TLmxFramedEdit {
public:
  explicit TLmxDBRelationEdit(QWidget* Parent = nullptr);
  ~TLmxDBRelationEdit() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "MultiLinkEdit"; }
  void SetLmxName(const std::string& Name) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override { return binding_.QualifiedFieldName(); }
  void UpdateRecord() override { binding_.UpdateRecord(); }
  bool GetLmxEnabled() const override { return !inner_->isReadOnly(); }
  void SetLmxEnabled(bool Value) override { inner_->setReadOnly(!Value); }
  // The relation edit keeps no preset and no checks.
  std::string GetPreset() const override { return {}; }
  void SetPreset(const std::string&) override {}
  std::string GetConstraint() const override { return {}; }
  void SetConstraint(const std::string&) override {}
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  void SetDataField(const std::string& Name);
  platform::dataset::TDataSource* DataSource() const noexcept { return binding_.DataSource(); }
  // The related table: the column's specification; empty when it cannot be read.
  std::string LookupTable() const;
  uint8_t LineCount() const noexcept { return lineCount_; }
  void SetLineCount(uint8_t Value);
  TLmxAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TLmxAlignment Value);
  bool ReadOnly() const { return inner_->isReadOnly(); }
  void SetReadOnly(bool Value) { inner_->setReadOnly(Value); }
  // The lines shown, separated by line feeds.
  QString Lines() const { return inner_->toPlainText(); }
  void SetLines(const QString& Lines);
  // The shown lines as a stored value ("/" between keys).
  std::string Value() const { return RelationLinesToValue(Lines()); }
  TLmxRelationInnerEdit& InnerEdit() const noexcept { return *inner_; }

  // Fires OnLookup, then makes the shown lines the control's value.
  void Lookup();

  std::string LookupFormName, LookupFilter, LookupIndexName, Comment;
  TLmxNotifyEvent OnLookup;
  TLmxGetFormListEvent OnGetFormList;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  void LineCountChanged() override { AdjustHeightForLines(lineCount_); }
  void InnerKeyPress(QKeyEvent* Event) override;

private:
  void PublishRelationProperties();
  void ShowFieldValue();
  void UpdateScrollBars();
  void UserChangedText();
  std::string* TextProperty(const QString& PropName) override;
  QStringList FormList();

  TLmxRelationInnerEdit* inner_ = nullptr;
  std::string dataField_;
  uint8_t lineCount_ = 0;
  TLmxAlignment alignment_ = TLmxAlignment::taLeftJustify;
  bool showing_ = false;
  TLmxFieldBinding binding_;
};

} // namespace controls
