#pragma once
// The context a text of the native language is compiled and run in, made
// from a list of cursor handles: the slots it may use, the slot whose
// columns need no table name, and, while it lives, the cursors' accessors as
// the evaluator's context (their current records are what the text reads).

#include <cstdint>
#include <memory>
#include <span>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngCodes.h"

class TNvxEngCompileContext {
public:
  // Clears the session's error state. An empty list: every open slot, no
  // current slot, the session's own context.
  explicit TNvxEngCompileContext(TNvxLocalSession& Session);
  // Puts the previous context of the evaluator back.
  ~TNvxEngCompileContext();
  TNvxEngCompileContext(const TNvxEngCompileContext&) = delete;
  TNvxEngCompileContext& operator=(const TNvxEngCompileContext&) = delete;

  // Takes the cursors of the list: NoError, or BadCursorHandle for one that
  // is no local cursor of the session.
  TNvxApiCode AddCursors(std::span<const int16_t> Cursors);

  // Compiles Text for ClassId: true; false with the error recorded (its
  // position in the services).
  bool Compile(uint16_t ClassId, std::u16string_view Text, std::string& Code);

  const TNvxRltnSet& Slots() const noexcept { return slots_; }
  TNvxRltnIdx CurrentSlot() const noexcept { return currentSlot_; }

private:
  TNvxLocalSession& session_;
  TNvxRltnSet slots_{};
  TNvxRltnIdx currentSlot_ = 0;
  std::unique_ptr<TNvxDbContext> context_;
  TNvxDbContext* previous_ = nullptr;
  bool swapped_ = false;
};

// Writes Code as a 32-bit length and its bytes: NoError, or BufferTooSmall
// (nothing written) when Capacity is below length + 4.
TNvxApiCode NvxEngStoreCode(const std::string& Code, uint8_t* Buffer, int32_t Capacity);
