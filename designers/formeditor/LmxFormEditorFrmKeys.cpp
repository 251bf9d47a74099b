// The form editor's keyboard on the designed window, and finding an element.
#include <QTabWidget>

#include "controls/core/LmxMaskControl.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"

namespace designers {

namespace {

// The step of an arrow key: (dx, dy); (0, 0) for any other key.
QPoint ArrowStep(int Key, int Step) {
  switch (Key) {
    case Qt::Key_Left: return {-Step, 0};
    case Qt::Key_Up: return {0, -Step};
    case Qt::Key_Right: return {Step, 0};
    case Qt::Key_Down: return {0, Step};
    default: return {0, 0};
  }
}

} // namespace

bool TLmxFormEditorForm::FormDesignerKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
  if (!designer_ || designer_->SelectionCount() == 0) return false;
  const int step = designer_->SnapToGrid() ? designer_->GridStep() : 1;
  const QPoint delta = ArrowStep(Key, step);
  const bool arrow = !delta.isNull();
  if (Modifiers.testFlag(Qt::ControlModifier)) {
    // Ctrl wins over Shift.
    if (arrow) {
      designer_->MoveSelection(delta.x(), delta.y()); // the designed window stays
      SetModified(true);
      return true;
    }
    if (Key == Qt::Key_F && Modifiers.testFlag(Qt::ShiftModifier)) {
      FindElement();
      return true;
    }
    if (Key == Qt::Key_F) {
      SelectWindowSilently();
      return true;
    }
    if (Key == Qt::Key_M) {
      FindElement();
      return true;
    }
    return false;
  }
  if (Modifiers.testFlag(Qt::ShiftModifier)) {
    if (arrow) {
      designer_->ResizeSelection(delta.x(), delta.y());
      SetModified(true); // a resize by keys is a change like any other
    }
    designer_->UpdateGrabs();
    return arrow;
  }
  return false;
}

void TLmxFormEditorForm::ShowPageOf(QWidget& Control) {
  // From the inside out: every sheet that holds the control becomes its
  // page control's active page.
  for (QWidget* widget = &Control; widget && widget != dataWindow_; widget = widget->parentWidget())
    if (auto* pages = qobject_cast<QTabWidget*>(widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr))
      if (pages->indexOf(widget) >= 0) pages->setCurrentWidget(widget);
}

void TLmxFormEditorForm::FindElement() {
  const std::optional<QString> name =
      platform::ui::DialogService::Input(this, QStringLiteral("Suche Formularelement"), QStringLiteral("Elementname"), {});
  if (!name) return;
  controls::ILmxMaskControl* control = dataWindow_->FindControlByName(NvxWideToAnsi(name->toStdU16String()));
  if (!control) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                         QStringLiteral("Element nicht gefunden"));
    return;
  }
  ShowPageOf(control->Widget());
  designer_->SelectOnly(&control->Widget());
  designer_->UpdateGrabs();
}

} // namespace designers
