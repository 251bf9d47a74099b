// The data grid's answers to the inspector and its appending rule.
#include <QPalette>

#include "controls/grid/LmxControlsGrid.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiOwner.h"

namespace controls {

namespace {

// Translates between the grid's stored settings and the texts, choices and buttons shown for them,
// looked up by property name. Names without an answer here go on to TLmxControl, save in Filter. A
// new table name drops the columns and the sorting; a sorting is kept as an index description,
// which ApplySorting later looks up among the table's indexes.
const QStringList& GridFrameWords() {
  // GetValue and SetValue pick these words by position, so their order must stay standard, flat,
  // ultra flat.
  static const QStringList words = {QStringLiteral("Standard"), QStringLiteral("Flach"), QStringLiteral("UltraFlach")};
  return words;
}

const QString kFormMaster = QStringLiteral("Formular");

QString GridText(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }
std::string GridText(const QString& Text) { return NvxWideToAnsi(Text.toStdU16String()); }

} // namespace

void TLmxDataGrid::UpdateAppending(bool DetailTable) {
  // AllowAppend is needed in either case. With AppendMode off and EditMode on, a detail table can
  // append and another table cannot.
  appending_ = AllowAppend() && (AppendMode || (DetailTable && EditMode));
}

void TLmxDataGrid::ApplySorting() {
  // Without a sorting the index in force is left alone, not reset.
  if (Sorting.empty() || indexes_ == nullptr) return;
  // A description that matches no index leaves the table without one, since only a match below
  // selects again.
  indexes_->SelectIndex(-1);
  const std::vector<std::string> descriptions = indexes_->IndexDescriptions();
  for (size_t i = 0; i < descriptions.size(); ++i) {
    // The comparison is exact, and of two indexes with the same description the first wins.
    if (descriptions[i] == Sorting) {
      indexes_->SelectIndex(static_cast<int>(i));
      return;
    }
  }
}

void TLmxDataGrid::SetColor(TColor Color) {
  TLmxControl::SetColor(Color);
  const QColor shown = platform::ui::ToQColor(Color);
  // A colour with no valid QColor keeps the palette as it was, though TLmxControl has already
  // taken it.
  if (!shown.isValid()) return;
  QPalette palette = this->palette();
  // Base is the palette role item views paint behind their cells.
  palette.setColor(QPalette::Base, shown);
  setPalette(palette);
}

void TLmxDataGrid::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"FrameType"_qs) {
    switch (GetFrameType()) {
    case TLmxFrameType::ftStandard: Text = GridFrameWords()[0]; return;
    case TLmxFrameType::ftFlat: Text = GridFrameWords()[1]; return;
    case TLmxFrameType::ftUltraFlat: Text = GridFrameWords()[2]; return;
    default: Text.clear(); return;
    }
  }
  if (PropName == u"DataGridColumns"_qs) {
    Text = QStringLiteral("Spalten");
    return;
  }
  // The stored word is "Form", the shown one kFormMaster; SetValue turns it back, so both places
  // must change together.
  if (PropName == u"MasterName"_qs && MasterName == "Form") {
    Text = kFormMaster;
    return;
  }
  TLmxControl::GetValue(PropName, Text);
}

QStringList TLmxDataGrid::GetValuesList(const QString& PropName) {
  if (PropName == u"FrameType"_qs) return GridFrameWords();
  if (PropName == u"TableName"_qs) return OnListTables ? OnListTables() : QStringList();
  if (PropName == u"Sorting"_qs) {
    // The empty first entry lets the user choose no sorting, which ApplySorting skips.
    QStringList descriptions = {QString()};
    if (indexes_ != nullptr)
      for (const std::string& description : indexes_->IndexDescriptions()) descriptions << GridText(description);
    return descriptions;
  }
  if (PropName == u"MasterName"_qs) {
    QStringList names = {QString(), kFormMaster};
    if (platform::ui::TUiOwner* owner = Owner()) {
      for (int i = 0; i < owner->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TLmxDataGrid*>(owner->Component(i));
        // A grid can't be its own master, so it leaves itself out of the other grids of its owner.
        if (other != nullptr && other != this) names << GridText(other->GetLmxName());
      }
    }
    return names;
  }
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxDataGrid::Filter(const QString& PropName) {
  static const QStringList own = {u"DataGridColumns"_qs, u"TableName"_qs,     u"MasterName"_qs,  u"OnEnterAction"_qs,
                                  u"Sorting"_qs,         u"ShowIndicator"_qs, u"ShowHeader"_qs,  u"AllowScrolling"_qs,
                                  u"AllowFormat"_qs,     u"AllowAppend"_qs,   u"AllowEdit"_qs,   u"AllowDelete"_qs};
  return Inspectable().IsCommonProperty(PropName) || own.contains(PropName);
}

bool TLmxDataGrid::GetReadOnly(const QString& PropName) {
  // These take no typed text; their values come from the list or dialog that GetButtonType names.
  // TableName offers a list too but isn't held read-only here.
  if (PropName == u"Sorting"_qs || PropName == u"DataGridColumns"_qs || PropName == u"MasterName"_qs) return true;
  return TLmxControl::GetReadOnly(PropName);
}

TLmxButtonType TLmxDataGrid::GetButtonType(const QString& PropName) {
  if (PropName == u"TableName"_qs || PropName == u"MasterName"_qs || PropName == u"Sorting"_qs)
    return TLmxButtonType::DropDown;
  if (PropName == u"DataGridColumns"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

bool TLmxDataGrid::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"FrameType"_qs) {
    // A word that is neither of the two flat ones falls back to the standard frame.
    SetFrameType(Value == GridFrameWords()[1]   ? TLmxFrameType::ftFlat
                 : Value == GridFrameWords()[2] ? TLmxFrameType::ftUltraFlat
                                                : TLmxFrameType::ftStandard);
    return true;
  }
  if (PropName == u"MasterName"_qs) {
    MasterName = Value == kFormMaster ? std::string("Form") : GridText(Value);
    return true;
  }
  if (PropName == u"TableName"_qs) {
    // A name differing only in case counts as the same table: "ORDERS" over "orders" keeps the
    // columns, the sorting and the old spelling.
    if (Value.compare(GridText(TableName), Qt::CaseInsensitive) != 0) {
      TableName = GridText(Value);
      // Columns and sorting belong to the previous table, so they go before OnTableChanged runs;
      // its handler finds the new name already set.
      ClearColumns();
      Sorting.clear();
      if (OnTableChanged) OnTableChanged();
    }
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
