#pragma once
// A project object (shell/project's ILmxInspectable: code page 1252 texts,
// optional value lists) seen as the controls' controls::ILmxInspectable, so
// that one inspector serves both. The adapter is a QObject: the window that
// makes one frees it together with the project object, and an inspector
// showing it (with the adapter as guard) empties itself.

#include <QObject>

#include "controls/core/LmxInspectable.h"
#include "shell/project/LmxInspectable.h"

namespace designers {

class TLmxProjectInspectable final : public QObject, public controls::ILmxInspectable {
public:
  explicit TLmxProjectInspectable(::ILmxInspectable& Object, QObject* Parent = nullptr)
      : QObject(Parent), object_(Object) {}
  ~TLmxProjectInspectable() override = default;

  ::ILmxInspectable& Object() const noexcept { return object_; }

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  void GetName(const QString& PropName, QString& DisplayName) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

private:
  ::ILmxInspectable& object_;
};

} // namespace designers
