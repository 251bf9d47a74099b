/*
 * Turns the elements of a form's mask into members of a language class, registers the window and
 * its controls as language objects, and answers the calls made on the window's object. A member's
 * number is 1500 plus the position of its control in the window's control list, and EasyCommand
 * uses the same number to find the control again. The window's ObjectHandle is the shared sign of
 * registration: the register methods do nothing while it is set, and UnregisterEasyObject clears
 * it. Calls that bring a stack enter through EasyStackCommand, which hands commands on with all
 * their arguments and turns the rest into member calls for EasyCommand.
 */
#include "forms/window/LmxDataWndEasy.h"

#include <algorithm>
#include <span>
#include <utility>

#include <QAbstractItemView>
#include <QWidget>

#include "controls/core/LmxEasyScriptingHost.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "foundation/NvxCodePage.h"
#include "language/values/EasyPars.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

namespace nvx::forms {

namespace {

constexpr size_t kMemberNameMaximum = 40;
constexpr size_t kShortStringMaximum = 255;
constexpr int32_t kFirstElementMember = 1500;
// The host's answer to a member that addresses nothing.
constexpr int16_t kEasyWndNoSuchMember = -1;

// Grid cell editors get no language object of their own.
bool EasyWndInsideGrid(QWidget& Control, const QWidget& Window) {
  // The whole chain of parents up to the window is checked, because an editor may sit several
  // levels below its grid, for instance inside the view's viewport.
  for (QWidget* parent = Control.parentWidget(); parent != nullptr && parent != &Window;
       parent = parent->parentWidget())
    if (qobject_cast<QAbstractItemView*>(parent) != nullptr)
      return true;
  return false;
}

using platform::ui::AnsiToQString;

} // namespace

ILmxMaskControl* TLmxDataWindow::ControlOfElement(const TLmxMaskElement& Element) const {
  return elementControls_.ControlOf(Element);
}

// Walks the pages depth first, so members come in the order of the elements, with those on an
// element's child pages right after it.
std::vector<TLmxFormMember> TLmxDataWindow::CollectFormMembers() {
  std::vector<TLmxFormMember> members;
  std::function<void(const TLmxMaskPage&)> collect = [&](const TLmxMaskPage& Page) {
    for (const auto& element : Page.Elements) {
      const std::string name = element->Name.substr(0, std::min(element->Name.size(), kShortStringMaximum));
      if (!IsEasyIdentifier(name)) {
        platform::ui::DialogService::Message(
            this, platform::ui::TMessageKind::Information,
            QStringLiteral("Im Formular '") + windowTitle() + QStringLiteral("' kann das Formularelement '") +
                AnsiToQString(name) +
                QStringLiteral("' nicht registriert werden, da es sich bei dem Namen um keinen gültigen Bezeichner "
                               "handelt.\n\rUm das Element in Norscript verwenden zu können, muss es umbenannt werden."));
        // The continue passes over the element's child pages as well.
        continue;
      }
      ILmxMaskControl* control = ControlOfElement(*element);
      const auto position = std::find(maskControls_.begin(), maskControls_.end(), control);
      // The third control in the list, at position 2, gets the number 1502. The position counts
      // all controls of the window, not only those that become members, so gaps are normal. An
      // element without a control gets no member, but its child pages are still walked.
      if (control != nullptr && position != maskControls_.end())
        members.push_back({name.substr(0, std::min(name.size(), kMemberNameMaximum)),
                           kFirstElementMember + static_cast<int32_t>(position - maskControls_.begin()),
                           control->GetElementType()});
      for (const TLmxMaskPage* page : element->ChildPages())
        collect(*page);
    }
  };
  for (const auto& page : mask_->Pages)
    collect(*page);
  return members;
}

std::vector<THostMemberRecord> FormMemberRecords(const std::vector<TLmxFormMember>& Members) {
  std::vector<THostMemberRecord> records;
  records.reserve(Members.size());
  for (const TLmxFormMember& member : Members) {
    THostMemberRecord record;
    // The record holds 16 bits, so a member's number must not exceed 65535.
    record.Number = static_cast<uint16_t>(member.Id);
    record.Name = member.Name;
    record.ResultType = member.ResultType;
    record.Flags = 1; // read as a property
    record.Description = ("Zugriff auf das Steuerelement " + member.Name).substr(0, kShortStringMaximum);
    records.push_back(std::move(record));
  }
  return records;
}

namespace {

std::vector<uint8_t> EasyWndRecordBytes(const std::vector<THostMemberRecord>& Records) {
  // All records share one buffer without gaps; record 2 starts at twice the record size. An empty
  // list gives an empty buffer.
  std::vector<uint8_t> bytes(Records.size() * kHostMemberRecordSize);
  for (size_t index = 0; index < Records.size(); ++index)
    WriteHostMemberRecord(Records[index], std::span<uint8_t, kHostMemberRecordSize>(
                                              bytes.data() + index * kHostMemberRecordSize, kHostMemberRecordSize));
  return bytes;
}

} // namespace

void DeclareDataWindowBaseClass(TNvxEasyScripting& Host) {
  Host.RegisterEasyClass(kDataWindowClassName, "", DataWindowDeclarationBytes());
}

TLmxFormLanguage::~TLmxFormLanguage() {
  // scripting_ is set only between RegisterControls and UnregisterEasyObject, so an object that
  // was already unregistered does nothing here.
  if (scripting_ != nullptr)
    UnregisterEasyObject();
}

int16_t TLmxFormLanguage::DeclareFormClass(TNvxEasyScripting& Host) {
  // The try spans collecting the members as well as registering the class, so an exception from
  // either step ends in the message and the result 0.
  try {
    const std::vector<uint8_t> records = EasyWndRecordBytes(FormMemberRecords(window_.CollectFormMembers()));
    return Host.RegisterEasyClass(ClassName, kDataWindowClassName, records);
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Error,
                                         QStringLiteral("Formularklasse kann nicht registriert werden. ") +
                                             QString::fromUtf8(Error.what()) + u'.');
    return 0;
  }
}

int32_t TLmxFormLanguage::Handle() const noexcept { return window_.ObjectHandle; }

void TLmxFormLanguage::RegisterEasyObject(controls::ILmxScriptHost& Scripting) {
  if (window_.ObjectHandle != 0)
    return;
  // The callback holds this object's address, so the registration must end before the object does.
  window_.ObjectHandle = Scripting.RegisterEasyObject(
      ClassName, [this](uint16_t Operation, uint16_t Index, int16_t& ResultCode, controls::TLmxMemberCall& Record) {
        EasyCommand(Operation, Index, ResultCode, Record);
      });
  RegisterControls(Scripting);
}

void TLmxFormLanguage::RegisterEasyObject(TNvxEasyScripting& Host, controls::ILmxScriptHost& Scripting) {
  if (window_.ObjectHandle != 0)
    return;
  window_.ObjectHandle =
      Host.RegisterEasyObject(ClassName, [this](int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack,
                                                bool ExtMode) { EasyStackCommand(GroupId, CommandId, Error, Stack, ExtMode); });
  // A result of 0 or less means that no object was made. The handle goes back to 0 so that a later
  // call can try again, and the controls stay unregistered.
  if (window_.ObjectHandle <= 0) {
    window_.ObjectHandle = 0;
    return;
  }
  // Remembers that the window's object lives on Host; UnregisterEasyObject must give it back there
  // and not to Scripting.
  host_ = &Host;
  RegisterControls(Scripting);
}

void TLmxFormLanguage::RegisterControls(controls::ILmxScriptHost& Scripting) {
  // Kept for UnregisterEasyObject, which has to take the controls' objects from the same host that
  // received them.
  scripting_ = &Scripting;
  for (ILmxMaskControl* control : window_.MaskControls())
    if (!EasyWndInsideGrid(control->Widget(), window_))
      control->RegisterEasyObject(Scripting);
}

void TLmxFormLanguage::UnregisterEasyObject() {
  if (window_.ObjectHandle <= 0 || scripting_ == nullptr)
    return;
  // Controls whose handle is 0 have nothing to give back and are passed over.
  for (ILmxMaskControl* control : window_.MaskControls())
    if (control->GetEasyObject() != 0)
      control->UnregisterEasyObject(*scripting_);
  if (host_ != nullptr)
    host_->UnregisterEasyObject(static_cast<int16_t>(window_.ObjectHandle));
  else
    scripting_->UnregisterEasyObject(window_.ObjectHandle);
  // Cleared last, since the calls above still need the handle and both hosts. A second call then
  // returns at the first check.
  window_.ObjectHandle = 0;
  scripting_ = nullptr;
  host_ = nullptr;
}

void TLmxFormLanguage::EasyCommand(uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                                   controls::TLmxMemberCall& Record) {
  // Commands are routed before the number is compared with the element range, so a number that
  // belongs to a command never reaches the control lookup.
  const TLmxCommandRoute route = RouteDataWindowCommand(Index);
  if (route.Target == TLmxCommandTarget::Window || route.Target == TLmxCommandTarget::Controller) {
    RunCommandOfMember(Operation, Index, ResultCode, Record);
    return;
  }
  // Reading the error text succeeds itself, even when there is no error and the text is empty.
  if (Index == 0) {
    Record.Output = lastError_.empty() ? window_.Controller().TakeLastError() : std::exchange(lastError_, {});
    ResultCode = 0;
    return;
  }
  // Numbers below 1500 that are no command fail without a lookup; 1500 asks for the first control.
  ILmxMaskControl* control = Index >= kFirstElementMember ? window_.GetControlByIndex(Index) : nullptr;
  if (control == nullptr) {
    // The text is kept for a later call with number 0, which hands it over.
    lastError_ = u"Unbekanntes Element " + NvxAnsiToWide(std::to_string(Index));
    ResultCode = kEasyWndNoSuchMember;
    return;
  }
  // The value of an element's member is the handle of its control's object. Operation and the
  // input are not looked at here.
  Record.Output = static_cast<int64_t>(control->GetEasyObject());
  ResultCode = 0;
}

// A command reached through a member call: its stack is the result cell,
// the window's object and a write's value.
void TLmxFormLanguage::RunCommandOfMember(uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                                          controls::TLmxMemberCall& Record) {
  TUserStackBuilder builder;
  builder.Begin();
  // The first cell reserves the place for the result, and it has to be pushed first because the
  // answer is read from cell 0. Writing 5 gives the cells 0, the window's handle and 5; without an
  // input value only the first two are pushed. The first push that fails stops the others, and its
  // code becomes the result.
  int16_t pushed = builder.PushInt64(0);
  if (pushed == 0)
    pushed = builder.PushInt64(window_.ObjectHandle);
  if (pushed == 0) {
    if (const auto* number = std::get_if<int64_t>(&Record.Input))
      pushed = builder.PushInt64(*number);
    else if (const auto* text = std::get_if<std::u16string>(&Record.Input))
      pushed = builder.PushText(*text);
  }
  if (pushed != 0) {
    ResultCode = pushed;
    return;
  }
  TUserStack stack = builder.Stack();
  window_.Commands().EasyCommand(Operation, Index, ResultCode, stack, true);
  // The kind of cell 0 after the command decides whether the answer is text or a number. It is
  // copied to Output whatever ResultCode says.
  if (stack[0].Kind == kCellText)
    Record.Output = stack.Text(0);
  else
    Record.Output = stack[0].Int64();
}

void TLmxFormLanguage::EasyStackCommand(int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack,
                                        bool ExtMode) {
  // Commands take the stack unchanged and so see all arguments, unlike those that come through
  // RunCommandOfMember, which passes at most one value.
  const TLmxCommandRoute route = RouteDataWindowCommand(static_cast<uint16_t>(CommandId));
  if (route.Target == TLmxCommandTarget::Window || route.Target == TLmxCommandTarget::Controller) {
    window_.Commands().EasyCommand(static_cast<uint16_t>(GroupId), static_cast<uint16_t>(CommandId), Error, Stack,
                                   ExtMode);
    return;
  }
  // What remains is the error text, the elements and unknown numbers. CallLmxDispatcher stands
  // between the stack and the member call form that EasyCommand expects.
  controls::CallLmxDispatcher(
      [this](uint16_t Operation, uint16_t Index, int16_t& ResultCode, controls::TLmxMemberCall& Record) {
        EasyCommand(Operation, Index, ResultCode, Record);
      },
      GroupId, CommandId, Error, Stack, ExtMode);
}

} // namespace nvx::forms
