/*
 * Answers questions that depend on the class behind a column definition. Each function asks As for
 * the class it needs and acts only on a non-null result, so a definition of another class is
 * passed over without an error.
 */
#include "storage/NvxColumnKinds.h"

#include <string>

#include "foundation/NvxShortString.h"

namespace {

// A text shorter than Length comes back whole, and an empty one stays empty, since substr starts
// at 0.
std::string CutColumnText(std::string_view Text, size_t Length) { return std::string(Text.substr(0, Length)); }

} // namespace

TNvxAdlColumnDef* NvxAdlColumnDef(TNvxColumnDef* Def) noexcept {
  return Def != nullptr ? Def->As<TNvxAdlColumnDef>() : nullptr;
}

const TNvxAdlColumnDef* NvxAdlColumnDef(const TNvxColumnDef* Def) noexcept {
  return Def != nullptr ? Def->As<TNvxAdlColumnDef>() : nullptr;
}

void NvxSetDisplaySpec(TNvxColumnDef& Def, std::string_view Spec) {
  if (auto* id = Def.As<TNvxRecordIdColumnDef>()) id->DisplaySpec = CutColumnText(Spec, kShortStringMax);
}

void NvxDescribeColumnClass(const TNvxColumnDef& Def, TNvxColumnInfoRec& Info) {
  // The type picks the class to ask for. A type without a case leaves Size and Detail as they
  // were, so the caller must set them beforehand.
  switch (Def.ColumnType) {
    case ctString:
    case ctWideString:
      if (const auto* text = Def.As<TNvxStringColumnDef>()) Info.Size = text->MaxLength();
      break;
    case ctFloat:
      if (const auto* number = Def.As<TNvxNumberColumnDef>()) Info.Size = number->Decimals;
      break;
    case ctEnum:
      if (const auto* values = Def.As<TNvxEnumColumnDef>())
        Info.Detail = CutColumnText(NvxEnumValuesText(*values), TNvxColumnInfoRec::kTextLength);
      break;
    case ctRecordId:
      if (const auto* id = Def.As<TNvxRecordIdColumnDef>()) Info.Detail = id->DisplaySpec;
      break;
    case ctLink:
    case ctRelation:
      if (const TNvxAdlColumnDef* link = NvxAdlColumnDef(&Def)) Info.Detail = link->TargetName;
      break;
    case ctTime:
      if (const auto* time = Def.As<TNvxTimeColumnDef>()) Info.Size = time->Precision;
      break;
    default:
      break;
  }
}
