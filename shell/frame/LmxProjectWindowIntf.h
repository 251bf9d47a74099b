#pragma once
// What the frame needs of its project window: the widget it docks into the
// project panel, the project it shows, and the look-up of an element's node.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class TLmxProject;
class TLmxProjectFamily;
class TLmxProjectForm;
class TLmxStandardForm;
namespace nvx::dataset {
class TNvxTable;
}

class ILmxProjectWindow {
public:
  virtual ~ILmxProjectWindow() = default;
  virtual QWidget& Widget() = 0;
  // Null: no project.
  virtual void SetProject(TLmxProject* Project) = 0;
  // Whether the project has an element of that complete name (case blind) and
  // window kind.
  virtual bool FindNode(std::string_view CompleteName, int32_t Kind) const = 0;
  virtual void SetFamilyUnavailable(const TLmxProjectFamily& Family) = 0;
  // Unsaved changes of the project.
  virtual bool Modified() const = 0;
  virtual void SetModified(bool Value) = 0;
  // The project changed outside the window: its tree anew, marked changed.
  virtual void ProjectChanged() {}
  // The form's module file, made from the template when missing.
  virtual void EnsureFormModule(TLmxProjectForm& /*Form*/) {}
  // Selects the node of that complete name and kind; false when none.
  virtual bool SelectNode(std::string_view /*CompleteName*/, int32_t /*Kind*/) { return false; }
  // The height of the inspector below the tree; -1: none.
  virtual int InspectorHeight() const { return -1; }
  virtual void SetInspectorHeight(int /*Height*/) {}
  // The inspector below the tree goes to the active window (it shows an
  // editor's selection and answers through the editor) and comes back.
  virtual void LendInspector(TLmxStandardForm& /*Window*/) {}
  virtual void TakeBackInspector(TLmxStandardForm& /*Window*/) {}
  // The frame's open tables changed (its database explorer shows them); the
  // window keeps no table past the next call.
  virtual void SetTables(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& /*Tables*/) {}
};
