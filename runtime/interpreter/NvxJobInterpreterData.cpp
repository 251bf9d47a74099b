// The data statements of report jobs, run on the primary table's accessor
// in the job's context: the access path (op 16, "setaccess"), the range
// filter (op 17, "filter"), the relation list (op 20, "relation") and the
// sort index (op 35, "sortby"). Their text stands in S.

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "storage/NvxRelation.h"

namespace {

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

} // namespace

TNvxAccessor* TNvxJobRun::PrimaryAccessor() {
  const TNvxRltnIdx slot = m_.Context.PrimarySlot();
  TNvxAccessor* accessor = slot != 0 ? m_.Context.AccessorBySlot(slot) : nullptr;
  if (accessor == nullptr) Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(slot));
  return accessor;
}

void TNvxJobRun::SetAccessPath() {
  TNvxAccessor* accessor = PrimaryAccessor();
  if (accessor == nullptr) return;
  const std::string_view text = Trimmed(s_);
  TNvxResult set = TNvxResult::Success();
  if (NvxCompareShort(text, "Markierung") == 0) {
    set = accessor->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  } else if (NvxCompareShort(text, "Nummer") == 0) {
    set = accessor->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  } else {
    TNvxRelation& relation = accessor->Relation();
    const TNvxResult found = relation.FindIndex(text);
    const uint8_t index = static_cast<uint8_t>(found.Value());
    set = found.Ok() && relation.EnsureIndexOpen(index) ? accessor->SetAccessPath(kNvxIndexPath, index)
                                                        : TNvxResult::Error(NvxErr::InvalidTableAccess);
  }
  if (set.Failed()) Fail(NvxErr::InvalidTableAccess, text);
}

void TNvxJobRun::SetFilter() {
  TNvxAccessor* accessor = PrimaryAccessor();
  if (accessor == nullptr) return;
  if (Trimmed(s_).empty()) return accessor->ClearRange();
  const size_t slash = s_.find('/');
  const std::u16string start = NvxAnsiToWide(Trimmed(std::string_view(s_).substr(0, slash)));
  const std::u16string end =
      slash == std::string::npos ? std::u16string() : NvxAnsiToWide(Trimmed(std::string_view(s_).substr(slash + 1)));
  if (const TNvxResult set = accessor->SetRangeFromText(accessor->IndexNo(), start, u',', end); set.Failed())
    Fail(set.ErrorNumber(), s_);
}

void TNvxJobRun::SetRelations() {
  TNvxAdlModel& model = session_.LinkModel();
  TNvxRltnSet slots{};
  const std::string_view text = s_;
  int32_t pos = 1; // 1-based, as the scanner's helpers count
  const auto at = [&](int32_t P) { return text[static_cast<size_t>(P - 1)]; };
  const int32_t length = static_cast<int32_t>(text.size());
  while (pos <= length) {
    while (pos <= length && at(pos) == ' ') ++pos;
    const int32_t itemStart = pos;
    while (pos <= length && at(pos) != ',') {
      const char c = at(pos);
      if (c == '(' || c == '[' || c == '"' || c == '\'') {
        std::u16string expected;
        if (SkipBalanced(text, pos, expected) != 0) return Fail(NvxErr::IncompleteExpression, text);
      } else {
        ++pos;
      }
    }
    const std::string_view item = Trimmed(text.substr(static_cast<size_t>(itemStart - 1),
                                                      static_cast<size_t>(pos - itemStart)));
    ++pos; // behind the ","
    if (item.empty()) return Fail(NvxErr::IncompleteExpression, text);
    if (item.front() == '$') {
      if (const int16_t added = model.AddUserLink(NvxAnsiToWide(item.substr(1))); added < 0)
        return Fail(static_cast<int16_t>(-added), item);
      continue;
    }
    if (item.find('=') != std::string_view::npos)
      return Fail(NvxErr::CommandNotAllowedHere, item); // aliases come with the module compiler's alias table
    const TNvxRltnIdx slot = session_.SlotByName(item);
    if (slot == 0) return Fail(NvxErr::InvalidTableNameOrNumber, item);
    RltnSetInclude(slots, slot);
  }
  if (const int16_t set = model.SetModelSlots(slots); set < 0) return Fail(static_cast<int16_t>(-set), text);
  if (const int16_t rebuilt = model.Rebuild(); rebuilt < 0) Fail(static_cast<int16_t>(-rebuilt), text);
}

void TNvxJobRun::SetSortIndex() {
  TNvxAccessor* accessor = PrimaryAccessor();
  if (accessor == nullptr) return;
  TNvxCoder* coder = session_.Coder();
  TNvxShortIndexFieldList key{};
  TNvxRelation& relation = accessor->Relation();
  const int16_t index = coder != nullptr && coder->CompileShortIndexKey(s_, accessor->Slot(), key) == 0
                            ? relation.FindIndexForDesc(key, false, false)
                            : -1;
  if (index < 0 || !relation.EnsureIndexOpen(static_cast<uint8_t>(index)) ||
      accessor->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index)).Failed())
    Fail(NvxErr::BadIndexDefinition, s_);
}
