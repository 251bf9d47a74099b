#pragma once
// The data window as a language object. Each form has a language class
// derived from "DataWnd" with one member per element whose name is an
// identifier; the open window registers an object of that class, and each
// of its controls registers its own. A program reads a member and gets the
// language object of the element's control.
//
// The window calls RegisterEasyObject when it is shown (a second show keeps
// the handle) and UnregisterEasyObject when it closes.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"
#include "language/values/Nvx02Classes.h"

class TNvxEasyScripting;

namespace nvx::forms {

class TLmxDataWindow;
struct TLmxFormMember;

// The base class of every form class.
inline constexpr const char* kDataWindowClassName = "DataWnd";

// The member records of the form class: the members' identifiers, names,
// the control's class as result type and "Zugriff auf das Steuerelement "
// and the name as description.
std::vector<THostMemberRecord> FormMemberRecords(const std::vector<TLmxFormMember>& Members);

// Declares "DataWnd" with no members of its own, for hosts that have no
// declaration of it yet: the window and record commands declare theirs there.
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
  void RegisterEasyObject(controls::ILmxScriptHost& Scripting);
  // Every control's object goes, then the window's; the handle becomes 0.
  void UnregisterEasyObject();
  int32_t Handle() const noexcept;

  // The window object's member calls: 0 the last error's text (handed over
  // and emptied), identifiers from 1500 the language object of the control
  // they address. Any other identifier fails (the window and record
  // commands are not answered here).
  void EasyCommand(uint16_t Operation, uint16_t Index, int16_t& ResultCode, controls::TLmxMemberCall& Record);
  const std::u16string& LastError() const noexcept { return lastError_; }

private:
  TLmxDataWindow& window_;
  controls::ILmxScriptHost* scripting_ = nullptr;
  std::u16string lastError_;
};

} // namespace nvx::forms
