#pragma once
// The previews' zoom box: the zoom steps as a list (25 % to 200 %); a zoom
// between them (a fitted one) shows as read-only text, and Enter adds nothing.

#include <cstdint>

#include <QComboBox>

class TLmxZoomBox : public QComboBox {
public:
  static constexpr int32_t kStep = 25;
  static constexpr int kItems = 8;

  explicit TLmxZoomBox(QWidget* Parent = nullptr);

  // The zoom of a list entry, 0 for none.
  static int32_t ZoomOfEntry(int Index) noexcept;
  // Shows Zoom: its entry, else its text.
  void ShowZoom(int32_t Zoom);
};
