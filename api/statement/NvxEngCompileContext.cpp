/*
 * Sets up what a text is compiled and evaluated against, and puts the solver back afterwards. The
 * constructor starts with the session's open slots; AddCursors may narrow them to the cursors'
 * slots and swap a context of borrowed accessors into the solver; Compile then uses the slots and
 * current slot. AddCursors therefore comes before Compile, and the object must live until
 * evaluation ends.
 */
#include "api/statement/NvxEngCompileContext.h"

#include <algorithm>
#include <cstring>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "language/compiler/NvxParse.h"
#include "storage/NvxCoder.h"
#include "storage/NvxSolver.h"

TNvxEngCompileContext::TNvxEngCompileContext(TNvxLocalSession& Session) : session_(Session) {
  session_.Services().ClearError();
  session_.GetOpenSlots(slots_);
}

TNvxEngCompileContext::~TNvxEngCompileContext() {
  // The solver gets its previous context back before context_ is destroyed, or it would keep a
  // pointer to a dead object.
  if (swapped_) (void)session_.Solver()->SwapContext(previous_);
  if (context_ != nullptr) context_->Detach();
}

TNvxApiCode TNvxEngCompileContext::AddCursors(std::span<const int16_t> Cursors) {
  if (Cursors.empty()) return TNvxApiCode::NoError;
  TNvxRltnSet slots{};
  // Built in locals and moved to the members after the loop: a bad handle leaves the slots as they
  // were and nothing swapped.
  auto context = std::make_unique<TNvxDbContext>(session_, 0);
  for (const int16_t handle : Cursors) {
    TNvxCursor* cursor = handle > 0 && handle < 256 ? NvxCursorTable().Get(handle) : nullptr;
    if (cursor == nullptr || &cursor->Session() != &session_) {
      context->Detach();
      return TNvxApiCode::BadCursorHandle;
    }
    // Cursors sharing a slot add one accessor, the first one's: slots 3, 3, 5 give two accessors.
    if (RltnSetContains(slots, cursor->Slot())) continue;
    RltnSetInclude(slots, cursor->Slot());
    context->AddBorrowedAccessor(cursor->Accessor());
  }
  slots_ = slots;
  currentSlot_ = NvxCursorTable().Get(Cursors.front())->Slot();
  context->SetPrimarySlot(currentSlot_);
  context_ = std::move(context);
  previous_ = session_.Solver()->SwapContext(context_.get());
  swapped_ = true;
  return TNvxApiCode::NoError;
}

bool TNvxEngCompileContext::Compile(uint16_t ClassId, std::u16string_view Text, std::string& Code) {
  int32_t position = 1;
  TNvxRltnSet used{};
  Code.clear();
  TNvxCoder& coder = *session_.Coder();
  if (coder.Compile(ClassId, currentSlot_, position, Text, used, Code, slots_) < 0) return false;
  // The compiler stops before a text it cannot read on: what is left there
  // is a syntax error at that position, not a shorter statement.
  const size_t stop = static_cast<size_t>(std::max(position, 1) - 1);
  // Trailing blanks and line breaks count as read to the end.
  if (stop >= Text.size() || Text.substr(stop).find_first_not_of(u" \t\r\n") == std::u16string_view::npos) return true;
  Code.clear();
  TNvxCoreCoder::Of(&coder)->ReportError(NvxErr::SyntaxError, NvxWideToAnsi(Text.substr(stop)), position, Text);
  return false;
}

TNvxApiCode NvxEngStoreCode(const std::string& Code, uint8_t* Buffer, int32_t Capacity) {
  // 64-bit, so that adding 4 cannot overflow; a negative Capacity fails the same comparison.
  const int64_t needed = static_cast<int64_t>(Code.size()) + 4;
  if (Buffer == nullptr || Capacity < needed) return TNvxApiCode::BufferTooSmall;
  ThvMemory::WriteInteger(Buffer, 0, static_cast<int32_t>(Code.size()));
  std::memcpy(Buffer + 4, Code.data(), Code.size());
  return TNvxApiCode::NoError;
}
