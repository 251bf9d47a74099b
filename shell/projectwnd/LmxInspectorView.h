#pragma once
// The project window's view of a component inspector. The inspector lists
// the published properties of one object; every question about a row goes
// to the ILmxInspectorEvents it was given, which answers through the
// object's ILmxInspectable and adds what only the project window can do.
// Texts are code page 1252.

#include <optional>
#include <string>
#include <vector>

#include "shell/project/LmxInspectable.h"

namespace shell::projectwnd {

// One row: the object owning the property (for a nested row, the nearest
// enclosing owner) and the property's name.
struct TLmxInspectorRow {
  ILmxInspectable* Object = nullptr;
  std::string Property;
};

// The inspector's questions and notifications.
class ILmxInspectorEvents {
public:
  virtual ~ILmxInspectorEvents() = default;
  virtual std::string GetName(const TLmxInspectorRow& Row) = 0;
  // Negative, zero or positive, as the rows' labels compare.
  virtual int Compare(const TLmxInspectorRow& A, const TLmxInspectorRow& B) = 0;
  virtual bool Filter(const TLmxInspectorRow& Row) = 0;
  virtual bool GetReadOnly(const TLmxInspectorRow& Row) = 0;
  virtual TButtonType GetButtonType(const TLmxInspectorRow& Row) = 0;
  // A list to show, or nothing to keep the inspector's own.
  virtual std::optional<std::vector<std::string>> GetValuesList(const TLmxInspectorRow& Row) = 0;
  // Value: the inspector's text on entry, the text to show on return.
  virtual void GetValue(const TLmxInspectorRow& Row, std::string& Value) = 0;
  // Expandable: the inspector's choice on entry.
  virtual void GetExpandState(const TLmxInspectorRow& Row, bool& Expandable) = 0;
  virtual bool GetEnableExternalEditor(const TLmxInspectorRow& Row) = 0;
  // The editor button was pressed; true when the inspector redraws.
  virtual bool CallEditor(const TLmxInspectorRow& Row) = 0;
  // A value was entered. Value may come back changed (a refused name puts
  // the old one back); EnableDefault false: the binding stored it itself.
  virtual void SetValue(const TLmxInspectorRow& Row, std::string& Value, bool& EnableDefault) = 0;
  // Whether a double click on the value may take its default action.
  virtual bool ValueDoubleClick(const TLmxInspectorRow& Row) = 0;
  virtual void ChangeValue(const TLmxInspectorRow& Row, bool Committed) = 0;
};

// What the project window asks of the inspector.
class ILmxInspectorView {
public:
  virtual ~ILmxInspectorView() = default;
  virtual void SetEvents(ILmxInspectorEvents* Events) = 0;
  // The object shown; nullptr empties the inspector.
  virtual void SetInspectedObject(ILmxInspectable* Object) = 0;
  virtual ILmxInspectable* InspectedObject() const = 0;
  // The objects a row's value goes to: the inspected one, or the objects
  // selected together when the inspector shows their common rows.
  virtual std::vector<ILmxInspectable*> SelectedObjects() const {
    if (ILmxInspectable* object = InspectedObject()) return {object};
    return {};
  }
  // Reads every row again.
  virtual void RefreshRows() = 0;
  // Commits an in-place edit in progress.
  virtual void ApplyPendingEdit() = 0;
};

} // namespace shell::projectwnd
