#pragma once
// How the object inspector sees a control. ILmxInspectable is the one
// reflection interface of inspected objects: the published properties in
// declaration order with their values as text, and the nine questions the
// inspector asks (display name, button, value text, choices, filter,
// read-only, editor, taking a value over). TLmxInspectableImpl answers for
// the properties all controls share; each class answers its own first.
//
// Property names are the published names (FrameType, LmxName); display
// names and value texts are German and exact.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace controls {

class ILmxMaskControl;

enum class TLmxButtonType : uint8_t { None = 0, DropDown = 1, UpDown = 2, Dialog = 3 };

class ILmxInspectable {
public:
  ILmxInspectable(const ILmxInspectable&) = delete;
  ILmxInspectable& operator=(const ILmxInspectable&) = delete;

  // ---- reflection: published properties, values as text
  virtual std::vector<QString> PublishedProperties() const = 0;
  virtual QString GetPropertyText(const QString& PropName) const = 0;
  // False when the property is unknown or the text no value of it.
  virtual bool SetPropertyText(const QString& PropName, const QString& Text) = 0;

  // ---- the inspector's questions
  virtual bool CallEditor(const QString& PropName, bool& CallDefault) = 0;
  virtual bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) = 0;
  virtual void GetName(const QString& PropName, QString& DisplayName) = 0;
  virtual TLmxButtonType GetButtonType(const QString& PropName) = 0;
  virtual void GetValue(const QString& PropName, QString& Text) = 0;
  virtual QStringList GetValuesList(const QString& PropName) = 0;
  virtual bool Filter(const QString& PropName) = 0;
  virtual bool GetReadOnly(const QString& PropName) = 0;
  virtual bool SetValue(const QString& PropName, const QString& Value) = 0;

protected:
  ILmxInspectable() = default;
  ~ILmxInspectable() = default;
};

// What a control asks of the window that owns it (a data window implements
// it on its owner): whether a text names something of the window's table
// (a column, or any expression the engine accepts there), and the names of
// the form's formats.
class ILmxFormContext {
public:
  virtual ~ILmxFormContext() = default;
  virtual bool IsTableIdentifier(const QString& Name) const = 0;
  // The name of format FontNo, or nothing when the form has no such format.
  virtual bool FormatName(int32_t FontNo, QString& Name) const = 0;
};

// The German display name of a property or value name; others unchanged.
QString TranslatePropertyName(const QString& Name);
// The German frame names, in frame-type order.
const QStringList& FrameTypeNames();

class TLmxInspectableImpl {
public:
  explicit TLmxInspectableImpl(ILmxMaskControl& Control) : control_(Control) {}
  virtual ~TLmxInspectableImpl() = default;

  bool CallEditor(const QString& PropName, bool& CallDefault);
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled);
  void GetName(const QString& PropName, QString& DisplayName);
  TLmxButtonType GetButtonType(const QString& PropName);
  void GetValue(const QString& PropName, QString& Text);
  QStringList GetValuesList(const QString& PropName);
  virtual bool IsCommonProperty(const QString& PropName) const;
  bool GetReadOnly(const QString& PropName);
  bool SetValue(const QString& PropName, const QString& Value);

  // The identifier a new action of the element gets: its name without blanks
  // followed by Suffix, made a valid language identifier.
  static QString NewActionName(const std::string& ElementName, const QString& Suffix);

private:
  bool RefusedName(const QString& Value);
  ILmxMaskControl& control_;
};

// The owner of a control as form context, or null.
ILmxFormContext* FormContextOf(ILmxMaskControl& Control) noexcept;

} // namespace controls
