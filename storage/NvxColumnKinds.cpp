#include "storage/NvxColumnKinds.h"

#include <string>

#include "foundation/NvxShortString.h"

namespace {

constexpr size_t kInfoTextLength = TNvxColumnInfoRec::kTextField - 1;

std::string Cut(std::string_view Text, size_t Length) { return std::string(Text.substr(0, Length)); }

} // namespace

TNvxAdlColumnDef* NvxAdlColumnDef(TNvxColumnDef* Def) noexcept { return dynamic_cast<TNvxAdlColumnDef*>(Def); }

const TNvxAdlColumnDef* NvxAdlColumnDef(const TNvxColumnDef* Def) noexcept {
  return dynamic_cast<const TNvxAdlColumnDef*>(Def);
}

void NvxSetDisplaySpec(TNvxColumnDef& Def, std::string_view Spec) {
  if (auto* id = dynamic_cast<TNvxRecordIdColumnDef*>(&Def)) id->DisplaySpec = Cut(Spec, kShortStringMax);
}

void NvxDescribeColumnClass(const TNvxColumnDef& Def, TNvxColumnInfoRec& Info) {
  switch (Def.ColumnType) {
    case ctString:
    case ctWideString:
      if (const auto* text = dynamic_cast<const TNvxStringColumnDef*>(&Def)) Info.Size = text->MaxLength();
      break;
    case ctFloat:
      if (const auto* number = dynamic_cast<const TNvxNumberColumnDef*>(&Def)) Info.Size = number->Decimals;
      break;
    case ctEnum:
      if (const auto* values = dynamic_cast<const TNvxEnumColumnDef*>(&Def))
        Info.Detail = Cut(NvxEnumValuesText(*values), kInfoTextLength);
      break;
    case ctRecordId:
      if (const auto* id = dynamic_cast<const TNvxRecordIdColumnDef*>(&Def)) Info.Detail = id->DisplaySpec;
      break;
    case ctLink:
    case ctRelation:
      if (const TNvxAdlColumnDef* link = NvxAdlColumnDef(&Def)) Info.Detail = link->TargetName;
      break;
    case ctTime:
      if (const auto* time = dynamic_cast<const TNvxTimeColumnDef*>(&Def)) Info.Size = time->Precision;
      break;
    default:
      break;
  }
}
