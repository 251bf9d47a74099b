#pragma once
// The clipboard's text form of form controls. The first line is the header
// "NorvexFormControls 59"; each further line holds one control: its class
// name, a blank and the Base64 of its element as the form file writes it
// (the int16 type code, then the element's body, version 59). Controls are
// written in the order given (the editor gives the last selected first).
//
// Clipboard text is outside input: the reader accepts only the registered
// control classes, bounds the text, the number of controls and each
// element's size (nesting is bounded by the form reader itself), and stops at
// the first line it cannot use with a message, keeping the controls read
// before it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "controls/core/LmxMaskControl.h"
#include "forms/model/LmxMask.h"

class QWidget;
namespace controls {
class TLmxControlRegistry;
class TLmxDataGrid;
} // namespace controls
namespace platform::ui {
class TUiOwner;
}

namespace designers {

inline constexpr std::string_view kFormClipboardHeader = "NorvexFormControls 59";
inline constexpr size_t kMaxClipboardTextBytes = 8u << 20;
inline constexpr size_t kMaxClipboardElementBytes = 1u << 20;
inline constexpr int kMaxClipboardControls = 1000;
// Elements, pages and sub-form pages within one control (a page control's
// pages, a grid's columns): each becomes a widget when pasted.
inline constexpr int kMaxClipboardNestedItems = 1000;

// The text of Controls ("" when there is none).
QString FormClipboardText(const std::vector<controls::ILmxMaskControl*>& Controls);

// One control read from clipboard text: a registered class and its element.
struct TLmxClipboardEntry {
  std::string ClassName;
  std::unique_ptr<nvx::forms::TLmxMaskElement> Element;
};

// What a clipboard text gave: the entries up to the first error, and the
// error's message (empty when the whole text was read).
struct TLmxClipboardContents {
  std::vector<TLmxClipboardEntry> Entries;
  QString Error;
};

// Reads Text strictly; never raises for any text.
TLmxClipboardContents ParseFormClipboardText(std::string_view Text);

// Base, else the first of Base1, Base2, ... for which Taken is false.
std::string FreeControlName(const std::string& Base, const std::function<bool(const std::string&)>& Taken);

// Moves a pasted control by (+20, +10); a coordinate that then lies beyond
// its parent's client width or height becomes 10.
void ShiftPastedControl(QWidget& Control);

// The controls made from clipboard text.
struct TLmxPastedControls {
  std::vector<controls::ILmxMaskControl*> Controls;  // in reading order
  QString Error;                                     // empty: the whole text was read
};

// Makes the controls of Text on Container, owned by Owner, each of its named
// class through Classes (the control factory's registry): the element read
// into it, its element name made free among Owner's components (FreeControlName),
// its position shifted (ShiftPastedControl). Reading stops at the first entry
// that cannot be read or made; the controls made before it stay, and the
// error is shown in a message box ("Fehler") over MessageParent when it is set.
TLmxPastedControls PasteFormClipboardText(std::string_view Text, platform::ui::TUiOwner& Owner, QWidget& Container,
                                          const controls::TLmxControlRegistry& Classes, QWidget* MessageParent);

// The controls a copy writes: the selected mask controls except the designed
// window, from the last selected to the first.
std::vector<controls::ILmxMaskControl*> ControlsToCopy(const std::vector<QWidget*>& Selection,
                                                       const QWidget& DesignedWindow);

// Where a paste goes: the selected tab sheet; else the selected control's
// parent when that is a tab sheet; else the active page of a selected page
// control that has one; else the designed window. Selected: the first of
// Selection.
QWidget& PasteContainer(const std::vector<QWidget*>& Selection, QWidget& DesignedWindow);

// What deleting the selection asks of the form editor and its window.
class ILmxControlDeleteHost {
public:
  virtual ~ILmxControlDeleteHost() = default;
  virtual void DetachInspector() = 0;
  virtual void AttachInspector() = 0;
  // Whether Control is the window's page control, and unregistering it.
  virtual bool IsWindowPageControl(const QWidget& Control) = 0;
  virtual void ClearWindowPageControl() = 0;
  virtual void Unselect(QWidget& Control) = 0;
  // The window deletes the control (hidden, disabled, renamed; a tab sheet freed).
  virtual void DeleteControl(controls::ILmxMaskControl& Control) = 0;
  virtual void RecreateWindowHandle() = 0;
  virtual void SetModified(bool Modified) = 0;
  virtual bool SelectionEmpty() = 0;
  virtual void SelectWindow() = 0;
};

// Deletes the selected controls, the last selected first, never the designed
// window; the form is marked modified only when something was deleted. The
// number deleted.
int DeleteSelectedControls(ILmxControlDeleteHost& Host, const std::vector<QWidget*>& Selection,
                           const QWidget& DesignedWindow);

} // namespace designers
