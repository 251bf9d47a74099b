/*
 * Carries out the session and database calls of the engine interface. A call hands its session
 * handle to NvxWithSession, which runs the first lambda on a local session or, where one is given,
 * the remote handler on a server session. A session is created first, then a database is created
 * or opened in it. The open options are stored in the session and the other settings in its
 * services, where later work finds them. Engine results are narrowed to the interface's negative
 * codes, and the details stay readable through NvxGetLastError.
 */
#include "api/session/NvxEngSession.h"

#include <algorithm>
#include <memory>
#include <string>

#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/frame/NvxEngStatements.h"
#include "api/remote/NvxRemoteOpen.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSessionSettings.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxSession.h"

namespace {

constexpr uint32_t kConnectionNumberLimit = 2147483647; // numbers 0 to 2147483646

// Frees what the interface holds of a session before it closes: its
// statements, then its cursors.
void FreeInterfaceObjects(TNvxLocalSession& Session) {
  // Statements go first by handle, then cursors by session object; both need the session still
  // alive, so callers run this before they close or remove anything.
  NvxStatementTable().FreeSession(Session.Handle());
  NvxCursorTable().FreeSession(Session);
}

} // namespace

int16_t NvxCreateSession(const char* Location) {
  return NvxEngGuard(TNvxHandleType::Session, 0, [&]() -> int16_t {
    const std::string_view location = NvxArgText(Location);
    // An "@" anywhere in the location chooses a remote session, before a local one is built.
    if (location.find('@') != std::string_view::npos) return NvxCreateRemoteSession(location);
    auto made = std::make_unique<TNvxLocalSession>();
    // The reference is taken before the move, which leaves made empty; from Add on the session
    // list owns the object.
    TNvxLocalSession& session = *made;
    const int16_t handle = NvxSessionList().Add(std::move(made));
    // Valid handles start at 1, so anything lower means the list did not take the session, and the
    // reference must not be used.
    if (handle < 1) return NvxApiRaw(TNvxApiCode::CannotCreateSession);
    // Init needs the handle, so it can run only after Add. When it fails, the entry is removed
    // again, or the failed session would keep its place in the list.
    if (const int16_t initialized = session.Init(handle); initialized < 0) {
      NvxSessionList().Remove(handle);
      return initialized;
    }
    session.SetLocation(location);
    session.Services().LockingTimeout = NVX_DEFAULT_LOCK_TIMEOUT_MS;
    return handle;
  });
}

int16_t NvxDeleteSession(int16_t Session) {
  return NvxWithSession(
      Session, TNvxNeedsDatabase::No,
      [&](TNvxLocalSession& session) -> int16_t {
        FreeInterfaceObjects(session);
        // Removal comes last, since the session reference is not to be used after it.
        NvxSessionList().Remove(Session);
        return 0;
      },
      [](int16_t Remote) { return NvxDeleteRemoteSession(Remote); });
}

int16_t NvxCreateDatabase(int16_t Session, int16_t Kind, const char* Location, uint8_t WithCatalogue,
                          uint8_t Encryption, const char16_t* Password) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // The range check on Encryption comes before the cast below, so no value above temRijndael
    // becomes an enum value.
    if (session.IsOpen() || Encryption > temRijndael) return NvxApiRaw(TNvxApiCode::CannotCreateDatabase);
    // Kind 1 alone selects a single file; 0, 7 or -1 all give a directory. The remote path passes
    // Kind on unchanged.
    const uint8_t kind = Kind == kNvxSingleFileDatabase ? TNvxLocalSession::kSingleFileDatabase
                                                        : TNvxLocalSession::kDirectoryDatabase;
    const TNvxResult created = session.CreateDatabase(kind, NvxArgText(Location), NvxArgText(Password),
                                                      static_cast<TNvxEncryptionMethod>(Encryption), WithCatalogue != 0);
    return created.Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::CannotCreateDatabase);
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CreateDatabase(Kind, Location, WithCatalogue, Encryption, Password);
  }));
}

int16_t NvxOpenDatabase(int16_t Session, const char* Location, const char16_t* ServerPassword,
                        const char16_t* TableKey, int32_t CacheKb, int16_t Flags) {
  // ServerPassword is used on this remote path only, and CacheKb on the local one only.
  const auto remote = [&](TNvxRemoteSession& server) {
    return server.OpenDatabase(Location, ServerPassword, TableKey, Flags);
  };
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // Refused before any field is touched, so a database that is already open keeps its location,
    // key and options.
    if (session.IsOpen()) return NvxApiRaw(TNvxApiCode::CannotCreateSession);
    session.SetLocation(NvxArgText(Location));
    session.SetDefaultKey(NvxArgText(TableKey));
    // All four options are assigned on each open, so none is left over from an earlier one. Flags
    // 5, for example, is 1 + 4: ReadOnly and SecureFlush become true, the other two false.
    session.ReadOnly = (Flags & kNvxOpenReadOnly) != 0;
    session.Exclusive = (Flags & kNvxOpenExclusiveUse) != 0;
    session.SecureFlush = (Flags & kNvxOpenWriteThroughFlush) != 0;
    session.UnlockedReadOnly = (Flags & kNvxOpenLockFreeReading) != 0;
    session.CacheBudget = CacheKb > 0 ? CacheKb : 0;
    // OpenDatabase takes no arguments and works from the session's fields, so they must be set
    // before this call.
    const TNvxResult opened = session.OpenDatabase();
    if (opened.Ok()) return 0;
    const int16_t error = opened.ErrorNumber();
    // Refused credentials are reported like a missing database, as -58; a caller that must tell
    // them apart reads the engine error with NvxGetLastError.
    return error == NvxErr::FileNotFoundOrAccessDenied || error == NvxErr::InvalidCredentials
               ? NvxApiRaw(TNvxApiCode::DatabaseNotFound)
               : NvxApiRaw(TNvxApiCode::CannotCreateSession);
  }, NvxOnServer(remote));
}

int16_t NvxCloseDatabase(int16_t Session) {
  const auto remote = [](TNvxRemoteSession& server) { return server.CloseDatabase(); };
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // Statements and cursors are freed while their database is still open. No open database is
    // required, so closing twice also answers 0.
    FreeInterfaceObjects(session);
    (void)session.CloseDatabase();
    return 0;
  }, NvxOnServer(remote));
}

int16_t NvxGetDatabaseType(int16_t Session) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    return session.IsSingleFileDatabase() ? 1 : 0;
  }, NvxOnServer([](TNvxRemoteSession& server) { return server.GetDatabaseType(); }));
}

int16_t NvxGetDatabaseInfo(int16_t Session, int16_t* HasCatalogue, int16_t* CatalogueKind) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // IsOpen is tested first, so the catalogue is asked for only when a database is open; a closed
    // session reports 0 and temNone.
    const bool catalogue = session.IsOpen() && session.HasSystemTables();
    if (HasCatalogue != nullptr) *HasCatalogue = catalogue ? 1 : 0;
    if (CatalogueKind != nullptr) *CatalogueKind = catalogue ? session.DefaultEncryption() : temNone;
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetDatabaseInfo(HasCatalogue, CatalogueKind); }));
}

int16_t NvxGetDefaultSessionSettings(int16_t Session, uint8_t* Settings) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    if (Settings == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TNvxSessionSettings defaults;
    // The limit keeps the number within int32_t. A drawn 0 is valid too: NvxSetSessionSettings
    // then draws an id itself.
    defaults.ConnectionNumber = static_cast<int32_t>(session.Services().RandomBelow(kConnectionNumberLimit));
    // The span takes its size on trust, so Settings must point to at least kSize writable bytes.
    defaults.WriteTo(std::span<uint8_t, TNvxSessionSettings::kSize>(Settings, TNvxSessionSettings::kSize));
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetDefaultSessionSettings(Settings); }));
}

int16_t NvxSetSessionSettings(int16_t Session, const uint8_t* Settings) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    if (Settings == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const TNvxSessionSettings settings = TNvxSessionSettings::ReadFrom(
        std::span<const uint8_t, TNvxSessionSettings::kSize>(Settings, TNvxSessionSettings::kSize));
    TNvxServices& services = session.Services();
    // Negative numbers count as 0: 25 is taken as it is, while 0 and -7 both draw a new id.
    if (settings.ConnectionNumber > 0) {
      services.SessionId = static_cast<uint32_t>(settings.ConnectionNumber);
    } else {
      services.DrawSessionId();
    }
    // An empty name keeps the present one, whereas empty host texts are stored and so clear the
    // old ones.
    if (!settings.ConnectionName.empty()) services.SetSessionName(settings.ConnectionName);
    services.SetHostText1(settings.HostText1);
    services.SetHostText2(settings.HostText2);
    try {
      services.SetPrivateDir(settings.PrivateDir);
    } catch (const platform::Exception&) {
      // A folder that cannot be made is ignored; the one before stays.
    }
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.SetSessionSettings(Settings); }));
}

int16_t NvxSetSessionOptions(int16_t Session, uint8_t CaseSensitiveNames, uint8_t SwapCaretParts,
                             int32_t LockTimeoutMs) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    TNvxServices& services = session.Services();
    services.ExactColumnNames = CaseSensitiveNames != 0 ? 1 : 0;
    services.SwapCaretText = SwapCaretParts != 0 ? 1 : 0;
    // A negative timeout is stored as 0, so -1 does not mean an endless wait.
    services.LockingTimeout = LockTimeoutMs > 0 ? LockTimeoutMs : 0;
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.SetSessionOptions(CaseSensitiveNames, SwapCaretParts, LockTimeoutMs);
  }));
}

int16_t NvxSetFileParameters(int16_t Session, int32_t IndexPageSize, int32_t BlobBlockSize) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    TNvxServices& services = session.Services();
    // Zero or less leaves a size as it is, so one can be changed alone: 0 and 1024 set only
    // BlobBlockSize.
    if (IndexPageSize > 0) services.IndexPageSize = IndexPageSize;
    if (BlobBlockSize > 0) services.BlobBlockSize = BlobBlockSize;
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.SetFileParameters(IndexPageSize, BlobBlockSize); }));
}

int16_t NvxSetLogLevel(int16_t Session, int32_t Level) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // Clamped at full width before the cast: 65537 becomes kMaxLogLevel, where narrowing first
    // would give 1.
    const int32_t level = std::clamp<int32_t>(Level, 0, TNvxServices::kMaxLogLevel);
    (void)session.Services().SetLogLevel(static_cast<int16_t>(level));
    return 0;
  });
}

int16_t NvxSetPasswordCallback(int16_t Session, TNvxPasswordCallback Callback) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    // The pointer is stored, not called, so the function must stay valid for as long as the
    // session may use it.
    session.Services().PasswordCallback = Callback;
    return 0;
  });
}

int16_t NvxGetLastError(int16_t Session, int16_t* Number, char* Buffer, int32_t Maximum) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    const TNvxServices& services = session.Services();
    // The services hold the code with the opposite sign, so a stored -7 is handed out as 7.
    if (Number != nullptr) *Number = static_cast<int16_t>(-services.ErrorCode());
    NvxCopyToBuffer(services.GetErrorText(), Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetLastError(Number, Buffer, Maximum); }));
}

int16_t NvxGetErrorSource(int16_t Session, char16_t* Buffer, int32_t Maximum) {
  return NvxWithSession(Session, TNvxNeedsDatabase::No, [&](TNvxLocalSession& session) -> int16_t {
    const TNvxServices& services = session.Services();
    NvxCopyToWideBuffer(NvxAnsiToWide(services.ErrorSource()), Buffer, Maximum);
    // Capped so that a large position cannot turn negative and look like an error: 40000 gives
    // 32767, not -25536.
    return static_cast<int16_t>(std::min<uint16_t>(services.ErrorPos(), INT16_MAX));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.GetErrorSource(Buffer, Maximum); }));
}
