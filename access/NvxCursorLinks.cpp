// The cursor's links to a master cursor. They follow the session's table-link
// model, which this build does not hold yet: every link operation is refused
// with engine error 187 ("not supported") recorded.

#include "access/NvxCursor.h"
#include "access/NvxLocSess.h"

namespace {

constexpr int16_t kNotSupported = 187;

TNvxResult Refuse(TNvxLocalSession& Session, std::string_view What) {
  Session.Services().SetError(kNotSupported, What);
  return TNvxResult::Error(kNotSupported);
}

} // namespace

TNvxCursorResult TNvxCursor::BeginLinkedInsert(uint16_t) {
  (void)Refuse(session_, "BeginLinkedInsert");
  return TNvxCursorResult::NotInThisContext;
}

TNvxResult TNvxCursor::SetLink(uint16_t, int32_t, std::string_view, std::string_view) {
  return Refuse(session_, "SetLink");
}

TNvxResult TNvxCursor::LinkFilter(uint16_t, int32_t, std::string_view, std::string_view) {
  return Refuse(session_, "LinkFilter");
}

TNvxResult TNvxCursor::AddRelationColumnLinks(TNvxRltnIdx, std::string_view) {
  return Refuse(session_, "AddRelationColumnLinks");
}
