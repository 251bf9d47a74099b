#pragma once
// Object classes written in the language: a module whose first line is
// "class" declares one, named after its file (without folder and
// extension). Its "vardef" declarations are the fields, its procedures the
// methods; members count 1..n, the fields first in declaration order, then
// the procedures the unit owns in procedure order.
//
// An object of such a class owns one variable per field (an array field an
// array of its own). A field read copies the value into the result cell (a
// text as a copy of its own); a write assigns the argument cell by the
// field's own type (an Integer field stays an integer, a String field a
// text). A method call runs the procedure through the session's runtime
// with the class unit's field variables sharing this object's storage for
// the call: the arguments go into the procedure's parameters by their
// types, the result and the VAR parameters come back in their cells. Array
// parameters are not taken through a member call (-44).
//
// The compiler registers a class when it has compiled its module and for
// every class unit of a program it loads; resetting the program unregisters
// them all.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "language/values/Nvx02Classes.h"
#include "language/variables/NvxVars.h"

class TNvxNativeEasyObjectClass final : public TEasyObjectClass {
public:
  TNvxNativeEasyObjectClass(std::string_view Name, TMemberAttributesList Members, int16_t Unit,
                            TNvxLocalVarDefs Fields);
  int16_t Unit() const noexcept { return unit_; }
  std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const override;

private:
  int16_t unit_;
  TNvxLocalVarDefs fields_;
};

class TNvxNativeEasyObject final : public TEasyObject {
public:
  TNvxNativeEasyObject(int16_t SessionNumber, uint16_t ClassId, const TNvxLocalVarDefs& Fields, uint8_t Unit);
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access) override;
  // Field 1..n; nullptr outside.
  TNvxVariable* Field(int32_t Number) noexcept;

private:
  static int16_t ReadValue(const TNvxVariant& Value, uint16_t Type, TUserStackCell& Result);
  static int16_t WriteField(TNvxVariable& Field, const TUserStackCell& Argument);
  int16_t CallMethod(int32_t Method, TUserStack& Stack);

  std::vector<std::unique_ptr<TNvxVariable>> fields_;
};

// The class name of a unit: its file name without folder and extension.
std::string NvxNativeClassName(const TNvxEasyUnit& Unit);
// The members of a class unit, fields first.
TMemberAttributesList NvxNativeClassMembers(TNvxCoreVariables& Store, int16_t Unit);
// Registers the class of a class unit unless its name is taken: its id, or 0.
// A unit compiled without field definitions of its own takes them from the
// unit's variables first, so that a program file carries them.
uint16_t NvxRegisterNativeClass(TNvxCoreVariables& Store, int16_t Unit);
// Registers every class unit of the store.
void NvxRegisterNativeClasses(TNvxCoreVariables& Store);
// Unregisters every class of this kind.
void NvxUnregisterNativeClasses();
