/*
 * Creates and deletes remote sessions in the shared session list; a session is listed before it
 * logs in, because Init needs its handle, and removed again if that fails.
 */
#include "api/remote/NvxRemoteOpen.h"

#include <memory>
#include <string>

#include "api/frame/NvxEngCodes.h"
#include "api/remote/NvxRemoteSession.h"

int16_t NvxCreateRemoteSession(std::string_view Location) {
  auto made = std::make_unique<TNvxRemoteSession>(std::string(Location));
  // Taken before made is moved away, as Init is called through it.
  TNvxRemoteSession& session = *made;
  const int16_t handle = NvxSessionList().Add(std::move(made));
  if (handle < 1) return NvxApiRaw(TNvxApiCode::CannotCreateSession);
  if (const int16_t loggedIn = session.Init(handle); loggedIn < 0) {
    NvxSessionList().Remove(handle);
    return loggedIn;
  }
  return handle;
}

int16_t NvxDeleteRemoteSession(int16_t Session) {
  TNvxRemoteSession* session = NvxRemoteSessionOf(Session);
  if (session == nullptr) return NvxApiRaw(TNvxApiCode::BadSessionHandle);
  // The server's answer is ignored, so a failure here doesn't keep the session.
  if (session->Connected()) (void)session->DeleteSession();
  NvxSessionList().Remove(Session);
  return 0;
}
