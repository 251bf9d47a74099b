// The session's tables through the engine interface: the table list,
// lookups, opening, renaming, deleting and closing tables.

#include <string>
#include <vector>

#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"

namespace {

// A name as the table list writes it: one holding a blank, a comma or a
// double quote is quoted with its double quotes doubled and its commas as ";".
std::string ListedName(const std::string& Name) {
  if (Name.find_first_of(" ,\"") == std::string::npos) return Name;
  std::string quoted = "\"";
  for (const char ch : Name) {
    if (ch == '"') quoted += "\"\"";
    else if (ch == ',') quoted += ';';
    else quoted += ch;
  }
  return quoted + '"';
}

} // namespace

int32_t NvxGetTableList(int16_t Session, char* Buffer, int32_t Maximum) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int32_t {
    std::vector<std::string> names;
    session.ListTables(names);
    std::string list;
    for (const std::string& name : names) {
      if (!list.empty()) list += ';';
      list += ListedName(name);
    }
    if (Maximum > 0) NvxCopyToBuffer(list, Buffer, Maximum);
    return static_cast<int32_t>(list.size());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetTableList(Buffer, Maximum); }));
}

int16_t NvxTableExists(int16_t Session, const char* Name) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    return session.TableFileExists(NvxArgText(Name)) ? 1 : 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableExists(Name); }));
}

int16_t NvxFindTable(int16_t Session, const char16_t* Name) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    if (!session.IsOpen()) return 0;
    const TNvxRltnIdx slot = session.SlotByName(NvxWideToAnsi(NvxArgText(Name)));
    if (slot == 0) return int16_t{0};
    // The handle's holder owns a table that was released in the transaction.
    (void)session.TakeOverReleased(slot);
    return NvxTableHandle(Session, slot);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.FindTable(Name); }));
}

int16_t NvxOpenTable(int16_t Session, const char16_t* Name, const char16_t* Password, int16_t OpenMode,
                     uint8_t ServerFlag, uint8_t OpenLinked) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    const std::string name = NvxWideToAnsi(NvxArgText(Name));
    // Opening a database opens the tables its catalogue lists: a table the
    // session has open already is handed back as it is.
    // A table released in the transaction and waiting for its end is the
    // handle's holder's now: it stays open until that holder closes it.
    if (const TNvxRltnIdx open = session.SlotByName(name); open > 0) {
      (void)session.TakeOverReleased(open);
      return NvxTableHandle(Session, open);
    }
    const uint16_t flags = static_cast<uint16_t>(OpenMode);
    const TNvxResult opened = session.OpenTable(name, NvxArgText(Password), false, false, OpenLinked != 0, flags);
    if (opened.Ok()) {
      const TNvxRltnIdx slot = static_cast<TNvxRltnIdx>(opened.Value());
      (void)session.RegisterTable(*session.RelationBySlot(slot));
      return NvxTableHandle(Session, slot);
    }
    switch (opened.ErrorNumber()) {
    case NvxErr::TooManyOpenTables: return NvxApiRaw(TNvxApiCode::OutOfMemory);
    case NvxErr::InvalidCredentials: return NvxApiRaw(TNvxApiCode::WrongPassword);
    default: return NvxApiRaw(TNvxApiCode::CannotOpenTable);
    }
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.OpenTable(Name, Password, OpenMode, ServerFlag, OpenLinked);
  }));
}

int16_t NvxRenameTable(int16_t Session, const char16_t* OldName, const char16_t* NewName, const char16_t* Password) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    const TNvxResult renamed = session.RenameTable(NvxWideToAnsi(NvxArgText(OldName)),
                                                   NvxWideToAnsi(NvxArgText(NewName)), NvxArgText(Password));
    return renamed.Ok() ? renamed.Raw() : NvxApiRaw(TNvxApiCode::EngineFailure);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.RenameTable(OldName, NewName, Password); }));
}

int16_t NvxDeleteTable(int16_t Session, const char16_t* Name, const char16_t* Password) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    constexpr uint8_t kAllRelationTables = 1;
    const TNvxResult deleted =
        session.DeleteTable(NvxWideToAnsi(NvxArgText(Name)), NvxArgText(Password), kAllRelationTables);
    if (deleted.Ok()) return 0;
    return deleted.ErrorNumber() == NvxErr::InvalidCredentials ? NvxApiRaw(TNvxApiCode::WrongPassword)
                                                               : NvxApiRaw(TNvxApiCode::CannotDeleteTable);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.DeleteTable(Name, Password); }));
}

int16_t NvxCloseUnusedTables(int16_t Session) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    session.CloseRelations(false, false);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CloseUnusedTables(); }));
}
