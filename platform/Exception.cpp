/*
 * Builds the messages of the list and I/O exceptions from their numbers: EListError(5) reads "List
 * index out of bounds (5)".
 */
#include "platform/Exception.h"

#include <utility>

#include "platform/Format.h"

namespace platform {

EListError::EListError(int64_t index)
    : Exception(StrFormat("List index out of bounds (%lld)", static_cast<long long>(index))) {}

EInOutError::EInOutError(uint32_t errorCode)
    : Exception(StrFormat("I/O error %u", errorCode)), errorCode_(errorCode) {}

EInOutError::EInOutError(uint32_t errorCode, std::string message)
    : Exception(std::move(message)), errorCode_(errorCode) {}

} // namespace platform
