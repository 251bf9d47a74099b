// The check-only link call of the engine interface: a link line is judged as
// NvxAddTableLink judges it, and the session's link model stays as it was.

#include "access/session/NvxLocSessLinkModel.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/session/NvxEngSession.h"

int16_t NvxCheckTableLink(int16_t Session, const char16_t* Link) {
  return NvxWithSession(Session, TNvxNeedsDatabase::Yes, [&](TNvxLocalSession& session) -> int16_t {
    const int16_t checked = session.LinkModel().AddLink(NvxArgText(Link), true);
    return checked < 0 ? checked : int16_t{0};
  });
}
