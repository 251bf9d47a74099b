#pragma once
// An owner that stands for a data window: it names its table's columns and
// its form's formats.

#include <QStringList>

#include "controls/core/LmxInspectable.h"
#include "platform/ui/UiOwner.h"

namespace controls::test {

class FakeDataWindow final : public platform::ui::TUiOwner, public ILmxFormContext {
public:
  bool IsTableIdentifier(const QString& Name) const override { return columns.contains(Name, Qt::CaseInsensitive); }
  bool FormatName(int32_t FontNo, QString& Name) const override {
    if (FontNo < 0 || FontNo >= formats.size()) return false;
    Name = formats.at(FontNo);
    return true;
  }
  QStringList columns;
  QStringList formats;
};

} // namespace controls::test
