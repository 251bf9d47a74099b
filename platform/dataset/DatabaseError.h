#pragma once
// The framework's exception and the helpers that raise it with a component's
// name in front ("Name: message"), as every data-set message reads.

#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Exception.h"

namespace platform::dataset {

class EDatabaseError : public platform::Exception {
public:
  using Exception::Exception;
};

// The message as raised for Component: its name, ": " and the message, or the
// message alone for a component without a name (or none).
std::string ComponentMessage(std::string_view Message, const platform::Component* Component);

[[noreturn]] void DatabaseError(std::string_view Message, const platform::Component* Component = nullptr);
// Format with one text argument for its %s.
[[noreturn]] void DatabaseErrorFmt(const char* Format, std::string_view Arg,
                                   const platform::Component* Component = nullptr);

} // namespace platform::dataset
