// n:m relations of a table with its keyword table through the engine
// interface: the word index of a relation column.

#include <array>
#include <span>
#include <string>

#include "access/session/NvxLocSess.h"
#include "access/wordbuild/NvxWordIndexBuild.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "storage/NvxCoder.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace {

// The build's options from the record's option bytes.
uint16_t BuildOptions(const TNvxRelationSpec& Spec) {
  uint16_t options = 0;
  if (Spec.Options[0] != 0) options |= kFtLoadWords;
  // This byte works the other way round: 0 sets the flag. A record whose option bytes are all zero
  // therefore yields kFtNoNewWords, not 0.
  if (Spec.Options[1] == 0) options |= kFtNoNewWords;
  if (Spec.Options[4] != 0) options |= kFtKeyMode;
  if (Spec.Options[2] != 0) options |= kFtHtml;
  if (Spec.Options[3] != 0) options |= kFtWordTableOnly;
  return options;
}

// Joins the record's columns with commas and no blanks, "A" and "B" to "A,B". The same text is
// first checked by CheckFieldList and then given to the build.
std::u16string FieldList(const TNvxRelationSpec& Spec) {
  std::u16string list;
  for (const std::u16string& column : Spec.Columns) {
    if (!list.empty()) list += u',';
    list += column;
  }
  return list;
}

// The list compiled in the table's context: 0; the compiler's result; or
// -10 (engine error 50) when it reaches another table.
int16_t CheckFieldList(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::u16string_view List) {
  TNvxCoder* coder = Session.Services().Coder();
  if (coder == nullptr) return NvxApiRaw(TNvxApiCode::InvalidExpression);
  // The compiler reports in this set which tables the list touches. The code it produces is not
  // used; compiling serves only as the check.
  TNvxRltnSet used{};
  std::string code;
  if (coder->CompileInSession(0, Slot, List, used, code) < 0) return NvxApiRaw(TNvxApiCode::InvalidExpression);
  for (int32_t other = kNvxFirstSlot; other <= kNvxLastSlot; ++other) {
    // The table's own slot may be used; the first other one found ends the check. The whole list,
    // not the single name, goes into the recorded error.
    if (other == Slot || !RltnSetContains(used, other)) continue;
    (void)Session.Services().Fail(NvxErr::UnknownIdentifier, NvxWideToAnsi(List));
    return NvxApiRaw(TNvxApiCode::UnknownColumn);
  }
  return 0;
}

void MoveCursorsToFirst(const TNvxLocalSession& Session, TNvxRltnIdx Slot) {
  // Walks the cursor table by handle, from 1 up to and including kSize, and skips the free
  // entries.
  for (int32_t handle = 1; handle <= TNvxCursorTable::kSize; ++handle) {
    TNvxCursor* cursor = NvxCursorTable().Get(handle);
    // The session is compared by address as well, because the same slot number in another session
    // stands for a different table. A failed move is ignored.
    if (cursor != nullptr && &cursor->Session() == &Session && cursor->Slot() == Slot) (void)cursor->MoveFirst();
  }
}

} // namespace

int16_t NvxTableCreateRelation(int16_t Table, uint8_t* RelationSpec, TNvxApiProgress Progress) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    if (RelationSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const std::span<uint8_t, TNvxRelationSpec::kSize> block(RelationSpec, TNvxRelationSpec::kSize);
    const TNvxRelationSpec spec = TNvxRelationSpec::ReadFrom(block);
    const TNvxRltnIdx partner = session.SlotByName(NvxWideToAnsi(spec.Partner));
    // The partner must already be known to the session under this name; otherwise the call ends
    // before the column is looked at.
    if (partner <= 0) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    TNvxRelation& relation = *session.RelationBySlot(slot);
    const std::string columnName = NvxWideToAnsi(spec.Column);
    const int16_t column = relation.ColumnIndexOfName(columnName);
    const TNvxAdlColumnDef* def =
        column >= 1 && relation.GetColumnType(column) == ctRelation ? relation.GetAdlColumnDef(column) : nullptr;
    if (def == nullptr) {
      (void)session.Services().Fail(NvxErr::UnknownIdentifier, columnName);
      return NvxApiRaw(TNvxApiCode::UnknownColumn);
    }
    // The column must lead to the very partner the record names, and its relation table must have
    // a slot.
    if (def->PartnerSlot != partner || def->TargetSlot == 0) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    const std::u16string fields = FieldList(spec);
    // The list is checked before the build starts, so a faulty one changes neither the tables nor
    // the caller's record.
    if (const int16_t checked = CheckFieldList(session, slot, fields); checked < 0) return checked;

    TNvxWordIndexBuild build;
    build.Table = slot;
    build.Options = BuildOptions(spec);
    build.MaxRecords = spec.FirstNumber;
    build.ExtraChars = NvxWideToAnsi(spec.FirstText);
    if (Progress != nullptr) build.Progress = [Progress](int32_t Done, int32_t Total) { (void)Progress(Done, Total); };
    int32_t records = 0;
    int32_t words = 0;
    const int32_t built =
        BuildFulltextIndex(session, std::move(build), columnName, fields, NvxWideToAnsi(spec.SecondText), records, words);
    // The engine's three results go back into the caller's record; the rest stays as given.
    const std::array<int32_t, TNvxRelationSpec::kResultCount> results{built, records, words};
    // The results are written before the errors are tested, so a caller also finds the engine's
    // own negative code after a failed build. They lie 4 bytes apart: at kResultsOffset the
    // build's result, at +4 the records, at +8 the words.
    for (size_t i = 0; i < results.size(); ++i)
      ThvMemory::WriteInteger(block.data(), static_cast<int32_t>(TNvxRelationSpec::kResultsOffset + 4 * i), results[i]);
    // A lock held by another session is told apart from other failures, so the caller can
    // recognise a busy table; the remaining negative results all become InvalidExpression.
    if (built == -NvxErr::TableLockedByOtherSession) return NvxApiRaw(TNvxApiCode::TableBusy);
    if (built < 0) return NvxApiRaw(TNvxApiCode::InvalidExpression);
    // Only after a successful build are this session's cursors on the partner table set back to
    // its first record; cursors on other tables keep their place.
    MoveCursorsToFirst(session, partner);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableCreateRelation(Table, RelationSpec); }));
}
