#pragma once
// What the frame needs of its project window: the widget it docks into the
// project panel, the project it shows, and the look-up of an element's node.
// TLmxProjectTreePlaceholder stands in (a plain tree of families and their
// elements) until the project window itself is wired in.

#include <cstdint>
#include <string>
#include <string_view>

#include <QTreeWidget>

class QWidget;
class TLmxProject;
class TLmxProjectElement;
class TLmxProjectFamily;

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
};

// The window kind (node kind) of a project element: 4 form, 5 module, 6 job,
// 7 report, 3 table list.
int32_t LmxWindowKindOf(const TLmxProjectElement& Element);

class TLmxProjectTreePlaceholder : public QTreeWidget, public ILmxProjectWindow {
public:
  explicit TLmxProjectTreePlaceholder(QWidget* Parent = nullptr);

  QWidget& Widget() override { return *this; }
  void SetProject(TLmxProject* Project) override;
  bool FindNode(std::string_view CompleteName, int32_t Kind) const override;
  void SetFamilyUnavailable(const TLmxProjectFamily& Family) override;
  bool Modified() const override { return modified_; }
  void SetModified(bool Value) override { modified_ = Value; }

private:
  TLmxProject* project_ = nullptr;
  bool modified_ = false;
};
