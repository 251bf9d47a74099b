/*
 * Connects an entry control to one column of a data set and carries values both ways through
 * link_. A data change reported by the link goes out through OnShow, and an update request runs
 * the writer held in pending_. TextChanged only leaves such a writer and marks the link modified,
 * whereas the Store methods write at once and leave their writer pending too. The remaining
 * methods answer questions about the bound column and its source.
 */
#include "controls/entry/LmxEntryBinding.h"

#include "api/dataset/NvxTable.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;
using platform::dataset::TDataSetState;

TLmxFieldBinding::TLmxFieldBinding() {
  // Both callbacks capture this, so the binding must stay at its address while the link can call
  // them.
  link_.OnDataChange = [this] {
    if (OnShow) OnShow();
  };
  link_.OnUpdateData = [this] {
    if (link_.Field() != nullptr && pending_) pending_(*link_.Field());
  };
}

void TLmxFieldBinding::SetDataSource(platform::dataset::TDataSource* Source) { link_.SetDataSource(Source); }

std::optional<TNvxDataType> TLmxFieldBinding::ColumnType() const {
  const auto* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return std::nullopt;
  auto* dataSet = dynamic_cast<nvx::dataset::TNvxDataSet*>(source->DataSet());
  if (dataSet == nullptr) return TNvxDataType::dtUnknown;
  const auto* def = dataSet->FieldDefsNvx().FindFieldDef(link_.FieldName());
  return def != nullptr ? def->DataTypeNvx() : TNvxDataType::dtUnknown;
}

QStringList TLmxFieldBinding::ColumnNames(bool (*Keep)(TNvxDataType)) const {
  QStringList names;
  const auto* source = DataSource();
  // The cast answers null for a missing data set as well, so one test covers each case without
  // columns.
  auto* dataSet = source != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(source->DataSet()) : nullptr;
  if (dataSet == nullptr) return names;
  auto& defs = dataSet->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (Keep(defs.GetItem(i).DataTypeNvx())) names.append(platform::ui::AnsiToQString(defs.GetItem(i).Name()));
  return names;
}

std::string TLmxFieldBinding::QualifiedFieldName() const {
  const auto* source = DataSource();
  if (link_.FieldName().empty() || source == nullptr) return {};
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(source->DataSet());
  if (table == nullptr) return {};
  return hvExtractBaseName(table->TableName()) + "." + link_.FieldName();
}

bool TLmxFieldBinding::AcceptsShortcuts() const {
  const auto* source = DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return false;
  // A data set in dsInsert already has a record open for entry, so AutoEdit does not matter there.
  return source->AutoEdit() || source->DataSet()->State() == TDataSetState::dsInsert;
}

namespace {

void WriteFieldText(platform::dataset::TField& Field, const std::string& Text) {
  if (Text.empty()) {
    Field.Clear();
  } else {
    Field.SetAsString(Text);
  }
}

} // namespace

void TLmxFieldBinding::TextChanged(std::string Text) {
  // The writer owns its text, and a newer text replaces the older one. The field itself is not
  // touched here.
  pending_ = [text = std::move(Text)](platform::dataset::TField& Field) { WriteFieldText(Field, text); };
  link_.Modified();
}

void TLmxFieldBinding::Store(const std::function<void(platform::dataset::TField&)>& Writer) {
  platform::dataset::TField* field = link_.Field();
  if (field == nullptr) return;
  // Without a field or without editing nothing is written, the earlier pending writer stays, and
  // the caller is not told.
  if (!link_.Editing() && !link_.Edit()) return;
  // Set before writing, so that a later update request repeats this value and not an older typed
  // text, even if Writer throws.
  pending_ = Writer;
  Writer(*field);
}

void TLmxFieldBinding::StoreText(const std::string& Text) {
  Store([Text](platform::dataset::TField& Field) { WriteFieldText(Field, Text); });
}

void TLmxFieldBinding::StoreBoolean(bool Value) {
  Store([Value](platform::dataset::TField& Field) { Field.SetAsBoolean(Value); });
}

} // namespace controls
