#pragma once
// A printer for the printing tests: no print system, a PDF file instead, A4 at
// 600 dots per inch with unprintable margins of 6 points (50 device units).

#include <string>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

namespace shellpdf {

inline constexpr int kPdfDpi = 600;
inline constexpr double kMarginPoints = 6;

inline void SetUpPdfPrinter(QPrinter& Printer, const std::string& Path,
                            const QPageSize& Size = QPageSize(QPageSize::A4)) {
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(QString::fromStdString(Path));
  Printer.setResolution(kPdfDpi);
  Printer.setPageLayout(QPageLayout(Size, QPageLayout::Portrait,
                                    QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                                    QPageLayout::Point));
}

} // namespace shellpdf
