#include "controls/picture/LmxControlsBlobButtons.h"

#include <utility>

#include <QCloseEvent>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxElementAccess.h"
#include "controls/picture/LmxControlsImage.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"

namespace controls {

namespace {

QString BlobButtonAnsiToQ(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }

constexpr int16_t kPictureFieldButton = 2;

} // namespace

// ---- TLmxImageWindow

TLmxImageWindow::TLmxImageWindow(QWidget* Parent) : QWidget(Parent, Qt::Window), image_(new TLmxImage(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(image_);
  image_->SetFrameType(TLmxFrameType::ftNone);
}

void TLmxImageWindow::closeEvent(QCloseEvent* Event) {
  // Called once: the callback is taken out before it runs.
  const std::function<void(const QRect&)> closing = std::exchange(OnClosing, nullptr);
  if (closing) closing(geometry());
  QWidget::closeEvent(Event);
}

// ---- TLmxDBImageButton

TLmxDBImageButton::TLmxDBImageButton(QWidget* Parent) : TLmxButton(Parent) {
  // The click always opens the window (the data window gives no macro handler).
  connect(this, &QPushButton::clicked, this, [this] {
    try {
      OpenWindow();
    } catch (const std::exception& Error) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
    }
  });
  Publish(u"AllowExport"_qs, [this] { return allowExport_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    allowExport_ = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    return true;
  });
  Publish(u"DataField"_qs, [this] { return BlobButtonAnsiToQ(dataField_); }, [this](const QString& Text) {
    return SetValue(u"DataField"_qs, Text);
  });
}

TLmxDBImageButton::~TLmxDBImageButton() {
  if (window_ == nullptr) return;
  window_->OnClosing = nullptr; // the window never calls a freed button
  delete window_.data();
}

ILmxMaskControl* TLmxDBImageButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBImageButton>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxDBImageButton::SetDataField(const std::string& Name) {
  if (Name != dataField_) dataField_ = Name;
}

void TLmxDBImageButton::SetDataSource(void* Source) { source_ = static_cast<platform::dataset::TDataSource*>(Source); }

std::string TLmxDBImageButton::GetQualifiedFieldName() const {
  if (dataField_.empty() || source_ == nullptr) return {};
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(source_->DataSet());
  return table != nullptr ? hvExtractBaseName(table->TableName()) + "." + dataField_ : std::string();
}

void TLmxDBImageButton::OpenWindow() {
  if (window_ != nullptr) {
    window_->show();
    window_->raise();
    window_->activateWindow();
    return;
  }
  window_ = new TLmxImageWindow(this);
  window_->setWindowTitle(BlobButtonAnsiToQ(dataField_));
  TLmxImage& image = window_->Image();
  image.SetAllowExport(allowExport_);
  if (image.GetDataField() != dataField_) image.SetDataField(dataField_);
  image.SetDataSource(source_);
  image.Provider().Reload();
  window_->OnClosing = [this](const QRect& Bounds) {
    bounds_ = Bounds;
    window_.clear(); // the window frees itself; the next click makes a new one
  };
  if (!bounds_.isNull()) window_->setGeometry(bounds_);
  window_->show();
}

// ---- inspector

QStringList TLmxDBImageButton::GetValuesList(const QString& PropName) {
  if (PropName != u"DataField"_qs) return TLmxButton::GetValuesList(PropName);
  QStringList names;
  auto* dataSet = source_ != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(source_->DataSet()) : nullptr;
  if (dataSet == nullptr) return names;
  auto& defs = dataSet->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (defs.GetItem(i).DataTypeNvx() == nvx::dataset::TNvxDataType::dtBlob) {
      names << BlobButtonAnsiToQ(defs.GetItem(i).Name());
    }
  }
  return names;
}

bool TLmxDBImageButton::Filter(const QString& PropName) {
  if (PropName == u"DataField"_qs || PropName == u"AllowExport"_qs) return true;
  if (PropName == u"Glyph"_qs || PropName == u"OnClickAction"_qs) return false;
  return TLmxButton::Filter(PropName);
}

bool TLmxDBImageButton::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"DataField"_qs) return TLmxButton::SetValue(PropName, Value);
  SetDataField(NvxWideToAnsi(Value.toStdU16String()));
  return true;
}

// ---- element

std::unique_ptr<TLmxMaskElement> TLmxDBImageButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxPictureField>();
}

void TLmxDBImageButton::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetDataField(field.ColumnName);
  setText(BlobButtonAnsiToQ(field.PictureText));
  allowExport_ = field.AllowExport != 0;
}

void TLmxDBImageButton::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  field.SubKind = kPictureFieldButton;
  field.PictureText = NvxWideToAnsi(text().toStdU16String());
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColumnName = dataField_;
  field.AllowExport = allowExport_ ? 1 : 0;
}

} // namespace controls
