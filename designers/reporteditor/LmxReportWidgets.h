#pragma once
// The widgets of the report designer: the paper of a page (the surface's
// root, with margins and grid dots), a band as a strip across it, and a view
// inside its band. Each draws from the report model; positions are the
// model's pixels (report units) one to one.

#include <functional>

#include <QWidget>

#include "forms/report/LmxReportModel.h"

namespace designers {

class TLmxReportPageWidget : public QWidget {
public:
  explicit TLmxReportPageWidget(QWidget* Parent = nullptr);
  const nvx::report::TLmxReportPage* Page = nullptr;
  int GridStep = 4;
  bool ShowGrid = true;

protected:
  void paintEvent(QPaintEvent* Event) override;
};

class TLmxBandStrip : public QWidget {
public:
  TLmxBandStrip(int BandIndex, QWidget* Parent);
  const int BandIndex;
  const nvx::report::TLmxReportBand* Band = nullptr;
  // A field dropped from the field list: its text and the point in the band.
  std::function<void(TLmxBandStrip& Strip, const QString& Text, const QPoint& Pos)> OnFieldDropped;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};

class TLmxViewWidget : public QWidget {
public:
  TLmxViewWidget(int BandIndex, int ViewIndex, QWidget* Parent);
  const int BandIndex;
  const int ViewIndex;
  const nvx::report::TLmxReportView* View = nullptr;

protected:
  void paintEvent(QPaintEvent* Event) override;
};

// The text a field of the field list stands for: "[Table.Field]" without
// double quotes.
QString LmxFieldDropText(const QString& Table, const QString& Field);
// The mime type of a field dragged from the field list.
inline constexpr const char* kLmxReportFieldMime = "application/x-norvex-report-field";

} // namespace designers
