// The cursor's links to a master cursor: the view restricted to the records
// that hang from the master's record in the session's table-link model, and
// new records that take the master's key values.

#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/linkpath/NvxLinkPathPlan.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxBitArray.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "storage/NvxCoder.h"

namespace {

// One side of a link text: "$Table[columns]", "Table[columns]" or "Table".
struct TLinkSide {
  std::string Table;
  std::string Columns;
};

// Outer spaces and one leading '$' are cut off, then the text is split at the first '['.
// "$Order[No]" gives Table "Order" and Columns "No"; "Order[]" and "Order" both give empty
// Columns. An opening bracket without a closing one at the end fails, and so does an empty table
// name such as "[No]".
bool ParseSide(std::string_view Text, TLinkSide& Side) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  if (!Text.empty() && Text.front() == '$') Text.remove_prefix(1);
  const size_t open = Text.find('[');
  Side.Table = std::string(Text.substr(0, open));
  Side.Columns.clear();
  if (open != std::string_view::npos) {
    if (Text.back() != ']') return false;
    Side.Columns = std::string(Text.substr(open + 1, Text.size() - open - 2));
  }
  return !Side.Table.empty();
}

// Puts the link model's primary slot back and drops the user links a link
// operation added, on every path.
class TLinkScope {
public:
  // The primary slot is read here, before the caller changes it, so the scope must be opened ahead
  // of the first AddUserLink or SetPrimarySlot.
  explicit TLinkScope(TNvxAdlModel& Model) : model_(Model), savedPrimary_(Model.PrimarySlot()) {}
  ~TLinkScope() {
    // The list is cut to 0 and not to a remembered length, so no user link may be expected to
    // outlive a scope.
    model_.TruncateUserLinks(0);
    (void)model_.SetPrimarySlot(savedPrimary_);
  }
  // A copy would drop the links and reset the primary slot a second time, at a moment the link
  // operation does not expect.
  TLinkScope(const TLinkScope&) = delete;
  TLinkScope& operator=(const TLinkScope&) = delete;

private:
  TNvxAdlModel& model_;
  TNvxRltnIdx savedPrimary_;
};

// A temporary alias of a relation for a link of a table to itself, closed
// when the scope ends.
class TAliasScope {
public:
  explicit TAliasScope(TNvxLocalSession& Session) : session_(Session) {}
  ~TAliasScope() {
    // Slot 0 means that no alias was opened, so a failed or skipped Open leaves nothing to close.
    if (slot_ > 0) (void)session_.CloseRelation(slot_, true, true);
  }
  TAliasScope(const TAliasScope&) = delete;
  TAliasScope& operator=(const TAliasScope&) = delete;
  TNvxResult Open(TNvxRelation& Relation) {
    name_ = session_.NvxUniqueRelationName("Alias");
    const TNvxResult opened = session_.OpenAlias(name_, Relation);
    if (opened.Ok()) slot_ = static_cast<TNvxRltnIdx>(opened.Value());
    return opened;
  }
  TNvxRltnIdx Slot() const noexcept { return slot_; }
  const std::string& Name() const noexcept { return name_; }

private:
  TNvxLocalSession& session_;
  TNvxRltnIdx slot_ = 0;
  std::string name_;
};

// Only a negative model result is an error. A positive one becomes 0, so a raw 3 counts as success
// while a raw -7 is passed on unchanged.
TNvxResult ModelResult(int16_t Raw) { return TNvxResult::FromRaw(Raw < 0 ? Raw : int16_t{0}); }

} // namespace

// ---------------------------------------------------------------------------
// SetLink and LinkFilter

TNvxResult TNvxCursor::SetLink(uint16_t MasterHandle, int32_t MasterRecordNo, std::string_view OrderText,
                               std::string_view LinkText) {
  // The link is tried first and remembered after it worked, so a refused link leaves the four
  // fields as they were. BeginLinkedInsert later rebuilds the link from linkText_.
  const TNvxResult linked = LinkFilter(MasterHandle, MasterRecordNo, OrderText, LinkText);
  if (linked.Failed()) return linked;
  linkMaster_ = static_cast<uint8_t>(MasterHandle);
  masterRecordNo_ = MasterRecordNo;
  linkText_ = LinkText;
  orderText_ = OrderText;
  return linked;
}

TNvxResult TNvxCursor::LinkFilter(uint16_t Master, int32_t MasterRecordNo, std::string_view Order,
                                  std::string_view Link) {
  // The link text is put into the session's link model for the length of this call, and the parent
  // the model then reports for this cursor's slot decides the view. With a parent the linked
  // records are collected into the marked list; without one, which is possible just for an empty
  // Link, the whole table is shown in the wanted order.
  TNvxServices& services = session_.Services();
  TNvxCursor* master = CursorOf(Master);
  if (master == nullptr) { // a master handle that names no cursor
    return services.Fail(NvxErr::FeatureNotSupported, "#" + std::to_string(Master));
  }
  // Slots and the link model belong to one session, so a master from another session cannot be
  // expressed in this model.
  if (&master->Session() != &session_)
    return services.Fail(NvxErr::CannotLinkAcrossDatabases, Relation().Name() + "<->" + master->Relation().Name());
  TLinkSide side1{Relation().Name(), {}};
  TLinkSide side2{master->Relation().Name(), {}};
  if (!Link.empty()) {
    // The left side describes this cursor's table and the right side the master's:
    // "Order[Customer]=Customer[No]" gives side1 Order/Customer and side2 Customer/No.
    const size_t equal = Link.find('=');
    if (equal == std::string_view::npos || !ParseSide(Link.substr(0, equal), side1) ||
        !ParseSide(Link.substr(equal + 1), side2)) {
      return services.Fail(NvxErr::SyntaxError, Link);
    }
  }
  // Declared before the TLinkScope, so it is destroyed after it: the user links that name the
  // alias are dropped before the alias relation is closed.
  TAliasScope alias(session_);
  TNvxRltnIdx masterSlot = master->Slot();
  // Both cursors stand on the same slot, and a link needs two different ones. The alias gives the
  // master's side its own slot and name, which replaces the table name parsed from the text.
  if (masterSlot == slot_) {
    if (const TNvxResult opened = alias.Open(Relation()); opened.Failed()) return opened;
    masterSlot = alias.Slot();
    side2.Table = alias.Name();
  }
  TNvxAdlModel& model = session_.LinkModel();
  const TLinkScope links(model);
  if (!Link.empty()) {
    TNvxResult added = TNvxResult::Success();
    // Empty brackets mark a link through a relation column. "A[Rel]=B[]" takes the column from
    // this cursor's table, "A[]=B[Rel]" from the master's; without "[]" the two column lists are
    // linked directly.
    if (Link.find("[]") == std::string_view::npos) {
      added = ModelResult(model.AddUserLink(NvxLinkText(side1.Table, side1.Columns, side2.Table, side2.Columns)));
    } else if (!side1.Columns.empty() && side2.Columns.empty()) {
      added = AddRelationColumnLinks(slot_, side1.Columns);
    } else if (side1.Columns.empty()) {
      added = AddRelationColumnLinks(masterSlot, side2.Columns);
    }
    if (added.Failed()) return added;
  }
  // This follows the adding of the links and precedes the LinkParent calls, which read the model
  // with the master as its primary table.
  if (const TNvxResult primary = ModelResult(model.SetPrimarySlot(masterSlot)); primary.Failed()) return primary;
  // A link the model could not use (no index on the detail's side) would show
  // every record as the master's children.
  if (!Link.empty() && model.LinkParent(slot_) == 0) {
    std::string columns = side1.Columns;
    std::erase(columns, '$');
    return services.Fail(NvxErr::IndexNotPresent, side1.Table + "[" + columns + "]");
  }
  // While the filter is on, the accessor's list holds the filter's result. Switching it off puts
  // the accessor's own list back, so that CollectLinkedRecords fills that one. The earlier error
  // returns leave the filter untouched.
  const bool filterWasOn = marksFilter_;
  if (filterWasOn) (void)SetMarksFilter(false);

  TNvxShortIndexFieldList orderKey{};
  TNvxResult result = TNvxResult::Success();
  // The order is compiled before any record is collected, so an order text that does not compile
  // leaves the accessor's list as it was.
  if (!Order.empty()) {
    TNvxCoder* coder = session_.Coder();
    result = coder == nullptr ? TNvxResult::Error(NvxErr::SyntaxError)
                              : ModelResult(coder->CompileShortIndexKey(Order, slot_, orderKey));
  }
  if (result.Ok() && model.LinkParent(slot_) != 0) {
    // The master is kept for inserts only when it is the direct parent. Through a relation column
    // the parent is the relation's own table, and the value becomes 0.
    InsertMaster = model.LinkParent(slot_) == masterSlot ? static_cast<uint8_t>(Master) : 0;
    result = CollectLinkedRecords(*master, masterSlot, MasterRecordNo, Order);
  } else if (result.Ok()) {
    // An order that no index of the table covers leaves index at -1 and falls back to the physical
    // path.
    int16_t index = -1;
    if (!Order.empty()) index = Relation().FindIndexForDesc(orderKey, false, false);
    if (index >= 0)
      (void)accessor_->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index));
    else
      (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
    if (accessor_->First().Failed()) accessor_->Reset();
  }
  // The filter's result belonged to the former view, so it is marked anew over the current path
  // before the filter is switched on again. This happens after a failed link too, which keeps the
  // filter's state as the caller left it.
  if (filterWasOn) {
    marks_->Clear();
    const uint16_t flags = filterCode_.empty() ? uint16_t(kMarkAdd) : filterFlags_;
    (void)MarkByCondition(filterCode_, {}, *marks_, accessor_->PathKind() == kNvxMarkedPath, flags);
    (void)SetMarksFilter(true);
  }
  return result;
}

TNvxResult TNvxCursor::CollectLinkedRecords(TNvxCursor& Master, TNvxRltnIdx MasterSlot, int32_t MasterRecordNo,
                                            std::string_view Order) {
  // The accessor's own marked list is the result. It is emptied first, so each early return below
  // leaves no records of the former master in it.
  TNvxBookmarkList& list = accessor_->Marks();
  list.Clear();
  TNvxRelation& own = Relation();
  TNvxRelation* masterRelation = session_.RelationBySlot(MasterSlot);
  const TNvxRelationLock ownLock(own, TNvxRelationLock::TKind::Read);
  if (!ownLock.Held() || masterRelation == nullptr) {
    accessor_->Reset();
    return ownLock.Held() ? TNvxResult::Error(NvxErr::TableNotFound) : ownLock.Result();
  }
  const TNvxRelationLock masterLock(*masterRelation, TNvxRelationLock::TKind::Read);
  if (!masterLock.Held()) {
    accessor_->Reset();
    return masterLock.Result();
  }
  TNvxAdlModel& model = session_.LinkModel();
  TNvxRltnSet slots{};
  // Climbs from this table to the one without a parent, so tables in between are part of the plan.
  // With own slot 7, a relation's table in 9 and the master in 4, the set is 7, 9 and 4.
  for (TNvxRltnIdx slot = slot_; slot != 0; slot = model.LinkParent(slot)) RltnSetInclude(slots, slot);
  {
    TNvxDbContext& context = session_.DefaultContext();
    // Paired with the PopState below. The code between them has no return, so the context's state
    // is put back before a failure is reported.
    context.PushState(session_.Services().Stack());
    std::unique_ptr<INvxQueryExecutionPlan> plan = NvxCreateLinkFilterPlan(session_);
    plan->Build(model, context, slots);
    if (TNvxAccessor* masterAccessor = plan->AccessorOf(MasterSlot); masterAccessor != nullptr)
      masterAccessor->CopyFrom(Master.Accessor(), 0);
    plan->SetSlotIndex(MasterSlot, MasterRecordNo);
    TNvxAccessor* rows = plan->AccessorOf(slot_);
    // A plan over more than two tables may visit a record more than once.
    TNvxBitArray seen(own.GetRecordCount() + 1, false);
    // A master without a current record has no children: the walk is skipped and the list stays
    // empty.
    if (MasterRecordNo > 0 && rows != nullptr) {
      for (bool row = plan->First(); row && !session_.UserAborted(); row = plan->Next()) {
        const int32_t record = rows->RecordNo();
        // Record numbers start at 1 and serve directly as bit numbers, hence the array's size of
        // count plus one: with 5 records, record 5 uses bit 5.
        if (record < 1 || record > own.GetRecordCount() || seen.Contains(record)) continue;
        seen.Include(record);
        list.Add(record);
      }
    }
    // The result must be taken before the plan is destroyed, and the plan is destroyed before the
    // context it was built on gets its former state back.
    const TNvxResult walked = plan->LastResult();
    plan.reset();
    context.PopState(session_.Services().Stack());
    // A plan stopped by an error has not visited every row: the list is no answer.
    if (walked.Failed()) {
      list.Clear();
      accessor_->Reset();
      return walked;
    }
  }
  TNvxResult result = TNvxResult::Success();
  // A failed sort does not undo the link: the collected records are still shown, and the error
  // goes back to the caller.
  if (!Order.empty()) result = own.SortBookmarks(Order, list);
  (void)accessor_->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot);
  if (accessor_->First().Failed()) accessor_->Reset();
  return result;
}

// ---------------------------------------------------------------------------
// Relation columns

TNvxResult TNvxCursor::AddRelationColumnLinks(TNvxRltnIdx LinkSlot, std::string_view ColumnText) {
  TNvxServices& services = session_.Services();
  std::string_view name = ColumnText;
  if (!name.empty() && name.front() == '$') name.remove_prefix(1);
  TNvxRelation* relation = session_.RelationBySlot(LinkSlot);
  // A missing relation and an unknown name both fail the test for a column number below 1, since a
  // user column is counted from 1.
  const int16_t column = relation != nullptr ? relation->ColumnIndexOfName(name) : int16_t{-1};
  if (relation == nullptr || column < 1 || relation->GetColumnType(column) != ctRelation)
    return services.Fail(NvxErr::CannotOpenRelationTable, ColumnText);
  // The cast relies on the ctRelation test just above; the definition then names the table that
  // holds the relation's pairs and the partner table.
  const auto& def = static_cast<const TNvxAdlColumnDef&>(*relation->GetColumnDef(column));
  TNvxRelation* table = session_.RelationBySlot(static_cast<TNvxRltnIdx>(def.TargetSlot));
  TNvxRelation* partner = def.PartnerSlot > 0 ? session_.RelationBySlot(static_cast<TNvxRltnIdx>(def.PartnerSlot)) : nullptr;
  // Both ends are joined by their record id columns, so each of the two tables must have one.
  if (table == nullptr || partner == nullptr || !relation->HasRecordIdColumn() || !partner->HasRecordIdColumn())
    return services.Fail(NvxErr::TableNotFound, def.TargetName);
  const auto columnName = [](TNvxRelation& Relation, int16_t Column) {
    std::string text;
    Relation.GetColumnName(Column, text);
    return text;
  };
  // The relation's table holds pairs, with this side's record id in column 1 and the partner's in
  // column 2. One link joins the record id to column 1, the other joins column 2 to the partner's
  // record id.
  TNvxAdlModel& model = session_.LinkModel();
  const TNvxResult first = ModelResult(model.AddUserLink(NvxLinkText(
      relation->Name(), columnName(*relation, relation->RecordIdColumn()), table->Name(), columnName(*table, 1))));
  if (first.Failed()) return first;
  return ModelResult(model.AddUserLink(
      NvxLinkText(table->Name(), columnName(*table, 2), partner->Name(), columnName(*partner, partner->RecordIdColumn()))));
}

// ---------------------------------------------------------------------------
// BeginLinkedInsert

TNvxCursorResult TNvxCursor::BeginLinkedInsert(uint16_t MasterHandle) {
  TNvxCursor* master = CursorOf(MasterHandle);
  // The master is checked before the insert begins, so a wrong handle leaves the accessor's
  // current record alone.
  if (master == nullptr || &master->Session() != &session_) return TNvxCursorResult::NotInThisContext;
  if (accessor_->BeginInsert().Raw() != 0) return TNvxCursorResult::CannotWrite;
  TNvxAdlModel& model = session_.LinkModel();
  {
    const TLinkScope links(model);
    // LinkFilter dropped its user links when it ended, so the link is added again here. Its result
    // is not needed: the index and parent tests below decide whether there is a key to copy.
    if (!linkText_.empty()) (void)model.AddUserLink(NvxAnsiToWide(linkText_));
    (void)model.SetPrimarySlot(master->Slot());
    const int16_t index = model.LinkIndexOf(slot_);
    if (index >= 0 && Relation().EnsureIndexOpen(static_cast<uint8_t>(index)) &&
        model.LinkParent(slot_) == master->Slot()) {
      TNvxShortIndexFieldList own{};
      TNvxShortIndexFieldList parent{};
      model.GetOwnKey(slot_, own);
      model.GetParentKey(slot_, parent);
      // Own and parent key are walked in step, so part 0 of the master's key goes to the column in
      // part 0 of the own key, and so on.
      for (size_t part = 0; part < kNvxShortIndexFieldCount; ++part) {
        const size_t at = part * kNvxIndexFieldRecSize;
        // Each part starts with a 16-bit column number, low byte first: the bytes 03 80 (hex) give
        // 8003 hex.
        const auto word = [at](const TNvxShortIndexFieldList& Key) { return static_cast<uint16_t>(Key[at] | Key[at + 1] << 8); };
        // A part of column 0 ends the key; 65535 is an expression, which has no column to copy.
        if (word(own) == 0 || word(parent) == 0 || word(own) == 0xFFFF || word(parent) == 0xFFFF) break;
        // The top bit is not part of the column number, so 8003 hex means column 3.
        const auto ownColumn = static_cast<int16_t>(word(own) & 0x7FFF);
        const auto parentColumn = static_cast<int16_t>(word(parent) & 0x7FFF);
        std::vector<uint8_t> value;
        bool present = false;
        // A column that cannot be read ends the copying; the parts before it stay in the new
        // record.
        if (master->Accessor().GetRawColumn(parentColumn, value, present).Failed()) break;
        (void)accessor_->SetRawColumn(ownColumn, value.data(), !present);
      }
    }
  }
  (void)NvxComputeRecordColumns(session_, slot_, accessor_->RecordBuffer(), kNvxCalcOnPost | kNvxCalcOnWrite);
  // The computed columns were worked out after the copying, so they can use the master's key
  // values. Ok says that the insert has begun, not that a key was copied.
  return TNvxCursorResult::Ok;
}
