#pragma once
// New random globally unique identifiers (version 4).

#include "platform/Guid.h"

namespace platform {

// A GUID from the system's random source, version 4 and its variant bits set.
Guid NewRandomGuid();

} // namespace platform
