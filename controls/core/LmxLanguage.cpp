/*
 * Describes the form controls to the script host and carries out the member calls that are the
 * same for them. Constant tables list each class with its parent and own members; declaring walks
 * them forwards and undeclaring backwards, so parents exist as long as their children. At run time
 * a member call arrives as an operation, an index and a record: EasyCommonProperty maps the shared
 * indexes to the widget, and EasyTextProperty moves texts for it and for other callers. A separate
 * function maps an element's numeric codes to the class name.
 */
#include "controls/core/LmxLanguage.h"

#include <utility>

#include <QWidget>

#include "controls/core/LmxMaskControl.h"

namespace controls {

namespace {

TLmxMemberDecl LmxMember(uint16_t Number, const char* Name, const char* Type) { return {Number, Name, Type}; }

std::vector<TLmxMemberDecl> LmxTextMember() { return {LmxMember(8, "Text", "String")}; }

} // namespace

// These numbers are the case labels of EasyCommonProperty; a changed number here needs the same
// change there.
const std::vector<TLmxMemberDecl>& CommonControlMembers() {
  static const std::vector<TLmxMemberDecl> members = {
      LmxMember(1, "Color", "Integer"), LmxMember(2, "Visible", "Integer"), LmxMember(3, "Left", "Integer"),
      LmxMember(4, "Top", "Integer"),   LmxMember(5, "Width", "Integer"),   LmxMember(6, "Height", "Integer"),
      LmxMember(7, "Hint", "String")};
  return members;
}

// The order matters: a parent stands before the classes that name it, as in "Label", "CalcLabel",
// "Reference", because DeclareControlClasses registers in this order.
const std::vector<TLmxClassDecl>& ControlClassDecls() {
  // Every control class with the members its dispatcher answers beside the
  // common ones; classes whose controls are not built yet have none.
  static const std::vector<TLmxClassDecl> classes = {
      {"Control", "", {}},
      {"Label", "Control", LmxTextMember()},
      // "CalcLabel" inherits member 8 "Text" from "Label", and its dispatcher answers it.
      {"CalcLabel", "Label", {LmxMember(12, "Formula", "String")}},
      {"Reference", "CalcLabel", {LmxMember(8, "Text", "String"), LmxMember(13, "OnClick", "String")}},
      {"Edit", "Control", LmxTextMember()},
      {"DateTimePicker", "Control", LmxTextMember()},
      {"DataGrid", "Control", {LmxMember(1201, "RowNum", "Integer"), LmxMember(1216, "IsStar", "Integer"), LmxMember(1217, "StarNum", "Integer"), LmxMember(1218, "CurrentRecNo", "Integer")}},
      {"CheckBox", "Control", {LmxMember(8, "Text", "String"), LmxMember(11, "Checked", "Integer")}},
      {"ComboBox", "Control", LmxTextMember()},
      {"Frame", "Control", LmxTextMember()},
      {"TabSheet", "Control", LmxTextMember()},
      {"PageControl", "Control", {LmxMember(14, "ViewPage", "Integer")}},
      {"Button", "Control", LmxTextMember()},
      {"Memo", "Control", LmxTextMember()},
      {"RadioGroup", "Control", {LmxMember(8, "Text", "String"), LmxMember(15, "ItemIndex", "Integer")}},
      {"LookupTable", "Control", LmxTextMember()},
      {"MultiLinkEdit", "Control", LmxTextMember()},
      {"Timer", "Control", {LmxMember(9, "Enabled", "Integer"), LmxMember(10, "Interval", "Integer")}},
      {"Image", "Control", {LmxMember(16, "FileName", "String")}},
      {"Line", "Control", {}},
  };
  return classes;
}

void DeclareControlClasses(ILmxScriptHost& Scripting) {
  for (const TLmxClassDecl& decl : ControlClassDecls()) {
    // Each class gets a fresh copy of the common list, so "Timer" is registered with 7 + 2 = 9
    // members. "Control" has none of its own and gets just the seven.
    std::vector<TLmxMemberDecl> members = CommonControlMembers();
    members.insert(members.end(), decl.OwnMembers.begin(), decl.OwnMembers.end());
    Scripting.RegisterEasyClass(decl.Name, decl.Parent, members);
  }
}

void UndeclareControlClasses(ILmxScriptHost& Scripting) {
  const std::vector<TLmxClassDecl>& classes = ControlClassDecls();
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    Scripting.UnregisterEasyClass(it->Name);
  }
}

namespace {

// Leaves Value untouched when the input holds another kind, so the caller must look at the result
// first.
bool LmxInputNumber(const TLmxMemberCall& Record, int64_t& Value) {
  const auto* number = std::get_if<int64_t>(&Record.Input);
  if (number != nullptr) Value = *number;
  return number != nullptr;
}

} // namespace

// Text is a working copy on the caller's side: a read hands it out, and any other operation
// replaces it. Written tells the caller to carry the new text on to the control; it stays false
// after a read or a wrong kind.
void EasyTextProperty(uint16_t Operation, int16_t& ResultCode, TLmxMemberCall& Record, std::u16string& Text,
                      bool& Written) {
  Written = false;
  if (Operation == kLmxRead) {
    Record.Output = Text;
    ResultCode = 0;
  } else if (const auto* input = std::get_if<std::u16string>(&Record.Input)) {
    Text = *input;
    Written = true;
    ResultCode = 0;
  } else {
    ResultCode = kLmxWrongValueKind;
  }
}

void EasyCommonProperty(ILmxMaskControl& Control, uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                        TLmxMemberCall& Record) {
  QWidget& widget = Control.Widget();
  const bool read = Operation == kLmxRead;
  int64_t value = 0;
  // The operation is not looked at: any call on index 0 fetches the message and empties it, so a
  // second call gets an empty text until the host has a new one. A control not registered with a
  // host answers an empty text.
  if (Index == 0) {
    ILmxScriptHost* host = Control.MaskImpl().Host;
    Record.Output = host != nullptr ? std::exchange(host->PendingMessage(), std::u16string()) : std::u16string();
    ResultCode = 0;
    return;
  }
  // Handled before the number check below because the hint is the one text among the common
  // members.
  if (Index == 7) {
    std::u16string hint = widget.toolTip().toStdU16String();
    bool written = false;
    EasyTextProperty(Operation, ResultCode, Record, hint, written);
    if (written) widget.setToolTip(QString::fromStdU16String(hint));
    return;
  }
  // Record and ResultCode stay as the caller set them, so a dispatcher can tell nothing was
  // answered only by its own preset code.
  if (Index < 1 || Index > 7) return;
  // Checked before the switch, so a wrong kind leaves the widget unchanged.
  if (!read && !LmxInputNumber(Record, value)) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  const auto pixels = static_cast<int>(value);
  switch (Index) {
  case 1:
    // The value passes through 32 signed bits, so a colour with the top bit set reads as a
    // negative number: 0x80000005 gives -2147483643.
    if (read) Record.Output = static_cast<int64_t>(static_cast<int32_t>(Control.GetColor()));
    else Control.SetColor(static_cast<TColor>(value));
    break;
  case 2:
    // isHidden looks at the control's own state, so one on a page not shown at the moment can
    // still read 1. When writing, only the low byte counts: 1 shows the control, 256 hides it.
    if (read) Record.Output = int64_t{widget.isHidden() ? 0 : 1};
    else widget.setVisible((value & 0xFF) != 0);
    break;
  case 3:
    // Position and size are set in pairs by Qt, so each write passes the other coordinate's
    // present value along.
    if (read) Record.Output = int64_t{widget.x()};
    else widget.move(pixels, widget.y());
    break;
  case 4:
    if (read) Record.Output = int64_t{widget.y()};
    else widget.move(widget.x(), pixels);
    break;
  case 5:
    if (read) Record.Output = int64_t{widget.width()};
    else widget.resize(pixels, widget.height());
    break;
  case 6:
    if (read) Record.Output = int64_t{widget.height()};
    else widget.resize(widget.width(), pixels);
    break;
  default:
    break;
  }
  ResultCode = 0;
}

// SubKind and EntryHelp matter only for some type codes: type 1 with entry help 3 gives
// "LookupTable", type 4 with sub-kind 5 gives "ComboBox" and with any other "RadioGroup". Unlisted
// codes fall back to the base class "Control".
std::string GetControlTypeName(int16_t TypeCode, int16_t SubKind, int16_t EntryHelp) {
  switch (TypeCode) {
  case 1:
    return EntryHelp == 1 || EntryHelp == 2 ? "ComboBox" : EntryHelp == 3 || EntryHelp == 4 ? "LookupTable" : "Edit";
  case 2:
    return SubKind == 2 ? "Button" : "Image";
  case 3:
    return SubKind == 3 ? "CheckBox" : "ComboBox";
  case 4:
  case 5:
    return SubKind == 5 ? "ComboBox" : "RadioGroup";
  case 6:
    return "LookupTable";
  case 7:
    return "DateTimePicker";
  case 9:
    return SubKind == 2 ? "Button" : "Memo";
  case 10:
    return "MultiLinkEdit";
  case -1:
    return "DataGrid";
  case -2:
    return "Frame";
  case -3:
    return "Label";
  case -4:
    return "CalcLabel";
  case -5:
    return "Image";
  case -6:
    return "Button";
  case -9:
    return "Line";
  case -10:
    return "Reference";
  case -13:
    return "Timer";
  case -16:
    return "PageControl";
  default:
    return "Control";
  }
}

} // namespace controls
