// The handlers of the object model's objects: the project answers its
// families, a family its elements (members 1..49) and indexes (from 50), an
// element its file name and complete name.
#include <optional>

#include <QString>

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "shell/frame/LmxGlobalCalls.h"

namespace shell::frame {

namespace {

// Splits a family's member numbers: below it they are element numbers, from it on they count
// indexes starting at 1.
constexpr uint16_t kModelFirstIndexMember = 50;

void ModelSetInt(TUserStack& Stack, int64_t Value) {
  TUserStackCell& result = Stack[kUserStackResult];
  ClearUserStackCell(result);
  result.Kind = kCellInt64;
  result.Flags = kCellPlain;
  result.SetInt64(Value);
}

// A cell that already holds plain text keeps its buffer for SetWideResult to work on; another
// kind, or a cell owning an array, is cleared first. The pointer is stored back only when
// SetWideResult answers 0.
void ModelSetText(TUserStack& Stack, const QString& Text) {
  TUserStackCell& cell = Stack[kUserStackResult];
  if (cell.Kind != kCellText || (cell.Flags & kCellOwnsArray) != 0) {
    ClearUserStackCell(cell);
    cell.Kind = kCellText;
    cell.Flags = kCellPlain;
  }
  char16_t* buffer = cell.TextBuffer();
  if (SetWideResult(buffer, Text.toStdU16String(), 0) != 0) return;
  cell.SetPointer(buffer);
}

// A stack too short to hold the called object gives handle 0, the object model's value for no
// object.
int64_t ModelSelf(TUserStack& Stack) { return Stack.Count() > kUserStackSelf ? Stack[kUserStackSelf].Int64() : 0; }

} // namespace

// The member number is itself the 1-based family number. Number 0 reads the stored message and
// leaves it in place, so it can be asked for again.
void TLmxGlobalCalls::ProjectCall(int16_t, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool) {
  Error = 0;
  const auto command = static_cast<uint16_t>(CommandId);
  if (command == 0) {
    ModelSetText(Stack, hostErrorText_);
    return;
  }
  // Clears the previous failure, so a later query with number 0 does not report it for this call.
  hostErrorCode_ = 0;
  hostErrorText_.clear();
  ModelSetInt(Stack, host_.FamilyObject(command));
}

void TLmxGlobalCalls::FamilyCall(int16_t, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool) {
  Error = 0;
  const auto command = static_cast<uint16_t>(CommandId);
  if (command == 0) {
    ModelSetText(Stack, hostErrorText_);
    return;
  }
  const int64_t family = ModelSelf(Stack);
  // Member 49 asks for element 49, member 50 for index 1 (50 - 50 + 1) and member 52 for index 3.
  ModelSetInt(Stack, command < kModelFirstIndexMember
                         ? host_.FamilyElementObject(family, command)
                         : host_.FamilyIndexObject(family, command - kModelFirstIndexMember + 1));
}

void TLmxGlobalCalls::ProjectElementCall(int16_t, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool) {
  Error = 0;
  const auto command = static_cast<uint16_t>(CommandId);
  if (command == 0) {
    ModelSetText(Stack, hostErrorText_);
    return;
  }
  hostErrorCode_ = 0;
  hostErrorText_.clear();
  const std::optional<TLmxObjectInfo> element = host_.DescribeObject(ModelSelf(Stack));
  // The handle of an index is described too, but with IsElement false, so it fails like an unknown
  // handle: Error becomes -135 and the message waits for the query with number 0.
  if (!element || !element->IsElement) {
    Error = SetHostError(kGlobalCallFailed, QStringLiteral("Der Ausdruck verweist nicht auf ein gültiges Objekt"));
    return;
  }
  switch (command) {
  // The host hands over names in code page 1252, so they are widened before they go into the text
  // cell.
  case 1: ModelSetText(Stack, QString::fromStdU16String(NvxAnsiToWide(element->FileName))); return;
  case 2: ModelSetText(Stack, QString::fromStdU16String(NvxAnsiToWide(element->CompleteName))); return;
  default: return;
  }
}

} // namespace shell::frame
