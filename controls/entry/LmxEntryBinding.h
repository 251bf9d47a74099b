#pragma once
// The one link of an entry control to a column of its window's data set: the
// column's engine type, editing (AutoEdit), the control's pending text and
// its writing into the record when the data set asks. The data source is
// the framework's (platform/dataset); the controls take it as the untyped
// pointer of ILmxMaskControl::SetDataSource.

#include <functional>
#include <optional>
#include <string>

#include <QStringList>

#include "api/dataset/NvxDataTypes.h"
#include "platform/dataset/FieldDataLink.h"

namespace platform::dataset {
class TDataSource;
class TField;
} // namespace platform::dataset

namespace controls {

class TLmxFieldBinding {
public:
  TLmxFieldBinding();
  TLmxFieldBinding(const TLmxFieldBinding&) = delete;
  TLmxFieldBinding& operator=(const TLmxFieldBinding&) = delete;

  void SetDataSource(platform::dataset::TDataSource* Source);
  platform::dataset::TDataSource* DataSource() const noexcept { return link_.DataSource(); }
  void SetFieldName(const std::string& Name) { link_.SetFieldName(Name); }
  platform::dataset::TField* Field() const noexcept { return link_.Field(); }
  // The column's engine type: none without a data source with a data set,
  // dtUnknown for a column that is not found.
  std::optional<nvx::dataset::TNvxDataType> ColumnType() const;
  // The bound data set's columns whose type Keep takes, in column order, for
  // the inspector's DataField list (empty without data source or data set).
  QStringList ColumnNames(bool (*Keep)(nvx::dataset::TNvxDataType)) const;
  // "Table.Column" (the table's name without folder and extension), or empty.
  std::string QualifiedFieldName() const;
  // The source edits on a keystroke (AutoEdit) or its data set inserts.
  bool AcceptsShortcuts() const;
  bool Editing() const noexcept { return link_.Editing(); }

  // Puts the data set into editing (AutoEdit); false when it cannot edit.
  bool Edit() { return link_.Edit(); }
  // The control's text changed: written into the field when the data set asks.
  void TextChanged(std::string Text);
  // Writes Text into the field at once (an empty text stores null); the
  // field's conversion error (German) passes to the caller.
  void StoreText(const std::string& Text);
  // Writes Value into the boolean field at once; the pending value becomes it.
  void StoreBoolean(bool Value);
  // Writes a pending text into the record now.
  void UpdateRecord() { link_.UpdateRecord(); }
  void Reset() { link_.Reset(); }

  // The field's value is to be shown (record moved, field changed).
  std::function<void()> OnShow;

private:
  // Puts the field into editing and writes through Writer.
  void Store(const std::function<void(platform::dataset::TField&)>& Writer);

  platform::dataset::TFieldDataLink link_;
  std::function<void(platform::dataset::TField&)> pending_;
};

} // namespace controls
