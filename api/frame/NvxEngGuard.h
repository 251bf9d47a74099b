#pragma once
// The catch-all every function of the engine interface runs its body in: no
// exception crosses the interface. One that escapes the engine is recorded as
// engine error 123 ("Ausnahme: %s", its message as the argument) in the
// services of the session the call names, when it names a local one, and the
// function answers -102.

#include <cstdint>
#include <type_traits>

#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngHandles.h"

// Records the exception being handled for the session of the handle. Call
// only from a catch block.
void NvxEngRecordException(TNvxHandleType Type, int16_t Handle) noexcept;

// Body's result, or -102 when it raised.
template <class TBody>
auto NvxEngGuard(TNvxHandleType Type, int16_t Handle, TBody&& Body) noexcept -> std::invoke_result_t<TBody> {
  using TResultOf = std::invoke_result_t<TBody>;
  try {
    return Body();
  } catch (...) {
    NvxEngRecordException(Type, Handle);
    if constexpr (!std::is_void_v<TResultOf>) return static_cast<TResultOf>(NvxApiRaw(TNvxApiCode::EngineException));
  }
}
