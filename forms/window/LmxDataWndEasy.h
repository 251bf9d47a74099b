#pragma once
// The data window as a language object. "DataWnd" declares the window and
// record commands; each form has a language class derived from it with one
// member per element whose name is an identifier; the open window registers
// an object of that class, and each of its controls registers its own. A
// program calls the commands on the window (its dispatcher,
// TLmxDataWndCommands) and reads a member to get the language object of the
// element's control.
//
// The window calls RegisterEasyObject when it is shown (a second show keeps
// the handle) and UnregisterEasyObject when it closes.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"
#include "language/values/Nvx02Classes.h"

class TNvxEasyScripting;
class TUserStack;

namespace nvx::forms {

class TLmxDataWindow;
struct TLmxFormMember;

// The base class of every form class.
inline constexpr const char* kDataWindowClassName = "DataWnd";

// The member records of the form class: the members' identifiers, names,
// the control's class as result type and "Zugriff auf das Steuerelement "
// and the name as description.
std::vector<THostMemberRecord> FormMemberRecords(const std::vector<TLmxFormMember>& Members);

// Declares "DataWnd" with the 38 window and 21 record commands as its
// members: the base of every form class.
void DeclareDataWindowBaseClass(TNvxEasyScripting& Host);

// Goes before its window (the window's close unregisters it first).
class TLmxFormLanguage {
public:
  explicit TLmxFormLanguage(TLmxDataWindow& Window) : window_(Window) {}
  // Unregisters the window's object when it is still registered.
  ~TLmxFormLanguage();
  TLmxFormLanguage(const TLmxFormLanguage&) = delete;
  TLmxFormLanguage& operator=(const TLmxFormLanguage&) = delete;

  // The name of the form's class (given by the frame).
  std::string ClassName;

  // Registers the form class with "DataWnd" as base: the host's result; 0
  // after an error, which is shown ("Formularklasse kann nicht registriert
  // werden. ").
  int16_t DeclareFormClass(TNvxEasyScripting& Host);
  // Registers the window's object (its handle becomes the window's
  // ObjectHandle) and every control's; nothing when already registered.
  // Calls with arguments reach the commands with the input value only.
  void RegisterEasyObject(controls::ILmxScriptHost& Scripting);
  // The same with the window's object on Host itself, so that its commands
  // take every argument of the call; the controls' objects go through
  // Scripting.
  void RegisterEasyObject(TNvxEasyScripting& Host, controls::ILmxScriptHost& Scripting);
  // Every control's object goes, then the window's; the handle becomes 0.
  void UnregisterEasyObject();
  int32_t Handle() const noexcept;

  // The window object's member calls: 0 the last error's text (handed over
  // and emptied; the window's own first, else the record controller's),
  // the window and record commands through the window's dispatcher (a
  // write's value as their first argument), identifiers from 1500 the
  // language object of the control they address. Any other identifier
  // fails.
  void EasyCommand(uint16_t Operation, uint16_t Index, int16_t& ResultCode, controls::TLmxMemberCall& Record);
  // A call with its stack as the host makes it.
  void EasyStackCommand(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode);
  const std::u16string& LastError() const noexcept { return lastError_; }

private:
  TLmxDataWindow& window_;
  void RegisterControls(controls::ILmxScriptHost& Scripting);
  void RunCommandOfMember(uint16_t Operation, uint16_t Index, int16_t& ResultCode, controls::TLmxMemberCall& Record);

  controls::ILmxScriptHost* scripting_ = nullptr;
  TNvxEasyScripting* host_ = nullptr; // the window's object is registered there
  std::u16string lastError_;
};

} // namespace nvx::forms
