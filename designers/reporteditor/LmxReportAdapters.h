#pragma once
// The report objects as the object inspector sees them: one adapter per
// selected view or band of the report editor, or a page adapter when nothing
// is selected. Each publishes a fixed set of properties, reads and writes
// them on the report model (forms/report), shows positions and sizes in the
// editor's unit, and answers the inspector with German names, value texts,
// value lists and editor buttons.
//
// Geometry stays in the model's pixels: every setter converts its own value
// and touches nothing else, so a value typed in inches never rounds another.
// Every setting lives in the model, so it is saved with the report.

#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "controls/core/LmxInspectable.h"
#include "designers/reporteditor/LmxReportUnits.h"
#include "forms/report/LmxReportModel.h"

namespace designers {

// What the adapters need of the report editor.
class ILmxReportAdapterHost {
public:
  virtual ~ILmxReportAdapterHost() = default;
  virtual void MarkModified() = 0;
  virtual void RedrawPage() = 0;
  // The table idents of the report's tables, in list order.
  virtual QStringList TableIdents() const = 0;
  // The names of the child bands on the current page, in page order.
  virtual QStringList ChildBandNames() const = 0;
};

// The editor's band type number (0-22) of a model band kind, and back
// (false for a type the model has no kind for).
int LmxBandTypeOfKind(nvx::report::TLmxBandKind Kind);
bool LmxBandKindOfType(int BandType, nvx::report::TLmxBandKind& Kind);

// The paper names of the page adapter, in the order of their codes.
QStringList LmxPaperNames();
// The code of a paper name, or false.
bool LmxPaperCodeOfName(const QString& Name, int32_t& Code);
// The name of a paper code, or empty.
QString LmxPaperNameOfCode(int32_t Code);

// ---- the adapters

class TLmxReportAdapter : public QObject, public controls::ILmxInspectable {
public:
  ILmxReportAdapterHost* Designer = nullptr;
  TLmxReportUnit Units = TLmxReportUnit::Pixels;

  virtual QString GetElementType() const = 0;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  void GetName(const QString& PropName, QString& DisplayName) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

protected:
  int32_t ToUnits(int32_t Pixels) const { return PixelsToUnits(Pixels, Units); }
  int32_t ToPixels(int32_t Value) const { return UnitsToPixels(Value, Units); }
  // Marks the report modified, then redraws unless Redraw is false.
  void Changed(bool Redraw = true);
};

// An editor called from a row's dialog button; sets Changed when the value changed.
class TfrViewAsInspectable;
using TLmxAdapterEditor = std::function<void(TfrViewAsInspectable& Sender, bool& Changed)>;

// Views: text, formatted text, picture, line, sub-report; and bands.
class TfrViewAsInspectable : public TLmxReportAdapter {
public:
  nvx::report::TLmxReportView* View = nullptr;
  TLmxAdapterEditor OnEditDataField;
  TLmxAdapterEditor OnEditFillColor;
  TLmxAdapterEditor OnEditFrameColor;

  virtual QString GetDataField() const;
  virtual void SetDataField(const QString& Text);

  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  // Pixel geometry of the view (relative to its band), for the editor's
  // alignment and keyboard moves.
  nvx::report::TLmxRect& Bounds() const { return View->Bounds; }

protected:
  bool IsLine() const { return View->Kind == nvx::report::TLmxViewKind::Line; }
};

class TfrMemoViewAsInspectable final : public TfrViewAsInspectable {
public:
  TLmxAdapterEditor OnEditDisplayFormat;
  QString GetElementType() const override { return u"Text"_qs; }
  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;
};

class TfrRichViewAsInspectable final : public TfrViewAsInspectable {
public:
  QString GetElementType() const override { return u"FormatText"_qs; }
  std::vector<QString> PublishedProperties() const override;
};

class TfrPictureViewAsInspectable final : public TfrViewAsInspectable {
public:
  TLmxAdapterEditor OnEditPicture;
  QString GetElementType() const override { return u"Picture"_qs; }
  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;
};

class TfrLineViewAsInspectable final : public TfrViewAsInspectable {
public:
  QString GetElementType() const override { return u"Line"_qs; }
  std::vector<QString> PublishedProperties() const override;
  void GetName(const QString& PropName, QString& DisplayName) override;
};

class TfrSubReportViewAsInspectable final : public TfrViewAsInspectable {
public:
  QString GetElementType() const override { return u"SubReport"_qs; }
  std::vector<QString> PublishedProperties() const override;
};

class TfrBandViewAsInspectable final : public TLmxReportAdapter {
public:
  nvx::report::TLmxReportBand* Band = nullptr;
  std::function<void(TfrBandViewAsInspectable& Sender, bool& Changed)> OnEditGroupCondition;

  QString GetElementType() const override { return u"Band"_qs; }
  int BandType() const { return LmxBandTypeOfKind(Band->Kind); }

  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
};

class TfrPageAsInspectable final : public TLmxReportAdapter {
public:
  nvx::report::TLmxReportPage* Page = nullptr;
  int PageIndex = 0;

  QString GetElementType() const override { return u"Page"_qs; }
  std::vector<QString> PublishedProperties() const override;
  QString GetPropertyText(const QString& PropName) const override;
  bool SetPropertyText(const QString& PropName, const QString& Text) override;
  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  controls::TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

private:
  // A margin or the column gap in pixels (the model holds tenths of a millimetre).
  int32_t TenthsField(const QString& PropName, int32_t** Field) const;
};

} // namespace designers
