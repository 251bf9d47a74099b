// The data statements of report jobs (NvxJobStatements.h), run on the
// primary table's accessor in the job's context: the access path
// ("setaccess"), the range filter ("filter"), the relation list
// ("relation"), the sort index ("sortby"), the selection and the
// aggregates.

#include <algorithm>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "runtime/interpreter/NvxJobStatements.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxCoder.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// Applies the data statements of a job, each function clearing ErrorArgument first and answering 0
// or an error number. Access path, filter and sort index act on the accessor that PrimaryAccessor
// finds, and the filter reads its bounds against the index current at that moment, so the path has
// to be chosen before it. The relation list goes to the session's link model, the selection into
// the page settings, the aggregates into flags of the session's statistic variables. Trimmed
// strips blanks only and returns a view into the caller's text.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// The job's primary table, or null with its error.
TNvxAccessor* PrimaryAccessor(TNvxDbContext& Context, int16_t& Error, std::string& ErrorArgument) {
  // Slot 0 means that no primary table is set; it is not looked up, and the error then carries "0"
  // as its argument.
  const TNvxRltnIdx slot = Context.PrimarySlot();
  TNvxAccessor* accessor = slot != 0 ? Context.AccessorBySlot(slot) : nullptr;
  if (accessor == nullptr) {
    Error = NvxErr::InvalidTableNameOrNumber;
    ErrorArgument = std::to_string(slot);
  }
  return accessor;
}

// Hands Error back unchanged, so that a caller can store the argument and return in one
// expression.
int16_t Failed(int16_t Error, std::string_view Argument, std::string& ErrorArgument) {
  ErrorArgument.assign(Argument);
  return Error;
}

} // namespace

int16_t NvxSetJobAccessPath(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  int16_t error = 0;
  TNvxAccessor* accessor = PrimaryAccessor(Context, error, ErrorArgument);
  if (accessor == nullptr) return error;
  const std::string_view text = Trimmed(Text);
  TNvxResult set = TNvxResult::Success();
  // The two fixed words are compared before any index name, so an index of the same name cannot be
  // chosen here.
  if (NvxCompareShort(text, "Markierung") == 0) {
    set = accessor->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  } else if (NvxCompareShort(text, "Nummer") == 0) {
    set = accessor->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  } else {
    TNvxRelation& relation = accessor->Relation();
    const TNvxResult found = relation.FindIndex(text);
    const uint8_t index = static_cast<uint8_t>(found.Value());
    // The index must be open before the accessor is switched to it; a name not found skips both
    // steps.
    set = found.Ok() && relation.EnsureIndexOpen(index) ? accessor->SetAccessPath(kNvxIndexPath, index)
                                                        : TNvxResult::Error(NvxErr::InvalidTableAccess);
  }
  // Whatever step failed, the caller gets the same error number with the trimmed text; the
  // accessor's own number is dropped.
  return set.Failed() ? Failed(NvxErr::InvalidTableAccess, text, ErrorArgument) : int16_t{0};
}

int16_t NvxSetJobFilter(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  int16_t error = 0;
  TNvxAccessor* accessor = PrimaryAccessor(Context, error, ErrorArgument);
  if (accessor == nullptr) return error;
  // A blank text removes the range instead of setting an empty one.
  if (Trimmed(Text).empty()) {
    accessor->ClearRange();
    return 0;
  }
  // The first slash parts the bounds: "A,10/B,20" gives start "A,10" and end "B,20". Without a
  // slash, substr takes the whole text as start and the end stays empty.
  const size_t slash = Text.find('/');
  const std::u16string start = NvxAnsiToWide(Trimmed(Text.substr(0, slash)));
  const std::u16string end = slash == std::string_view::npos ? std::u16string()
                                                             : NvxAnsiToWide(Trimmed(Text.substr(slash + 1)));
  const TNvxResult set = accessor->SetRangeFromText(accessor->IndexNo(), start, u',', end);
  // Unlike the access path, this passes on the accessor's own error number, with the untrimmed
  // text.
  return set.Failed() ? Failed(set.ErrorNumber(), Text, ErrorArgument) : int16_t{0};
}

// Walks the comma-separated items once. Table names are only collected in slots and reach the
// model after the last item parsed, while "$" items are added to the model as they are read.
int16_t NvxSetJobRelations(TNvxLocalSession& Session, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  TNvxAdlModel& model = Session.LinkModel();
  TNvxRltnSet slots{};
  int32_t pos = 1; // 1-based, as the scanner's helpers count
  const auto at = [&](int32_t P) { return Text[static_cast<size_t>(P - 1)]; };
  const int32_t length = static_cast<int32_t>(Text.size());
  // An empty Text never enters the loop, so the model is then set to an empty slot set and
  // rebuilt.
  while (pos <= length) {
    while (pos <= length && at(pos) == ' ') ++pos;
    const int32_t itemStart = pos;
    while (pos <= length && at(pos) != ',') {
      const char c = at(pos);
      // Brackets and quotes are skipped as a whole, so a comma inside them does not end the item:
      // "$F(a,b),T" has the items "$F(a,b)" and "T".
      if (c == '(' || c == '[' || c == '"' || c == '\'') {
        std::u16string expected;
        if (SkipBalanced(Text, pos, expected) != 0) return Failed(NvxErr::IncompleteExpression, Text, ErrorArgument);
      } else {
        ++pos;
      }
    }
    // Both positions are 1-based and pos stands on the comma or behind the text. In "Ab, Cd" the
    // second item starts at 5 and ends before 7, which gives substr(4, 2), "Cd".
    const std::string_view item =
        Trimmed(Text.substr(static_cast<size_t>(itemStart - 1), static_cast<size_t>(pos - itemStart)));
    ++pos; // behind the ","
    if (item.empty()) return Failed(NvxErr::IncompleteExpression, Text, ErrorArgument);
    if (item.front() == '$') {
      // The model answers errors as negative numbers; they are negated here because this function
      // reports positive ones.
      if (const int16_t added = model.AddUserLink(NvxAnsiToWide(item.substr(1))); added < 0)
        return Failed(static_cast<int16_t>(-added), item, ErrorArgument);
      continue;
    }
    if (item.find('=') != std::string_view::npos) // aliases come with the module compiler's alias table
      return Failed(NvxErr::CommandNotAllowedHere, item, ErrorArgument);
    const TNvxRltnIdx slot = Session.SlotByName(item);
    if (slot == 0) return Failed(NvxErr::InvalidTableNameOrNumber, item, ErrorArgument);
    // A set, so a table named twice counts once.
    RltnSetInclude(slots, slot);
  }
  if (const int16_t set = model.SetModelSlots(slots); set < 0)
    return Failed(static_cast<int16_t>(-set), Text, ErrorArgument);
  // Rebuilt last, when both the user links and the table slots are in place.
  if (const int16_t rebuilt = model.Rebuild(); rebuilt < 0)
    return Failed(static_cast<int16_t>(-rebuilt), Text, ErrorArgument);
  return 0;
}

int16_t NvxSetJobSortIndex(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  int16_t error = 0;
  TNvxAccessor* accessor = PrimaryAccessor(Context, error, ErrorArgument);
  if (accessor == nullptr) return error;
  TNvxCoder* coder = Context.Session().Coder();
  TNvxShortIndexFieldList key{};
  TNvxRelation& relation = accessor->Relation();
  // Stays -1 without a coder or when the text does not compile to a key for this table, so those
  // cases share the error path of an index not found.
  const int16_t index = coder != nullptr && coder->CompileShortIndexKey(Text, accessor->Slot(), key) == 0
                            ? relation.FindIndexForDesc(key, false, false)
                            : -1;
  // The order of the tests matters: the sign is checked before the cast, which would turn -1 into
  // 255, and the index is opened before the path is set.
  if (index < 0 || !relation.EnsureIndexOpen(static_cast<uint8_t>(index)) ||
      accessor->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index)).Failed())
    return Failed(NvxErr::BadIndexDefinition, Text, ErrorArgument);
  return 0;
}

int16_t NvxSetJobSelection(TNvxPrintOut& PrintOut, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  // A cut condition would select other records.
  if (Text.size() > 255) return NvxErr::LongerThan255Characters;
  TNvxUnitBlock& page = PrintOut.PageSettings();
  // Stored as a length byte followed by the characters: "A>1" becomes 3, 'A', '>', '1'. Bytes
  // behind a shorter new text keep their old values, so a reader must go by the length; an empty
  // text just stores 0.
  page[NvxPageSetting::Selection] = static_cast<uint8_t>(Text.size());
  std::copy_n(Text.begin(), Text.size(), page.begin() + NvxPageSetting::Selection + 1);
  return 0;
}

int16_t NvxSetJobAggregates(TNvxLocalSession& Session, std::span<const std::string_view> Items,
                            std::string& ErrorArgument) {
  ErrorArgument.clear();
  // With another kind of variable store there are no statistics to switch, which counts as
  // success.
  auto* store = dynamic_cast<TNvxCoreVariables*>(&Session.Services().Variables());
  if (store == nullptr) return 0;
  // Every statistic is switched off first, so that those of an earlier statement do not stay
  // active; slots count from 1.
  for (int32_t slot = 1; slot <= store->Top(); ++slot)
    if (auto* statistic = dynamic_cast<TNvxStatisticFunction*>(store->GetSlot(slot))) statistic->Active = false;
  for (const std::string_view item : Items) {
    const uint16_t number = NvxReferencedVariable(item);
    auto* statistic = number != 0 ? dynamic_cast<TNvxStatisticFunction*>(store->GetVariable(number)) : nullptr;
    // Ends at the first item that is no statistic variable: the items before it are active by
    // then, and ErrorArgument stays empty.
    if (statistic == nullptr) return NvxErr::VariableExpected;
    statistic->Active = true;
  }
  return 0;
}
