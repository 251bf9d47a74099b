/*
 * Offers fixed zoom steps and maps between list indexes and percentages; ShowZoom and ZoomOfEntry
 * are inverse for values in the list.
 */
#include "shell/print/LmxZoomBox.h"

#include <QLineEdit>

TLmxZoomBox::TLmxZoomBox(QWidget* Parent) : QComboBox(Parent) {
  setObjectName(QStringLiteral("ZoomComboBox"));
  setEditable(true);
  lineEdit()->setReadOnly(true);
  setInsertPolicy(QComboBox::NoInsert);
  for (int i = 1; i <= kItems; ++i) addItem(QStringLiteral("%1%").arg(i * kStep));
}

int32_t TLmxZoomBox::ZoomOfEntry(int Index) noexcept {
  return Index >= 0 && Index < kItems ? (Index + 1) * kStep : 0;
}

void TLmxZoomBox::ShowZoom(int32_t Zoom) {
  // 75 gives entry 2; 60, 0 and 250 match no entry and appear as text.
  const int item = Zoom % kStep == 0 ? Zoom / kStep - 1 : -1;
  if (item >= 0 && item < kItems) {
    setCurrentIndex(item);
  } else {
    // Clearing the selection also clears the edit, so the text is set afterwards.
    setCurrentIndex(-1);
    setEditText(QStringLiteral("%1%").arg(Zoom));
  }
}
