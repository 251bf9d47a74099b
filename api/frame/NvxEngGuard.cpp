#include "api/frame/NvxEngGuard.h"

#include <exception>
#include <new>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxServices.h"

namespace {

// The message of the exception being handled, in code page 1252.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const ENvxEngine& error) {
    return NvxWideToAnsi(error.Description());
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& error) {
    return NvxUtf8ToAnsi(error.what());
  } catch (...) {
    return "unknown exception";
  }
}

} // namespace

void NvxEngRecordException(TNvxHandleType Type, int16_t Handle) noexcept {
  try {
    TNvxServices* services = NvxEngServices(NvxHandleSession(Type, Handle));
    if (services != nullptr) services->SetError(NvxErr::ExceptionOccurred, CurrentMessage());
  } catch (...) {
    // The answer -102 stands even when the message cannot be recorded.
  }
}
