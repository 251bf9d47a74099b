// The generated forms: a standard form for a table's columns and the
// caption/field layout of a grid.

#include <cstdio>

#include "forms/model/LmxMask.h"
#include "platform/CommaText.h"

namespace nvx::forms {

using dataset::TNvxDataType;

namespace {

// Page capacity for the four-per-row form: 48 columns make 12 rows, and at 120 units each from y =
// 25 they end at 1465, inside the 1560 page height.
constexpr int kStandardColumnsPerPage = 48;
constexpr int kStandardOneRowLimit = 27;
constexpr int kGridColumnLimit = 100;

// Index is the column's position in the whole list, not on its page, so label names stay distinct
// across tabs: with 48 columns per page, the second tab starts at Label48.
std::unique_ptr<TLmxLabelElement> MakeColumnLabel(size_t Index, const TLmxColumnInfo& Column) {
  auto label = std::make_unique<TLmxLabelElement>();
  label->Name = "Label" + std::to_string(Index);
  label->Caption = Column.Name;
  label->FrameCode = 0;
  label->LineCount = 1;
  return label;
}

// The element of a column with the settings its data type asks for.
std::unique_ptr<TLmxMaskElement> MakeColumnField(const TLmxColumnInfo& Column) {
  // The data type alone picks the element class. Each cast below applies its setting only if the
  // element is of that class, so a different default type for a column skips the setting silently.
  auto field = CreateMaskElement(DefaultElementType(Column.DataType));
  if (auto* bound = dynamic_cast<TLmxMaskField*>(field.get())) bound->ColumnName = Column.Name;
  field->Name = Column.Name + "Edit";
  if (Column.DataType == TNvxDataType::dtFloat)
    if (auto* input = dynamic_cast<TLmxInputField*>(field.get())) input->DecNum = static_cast<uint8_t>(Column.Precision);
  if (Column.DataType == TNvxDataType::dtDate)
    if (auto* picker = dynamic_cast<TLmxDateTimePickerField*>(field.get())) picker->TimePortion = 0;
  if (Column.DataType == TNvxDataType::dtEnum)
    if (auto* selection = dynamic_cast<TLmxSelectionField*>(field.get()))
      selection->Choices = platform::CommaTextSplit(Column.Specification);
  return field;
}

// Columns Start .. Start+Count-1 as label over field, PerRow to a row.
void PlaceColumns(TLmxMaskPage& Page, const std::vector<TLmxColumnInfo>& Columns, size_t Start, size_t Count,
                  int PerRow) {
  // j counts the slots in the current row from 1; filling slot PerRow moves y down 120 and x back
  // to 25. With three per row the left edges are 25, 685 and 1345.
  int x = 25, y = 25, j = 1;
  // The second bound lets callers pass a full page's Count for a last page that is only partly
  // filled.
  for (size_t i = Start; i < Start + Count && i < Columns.size(); ++i) {
    const TLmxColumnInfo& column = Columns[i];
    auto label = MakeColumnLabel(i, column);
    label->Left = static_cast<int16_t>(x);
    label->Right = static_cast<int16_t>(x + 640);
    label->Top = static_cast<int16_t>(y);
    auto field = MakeColumnField(column);
    field->Left = static_cast<int16_t>(x);
    field->Right = static_cast<int16_t>(x + 640);
    field->Top = static_cast<int16_t>(y + 50);
    // Memo and blob fields get an explicit height of 60, which ends 110 below the row's top and so
    // stays within the 120 row step.
    if (column.DataType == TNvxDataType::dtMemo || column.DataType == TNvxDataType::dtBlob)
      field->Bottom = static_cast<int16_t>(field->Top + 60);
    Page.AddElement(std::move(label));
    Page.AddElement(std::move(field));
    if (j == PerRow) {
      j = 1;
      y += 120;
      x = 25;
    } else {
      ++j;
      x += 640 + 20;
    }
  }
}

} // namespace

// A null list yields one blank 800 by 1020 page, while an empty list goes on and keeps the 1560 by
// 2040 size.
void TLmxMask::BuildStandardForm(const std::vector<TLmxColumnInfo>* Columns) {
  CreateDefaultFormats();
  auto owned = std::make_unique<TLmxMaskPage>();
  TLmxMaskPage& page = *owned;
  page.Height = 800;
  page.Width = 1020;
  AddPage(std::move(owned));
  if (!Columns) return;

  const size_t count = Columns->size();
  page.Height = 1560;
  const bool wide = count > kStandardOneRowLimit;
  page.Width = wide ? 2680 : 2040;
  // Up to 27 columns share one page at three per row, 28 to 48 share one page at four per row, and
  // from 49 on the columns are split over tabs.
  const size_t perPage = wide ? kStandardColumnsPerPage : count;
  const int perRow = wide ? 4 : 3;

  // An empty list gives perPage 0, but 0 < 0 is false, so the division below never sees a zero
  // divisor.
  if (perPage < count) {
    auto control = std::make_unique<TLmxPageControlElement>();
    control->AlignClient = 1;
    // As many pages as the columns fill (no trailing empty pages).
    const size_t pageCount = (count + perPage - 1) / perPage;
    for (size_t d = 0; d < pageCount; ++d) {
      auto sheet = std::make_unique<TLmxMaskPage>();
      sheet->Name = "Seite " + std::to_string(d + 1);
      PlaceColumns(*sheet, *Columns, d * perPage, perPage, perRow);
      control->AddPage(std::move(sheet));
    }
    page.AddElement(std::move(control));
    return;
  }
  PlaceColumns(page, *Columns, 0, count, perRow);
  if (!page.Elements.empty()) {
    const TLmxMaskElement& last = *page.Elements.back();
    page.Height = static_cast<int16_t>(last.Top + last.Bottom + 25);
    // Each column adds a label and a field, so fewer than three elements means a single column,
    // whose right edge is 665.
    if (page.Elements.size() < 3) page.Width = 680;
  }
}

namespace {

bool IsIntegerType(TNvxDataType Type) noexcept {
  return Type == TNvxDataType::dtInteger || Type == TNvxDataType::dtSmallInt || Type == TNvxDataType::dtByte ||
         Type == TNvxDataType::dtAutoInc || Type == TNvxDataType::dtLargeInt;
}

} // namespace

void TLmxMask::BuildGridLayout(const std::vector<TLmxColumnInfo>* Columns, bool TwoPages) {
  CreateDefaultFormats();
  auto first = std::make_unique<TLmxMaskPage>();
  TLmxMaskPage& captions = *first;
  captions.Width = 1100;
  captions.Height = 0;
  AddPage(std::move(first));
  // With one page, fields points to the caption page itself, so labels and fields alternate there;
  // with two, each page holds one kind in the same order.
  TLmxMaskPage* fields = &captions;
  if (TwoPages) {
    auto second = std::make_unique<TLmxMaskPage>();
    fields = second.get();
    AddPage(std::move(second));
  }
  if (!Columns) {
    captions.Width = 1000;
    captions.Height = 600;
    return;
  }
  int y = 10;
  // The limit applies to the list position, so skipped relation columns count towards the 100 too.
  // At 111 units per row, y reaches at most 11110 and fits int16_t.
  for (size_t n = 0; n < Columns->size() && n < kGridColumnLimit; ++n) {
    const TLmxColumnInfo& column = (*Columns)[n];
    // Skipping before either element is made keeps captions and fields paired; no row is left
    // blank because y has not moved yet, though label numbers get a gap.
    if (TwoPages && column.DataType == TNvxDataType::dtRelation) continue;
    auto label = MakeColumnLabel(n, column);
    auto field = MakeColumnField(column);
    if (TwoPages && (IsIntegerType(column.DataType) || column.DataType == TNvxDataType::dtFloat)) label->Alignment = 2;
    label->Left = 10;
    label->Right = 310;
    label->Top = static_cast<int16_t>(y);
    label->Bottom = static_cast<int16_t>(y + 40);
    field->Left = 314;
    field->Right = 614;
    field->Top = static_cast<int16_t>(y);
    field->Bottom = static_cast<int16_t>(y + 50);
    captions.AddElement(std::move(label));
    fields->AddElement(std::move(field));
    y += 50 + 61;
    // Both heights follow the last placed row, so the two pages stay equally tall and their rows
    // line up.
    captions.Height = static_cast<int16_t>(y);
    fields->Height = static_cast<int16_t>(y);
  }
}

} // namespace nvx::forms
