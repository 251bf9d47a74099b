/*
 * Builds the message text, with the component's name in front where there is one, and raises it as
 * EDatabaseError from a single throw.
 */
#include "platform/dataset/DatabaseError.h"

#include "platform/Format.h"

namespace platform::dataset {

std::string ComponentMessage(std::string_view Message, const platform::Component* Component) {
  if (Component == nullptr || Component->Name().empty()) return std::string(Message);
  std::string text = Component->Name();
  text += ": ";
  text += Message;
  return text;
}

void DatabaseError(std::string_view Message, const platform::Component* Component) {
  throw EDatabaseError(ComponentMessage(Message, Component));
}

void DatabaseErrorFmt(const char* Format, std::string_view Arg, const platform::Component* Component) {
  // Arg need not end in a zero byte, so it is copied into a string first.
  DatabaseError(platform::StrFormat(Format, std::string(Arg).c_str()), Component);
}

} // namespace platform::dataset
