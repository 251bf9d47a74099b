// A table's place in the session's link model and its relation tables
// through the engine interface.

#include <algorithm>
#include <optional>
#include <string>

#include "access/session/NvxLocSessLinkModel.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace {

// The first relation column of Owner whose relation table is in Slot.
std::optional<std::string> RelationColumnTo(const TNvxRelation& Owner, TNvxRltnIdx Slot) {
  // Columns are numbered from 1, so the last one equals ColumnCount. The walk stops at the first
  // match, even if a later column leads to the same slot.
  for (int16_t column = 1; column <= Owner.ColumnCount(); ++column) {
    const auto* def = dynamic_cast<const TNvxAdlColumnDef*>(Owner.GetColumnDef(column));
    // The null test has to stay first: the cast gives null for a column whose definition is of
    // another class, and the other two tests read from it.
    if (def == nullptr || def->ColumnType != ctRelation || def->TargetSlot != Slot) continue;
    return def->Name;
  }
  return std::nullopt;
}

// Whether Text fits a buffer of Maximum characters (and a NUL).
bool Fits(const std::string& Text, const char* Buffer, int32_t Maximum) {
  // An empty text fits even a null buffer, so a caller may pass null for a side that has no key
  // text.
  if (Text.empty()) return true;
  // The length is compared without the NUL, for which the buffer needs one more byte: with a limit
  // of 10, a text of 10 characters fits and one of 11 does not.
  return Buffer != nullptr && static_cast<int32_t>(Text.size()) <= NvxClampMaximum(Maximum);
}

// The parent of Slot with the key texts of both sides; the handle, 0 without
// a parent, or -103.
int16_t LinkOf(TNvxLocalSession& Session, TNvxRltnIdx Slot, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
               int32_t OwnMaximum) {
  const TNvxAdlModel& model = Session.LinkModel();
  TNvxRltnIdx parent = model.LinkParent(Slot);
  // Without a parent the local call returns at once and leaves both key buffers untouched.
  if (parent == 0) return 0;
  std::string parentText;
  std::string ownText;
  (void)model.GetParentKeyText(Slot, parent, parentText);
  (void)model.GetOwnKeyText(Slot, parent, ownText);
  const TNvxRelation* parentRelation = Session.RelationBySlot(parent);
  // A parent that is a relation table is stepped over, so the caller gets the table on the far
  // side. If slot 3 hangs below relation table 5, and 5 below 2, the handle returned is that of
  // slot 2. The own keys remain those towards slot 5. A relation table with no parent of its own
  // is returned itself.
  if (parentRelation != nullptr && parentRelation->IsRelationTable) {
    // The other side of the n:m relation, named by its relation column.
    const TNvxRltnIdx owner = model.LinkParent(parent);
    const TNvxRelation* ownerRelation = owner != 0 ? Session.RelationBySlot(owner) : nullptr;
    if (ownerRelation != nullptr) {
      // The key text towards the relation table is replaced by the name of the owner's relation
      // column, or by an empty text when no column leads there.
      parentText = RelationColumnTo(*ownerRelation, parent).value_or(std::string());
      parent = owner;
    }
  }
  // Both texts are tested before either is copied, so BufferTooSmall never leaves one buffer
  // filled and the other not.
  if (!Fits(parentText, ParentKeys, ParentMaximum) || !Fits(ownText, OwnKeys, OwnMaximum))
    return NvxApiRaw(TNvxApiCode::BufferTooSmall);
  NvxCopyToBuffer(parentText, ParentKeys, ParentMaximum);
  NvxCopyToBuffer(ownText, OwnKeys, OwnMaximum);
  return NvxTableHandle(Session.Handle(), parent);
}

// Makes a slot the link model's primary one for its lifetime.
class TPrimaryForCall {
public:
  // The old primary slot is saved in the initializer list, before the body sets the new one.
  TPrimaryForCall(TNvxAdlModel& Model, TNvxRltnIdx Slot) : model_(Model), saved_(Model.PrimarySlot()) {
    (void)model_.SetPrimarySlot(Slot);
  }
  // Restoring in the destructor covers each way out of the calling function, early returns and
  // exceptions alike.
  ~TPrimaryForCall() { (void)model_.SetPrimarySlot(saved_); }
  // A copy would restore the saved slot a second time, possibly while the original is still meant
  // to hold its own.
  TPrimaryForCall(const TPrimaryForCall&) = delete;
  TPrimaryForCall& operator=(const TPrimaryForCall&) = delete;

private:
  // Held by reference, so the model has to outlive this object.
  TNvxAdlModel& model_;
  TNvxRltnIdx saved_;
};

} // namespace

int16_t NvxTableGetLink(int16_t Table, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum, int32_t OwnMaximum) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    return LinkOf(session, slot, ParentKeys, OwnKeys, ParentMaximum, OwnMaximum);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.TableGetLink(Table, ParentKeys, OwnKeys, ParentMaximum, OwnMaximum);
  }));
}

int16_t NvxTableGetLinkTo(int16_t Table, int16_t Parent, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
                          int32_t OwnMaximum) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    // A slot number means something only within its own session, so Parent must be a local table
    // of the same session as Table. Otherwise its slot would pick an unrelated table from this
    // link model.
    if (NvxTableKind(Parent) != kNvxLocalObject || NvxTableSessionOf(Parent) != NvxTableSessionOf(Table))
      return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // The object needs a name: an unnamed temporary would restore the old primary slot at the end
    // of this line, before LinkOf asks for the parent.
    const TPrimaryForCall primary(session.LinkModel(), NvxTableSlotOf(Parent));
    const int16_t found = LinkOf(session, slot, ParentKeys, OwnKeys, ParentMaximum, OwnMaximum);
    // No parent (0) and errors (negative) are passed on unchanged, which leaves the positive
    // results to the next line.
    if (found <= 0) return found;
    // 2 means that the link leads to Parent itself, 1 that it leads to another table. As LinkOf
    // steps over relation tables, a partner in an n:m relation also answers 2.
    return found == Parent ? int16_t{2} : int16_t{1};
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.TableGetLinkTo(Table, Parent, ParentKeys, OwnKeys, ParentMaximum, OwnMaximum);
  }));
}

int16_t NvxTableGetRelationTableName(int16_t Table, const char* Column, char* Buffer, int32_t Maximum) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    NvxCopyToBuffer(session.RelationBySlot(slot)->GetRelationTableName(NvxArgText(Column)), Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.TableGetRelationTableName(Table, Column, Buffer, Maximum);
  }));
}

int16_t NvxTableGetRelationTables(int16_t Table, char* Buffer, int16_t ByteCount) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    TNvxRelation& relation = *session.RelationBySlot(slot);
    std::string list;
    for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
      if (relation.GetColumnType(column) != ctRelation) continue;
      std::string name;
      relation.GetColumnName(column, name);
      const std::string file = relation.GetRelationTableName(name);
      // Cuts the extension at the last dot: "a.b.ext" gives "a.b". Without a dot, rfind answers
      // npos and the whole name is kept.
      list += file.substr(0, file.rfind('.'));
      list += '\0';
    }
    // A second NUL closes the list: the names "AB" and "C" take 6 bytes, with one NUL after each
    // and one at the end. Without relation columns, the list is this single NUL.
    list += '\0';
    if (Buffer == nullptr || ByteCount <= 0) return 0;
    // ByteCount is the full size of the buffer, NULs included.
    const size_t count = std::min(list.size(), static_cast<size_t>(ByteCount));
    std::copy_n(list.begin(), count, Buffer);
    // When the list is cut, its last copied byte gives way to a NUL: of "AB" and "C", a buffer of
    // 4 bytes keeps only "AB". An uncut list already ends in a NUL and does not change.
    Buffer[count - 1] = '\0';
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetRelationTables(Table, Buffer, ByteCount); }));
}

int16_t NvxTableGetLinkColumns(int16_t Table, int16_t Other, char* Buffer, int32_t Maximum) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    std::string column;
    // A handle of another kind or session is no error: the column stays empty and the call still
    // answers 0, as it does when no column leads to Other.
    if (NvxTableKind(Other) == kNvxLocalObject && NvxTableSessionOf(Other) == NvxTableSessionOf(Table))
      column = RelationColumnTo(*session.RelationBySlot(slot), NvxTableSlotOf(Other)).value_or(std::string());
    NvxCopyToBuffer(column, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetLinkColumns(Table, Other, Buffer, Maximum); }));
}
