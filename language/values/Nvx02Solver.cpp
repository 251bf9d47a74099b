/*
 * Owns the objects of an evaluator and sends member calls to them by handle. Construction fills
 * the list with the global instances, and NewObject adds to it. Handle lookups go through
 * IsValidHandle, so an emptied entry answers like a handle that never existed. Calls by handle
 * meet in CallObject, while calls by member code first find the instance of the code's class. Both
 * ways add the host call flag to the caller's extended mode before the object sees the call.
 */
#include "language/values/Nvx02Solver.h"

#include <algorithm>
#include <utility>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "language/values/Nvx02Values.h"

TNvxSolverBase::TNvxSolverBase(int16_t SessionHandle) : TNvxSolver(SessionHandle) {
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    // Class ids run on from kFirstClassId, so the loop index gives the id directly. A global class
    // that yields no object is passed over, as the result of NewObject is not looked at.
    const auto id = static_cast<uint16_t>(kFirstClassId + i);
    const TEasyObjectClass* cls = classes.GetClass(id);
    if (cls != nullptr && cls->IsGlobal()) NewObject(id);
  }
}

// Popping one by one fixes the order of destruction, which the vector's own destructor leaves
// open.
TNvxSolverBase::~TNvxSolverBase() {
  while (!objects_.empty()) objects_.pop_back();
}

TNvxSolverBase* TNvxSolverBase::Of(TNvxSolver* Solver) noexcept { return dynamic_cast<TNvxSolverBase*>(Solver); }

// Returns the previous setting, so a caller can put it back afterwards.
bool TNvxSolverBase::SetStrictTyping(bool On) { return std::exchange(strictTyping_, On); }

void TNvxSolverBase::SetRangeFlag(bool On) { rangeFlag_ = On; }

int32_t TNvxSolverBase::NewObject(uint16_t ClassId) {
  const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ClassId);
  if (cls == nullptr) return 0;
  std::unique_ptr<TEasyObject> object = cls->CreateObject(SessionId, ClassId);
  if (object == nullptr) return 0;
  size_t index = objects_.size();
  // The test is made before the append, so the list can grow to 32,766 entries and the highest
  // handle is 32,766, which fits the 16-bit Handle field. Below that size, holes left by
  // FreeObject are not refilled.
  if (objects_.size() <= static_cast<size_t>(kSolverAppendLimit)) {
    objects_.push_back(nullptr);
  } else {
    index = static_cast<size_t>(std::find(objects_.begin(), objects_.end(), nullptr) - objects_.begin());
    if (index == objects_.size()) return 0; // no handle free: the object goes with this scope
  }
  object->Handle = static_cast<uint16_t>(index + 1);
  objects_[index] = std::move(object);
  return static_cast<int32_t>(index + 1);
}

void TNvxSolverBase::FreeObject(int32_t Handle) {
  // Only the entry is emptied; erasing it would shift the later objects and change their handles.
  if (IsValidHandle(Handle)) objects_[Handle - 1].reset();
}

bool TNvxSolverBase::IsValidHandle(int32_t Handle) const noexcept {
  // The range tests must come first, since they guard the index. Handle 1 is entry 0.
  return Handle >= 1 && Handle <= ObjectCount() && objects_[Handle - 1] != nullptr;
}

uint16_t TNvxSolverBase::ObjectClassId(int32_t Handle) const noexcept {
  return IsValidHandle(Handle) ? objects_[Handle - 1]->ClassId : uint16_t{0};
}

TEasyObject* TNvxSolverBase::ObjectOfHandle(int32_t Handle) const noexcept {
  return IsValidHandle(Handle) ? objects_[Handle - 1].get() : nullptr;
}

TEasyObject* TNvxSolverBase::GlobalInstanceOf(uint16_t ClassId) const noexcept {
  // Compares the exact class id, so an instance of a derived class is not found.
  const auto found = std::find_if(objects_.begin(), objects_.end(), [ClassId](const auto& object) {
    return object != nullptr && object->ClassId == ClassId;
  });
  return found == objects_.end() ? nullptr : found->get();
}

int32_t TNvxSolverBase::GlobalHandleOfCode(uint16_t Code) const noexcept {
  uint16_t classId = 0;
  uint16_t member = 0;
  DecodeMemberCode(Code, classId, member);
  const TEasyObject* instance = GlobalInstanceOf(classId);
  return instance == nullptr ? 0 : instance->Handle;
}

int16_t TNvxSolverBase::CallObject(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack,
                                   TEasyMemberAccess Access) {
  TEasyObject* object = ObjectOfHandle(Handle);
  if (object == nullptr) return -NvxErr::InvalidObjectReference;
  // The host call flag can only switch extended mode on; a caller that passes true keeps it either
  // way.
  return object->CallMember(MemberNumber, Stack, ExtendedMode || hostCalls_, Access);
}

int16_t TNvxSolverBase::CallMember(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack) {
  return CallObject(Handle, MemberNumber, ExtendedMode, Stack, TEasyMemberAccess::Call);
}

int16_t TNvxSolverBase::ReadMember(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack) {
  return CallObject(Handle, MemberNumber, ExtendedMode, Stack, TEasyMemberAccess::Read);
}

int16_t TNvxSolverBase::CallGlobalMember(uint16_t Code, TUserStack& Stack, bool ExtendedMode) {
  uint16_t classId = 0;
  uint16_t member = 0;
  DecodeMemberCode(Code, classId, member);
  TEasyObject* instance = GlobalInstanceOf(classId);
  if (instance == nullptr) {
    // The error argument is the class number: for class 120 without an instance it reads "#120".
    ErrorText = std::u16string(u"#") + NvxAnsiToWide(std::to_string(classId));
    return -NvxErr::UnknownClass;
  }
  // The caller's stack must already have a Self cell. It is cleared before kind, flags and handle
  // are written, so nothing of its former content stays behind.
  TUserStackCell& self = Stack[kUserStackSelf];
  ClearUserStackCell(self);
  self.Kind = kCellInt64;
  self.Flags = kCellPlain;
  self.SetInt64(instance->Handle);
  return instance->CallMember(member, Stack, ExtendedMode || hostCalls_, TEasyMemberAccess::Call);
}

std::u16string TNvxSolverBase::ObjectText(int32_t Handle) {
  TUserStackBuilder builder;
  builder.Begin();
  if (builder.PushText(u"") != 0 || builder.PushInt32(Handle) != 0) return {};
  TUserStack stack = builder.Stack();
  // The error number of the call is dropped; the result cell is read whatever the outcome.
  CallObject(Handle, 0, true, stack, TEasyMemberAccess::Call);
  std::u16string text = stack.Text(kUserStackResult);
  if (text.size() > kShortStringMax) text.resize(kShortStringMax);
  return text;
}

// The leading :: picks the free function of the same name; without it the method would call itself
// without end.
uint16_t TNvxSolverBase::ClassIdOfName(std::string_view Name) { return ::ClassIdOfName(Name); }

const TMemberAttributes* TNvxSolverBase::GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber) const {
  return ::GetMemberAttributes(ClassId, MemberNumber);
}

const TMemberAttributes* TNvxSolverBase::MemberOfCode(uint16_t Code) const { return GetMemberOfCode(Code); }
