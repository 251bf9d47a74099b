/*
 * Implements the form buttons that open a picture or memo column in a separate window, together
 * with the keeper that manages that window. A click runs OpenWindow, which passes the keeper a
 * function that builds the window; the keeper calls it only when none is open. The button's
 * column, export flag and data source are therefore read when a window is built, and later changes
 * do not reach one already open through this code. ReadProperties and WriteProperties carry the
 * settings between a button and its form element and must stay in step with each other.
 */
#include "controls/picture/LmxControlsBlobButtons.h"

#include <optional>

#include <QEvent>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxElementAccess.h"
#include "controls/picture/LmxControlsImage.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

using platform::ui::AnsiToQString;

constexpr int16_t kBlobFieldButton = 2;

// The columns of that type of the data set of Source, in definition order.
QStringList BlobButtonColumns(platform::dataset::TDataSource* Source, nvx::dataset::TNvxDataType Type) {
  QStringList names;
  // The cast also gives null when the source has no data set, so a missing data set and one of
  // another class both end in an empty list.
  auto* dataSet = Source != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(Source->DataSet()) : nullptr;
  if (dataSet == nullptr) return names;
  auto& defs = dataSet->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (defs.GetItem(i).DataTypeNvx() == Type) names << AnsiToQString(defs.GetItem(i).Name());
  }
  return names;
}

// "Table.Column" of a button's column, or empty.
std::string BlobButtonQualifiedName(const platform::dataset::TDataSource* Source, const std::string& Column) {
  if (Column.empty() || Source == nullptr) return {};
  // Only a TNvxTable has a table name to put before the column; with another kind of data set the
  // result is empty.
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(Source->DataSet());
  return table != nullptr ? hvExtractBaseName(table->TableName()) + "." + Column : std::string();
}

// Whether the inspector shows PropName of a blob button; none: as TLmxButton.
std::optional<bool> BlobButtonShows(const QString& PropName) {
  // The callers use value_or with TLmxButton::Filter, and value_or evaluates its argument first,
  // so the base filter runs even when the answer is settled here.
  if (PropName == u"DataField"_qs || PropName == u"AllowExport"_qs) return true;
  if (PropName == u"Glyph"_qs || PropName == u"OnClickAction"_qs) return false;
  return std::nullopt;
}

} // namespace

// ---- TLmxButtonWindow

TLmxButtonWindow::~TLmxButtonWindow() {
  // The guarded pointer is null if the window has closed or was destroyed by someone else. As a
  // member of the button, this keeper is destroyed before the button's QWidget base deletes its
  // children, so a child window is deleted here and has left the child list by then.
  if (window_ == nullptr) return;
  window_->removeEventFilter(this); // its closing reaches no freed button
  delete window_.data();
}

QWidget* TLmxButtonWindow::Open(const std::function<QWidget*()>& Make) {
  if (window_ != nullptr) {
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
  }
  // Make runs only when no window is open. If it returns null, neither the pointer nor the
  // remembered bounds change, and the next call tries again.
  QWidget* window = Make();
  if (window == nullptr) return nullptr;
  window_ = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->installEventFilter(this);
  // The bounds are applied before show, so the window appears directly at its old place. They are
  // null until a first window has been closed, and the window then keeps its own size.
  if (!bounds_.isNull()) window->setGeometry(bounds_);
  window->show();
  return window;
}

bool TLmxButtonWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == window_ && Event->type() == QEvent::Close) {
    // The filter sees the event before the window does, so the geometry can still be read. Both
    // geometry() and setGeometry() measure without the window frame, so the stored value can be
    // passed back unchanged.
    bounds_ = window_->geometry();
    // With WA_DeleteOnClose the window is destroyed later, from the event loop. Waiting for the
    // guarded pointer to clear itself would let an Open in between bring forward a window that is
    // about to go.
    window_->removeEventFilter(this);
    window_.clear(); // the window frees itself; the next open makes a new one
  }
  // The base filter returns false, so the event goes on to the window and the closing takes its
  // course.
  return QObject::eventFilter(Watched, Event);
}

// ---- TLmxImageWindow

TLmxImageWindow::TLmxImageWindow(QWidget* Parent) : QWidget(Parent, Qt::Window), image_(new TLmxImage(this)) {
  // Qt::Window makes this a top-level window although it has a parent; the parent still owns it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(image_);
  image_->SetFrameType(TLmxFrameType::ftNone);
}

// ---- TLmxDBImageButton

TLmxDBImageButton::TLmxDBImageButton(QWidget* Parent) : TLmxButton(Parent) {
  // The click always opens the window (the data window gives no macro handler).
  connect(this, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions leaving a slot, so a failure while opening ends here as a
    // message.
    try {
      OpenWindow();
    } catch (const std::exception& Error) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
    }
  });
  Publish(u"AllowExport"_qs, [this] { return allowExport_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    // Only "True", in upper or lower case, switches the flag on. Other text, "1" or "Yes" for
    // example, switches it off and is still accepted.
    allowExport_ = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    return true;
  });
  // Writing goes through SetValue, so the text is converted to the ANSI column name in one place.
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    return SetValue(u"DataField"_qs, Text);
  });
}

TLmxDBImageButton::~TLmxDBImageButton() = default;

ILmxMaskControl* TLmxDBImageButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBImageButton>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxDBImageButton::SetDataField(const std::string& Name) {
  if (Name != dataField_) dataField_ = Name;
}

// The pointer arrives untyped and is not checked: the caller must have converted a TDataSource* to
// void*, since a pointer to another type would be misread.
void TLmxDBImageButton::SetDataSource(void* Source) { source_ = static_cast<platform::dataset::TDataSource*>(Source); }

std::string TLmxDBImageButton::GetQualifiedFieldName() const { return BlobButtonQualifiedName(source_, dataField_); }

// Sets up the image control completely before Reload: export flag, then column, then source.
// Reload comes last because it needs the column and source in place. When a window is already
// open, the function is not called and the click only brings that window forward.
void TLmxDBImageButton::OpenWindow() {
  window_.Open([this]() -> QWidget* {
    auto* window = new TLmxImageWindow(this);
    window->setWindowTitle(AnsiToQString(dataField_));
    TLmxImage& image = window->Image();
    image.SetAllowExport(allowExport_);
    if (image.GetDataField() != dataField_) image.SetDataField(dataField_);
    image.SetDataSource(source_);
    image.Provider().Reload();
    return window;
  });
}

// ---- inspector

QStringList TLmxDBImageButton::GetValuesList(const QString& PropName) {
  if (PropName != u"DataField"_qs) return TLmxButton::GetValuesList(PropName);
  // Offers only blob columns; the memo button asks for dtMemo in the same way.
  return BlobButtonColumns(source_, nvx::dataset::TNvxDataType::dtBlob);
}

bool TLmxDBImageButton::Filter(const QString& PropName) {
  return BlobButtonShows(PropName).value_or(TLmxButton::Filter(PropName));
}

bool TLmxDBImageButton::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"DataField"_qs) return TLmxButton::SetValue(PropName, Value);
  // The name is taken over without a check against the data set, so a column that does not exist
  // is accepted too.
  SetDataField(NvxWideToAnsi(Value.toStdU16String()));
  return true;
}

// ---- element

std::unique_ptr<TLmxMaskElement> TLmxDBImageButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxPictureField>();
}

void TLmxDBImageButton::ReadProperties(const TLmxMaskElement& Element) {
  // Element must be a picture field, the type CreateElement makes. Its own members are reached
  // through this reference, the shared ones through Element.
  const auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetDataField(field.ColumnName);
  setText(AnsiToQString(field.PictureText));
  allowExport_ = field.AllowExport != 0;
}

void TLmxDBImageButton::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  // The sub-kind marks the field as one shown as a button. ReadProperties does not check it.
  field.SubKind = kBlobFieldButton;
  field.PictureText = NvxWideToAnsi(text().toStdU16String());
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColumnName = dataField_;
  // Reading takes a nonzero value as true, so a stored 5 is written back as 1.
  field.AllowExport = allowExport_ ? 1 : 0;
}

// ---- TLmxDBMemoButton

TLmxDBMemoButton::TLmxDBMemoButton(QWidget* Parent) : TLmxButton(Parent) {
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
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    return SetValue(u"DataField"_qs, Text);
  });
  Publish(u"Formatting"_qs, [this] { return formatting_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    formatting_ = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    return true;
  });
}

ILmxMaskControl* TLmxDBMemoButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBMemoButton>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxDBMemoButton::SetDataField(const std::string& Name) {
  if (Name != dataField_) dataField_ = Name;
}

std::string TLmxDBMemoButton::GetQualifiedFieldName() const { return BlobButtonQualifiedName(source_, dataField_); }

void TLmxDBMemoButton::OpenWindow() {
  // Without a maker, calling MemoWindowMaker would throw std::bad_function_call and the click
  // would show an error message. A window that is already open can still be brought forward,
  // because Open then does not call the maker.
  if (!MemoWindowMaker && window_.Window() == nullptr) return;
  window_.Open([this]() -> QWidget* {
    QWidget* window = MemoWindowMaker(*this, this);
    // The maker may return null; Open then shows nothing and the click has no effect.
    if (window != nullptr) window->setWindowTitle(AnsiToQString(dataField_));
    return window;
  });
}

QStringList TLmxDBMemoButton::GetValuesList(const QString& PropName) {
  if (PropName != u"DataField"_qs) return TLmxButton::GetValuesList(PropName);
  return BlobButtonColumns(source_, nvx::dataset::TNvxDataType::dtMemo);
}

bool TLmxDBMemoButton::Filter(const QString& PropName) {
  // Only the memo button has this property; the answers shared with the picture button come from
  // BlobButtonShows.
  if (PropName == u"Formatting"_qs) return true;
  return BlobButtonShows(PropName).value_or(TLmxButton::Filter(PropName));
}

bool TLmxDBMemoButton::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"DataField"_qs) return TLmxButton::SetValue(PropName, Value);
  SetDataField(NvxWideToAnsi(Value.toStdU16String()));
  return true;
}

std::unique_ptr<TLmxMaskElement> TLmxDBMemoButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxMemoField>();
}

void TLmxDBMemoButton::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<nvx::forms::TLmxMemoField>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetDataField(field.ColumnName);
  setText(AnsiToQString(field.MemoText));
  // The element stores the opposite of the property: PlainText 0 means formatting is on.
  // WriteProperties turns it round again, and both places must change together.
  formatting_ = field.PlainText == 0;
  allowExport_ = field.AllowExport != 0;
}

void TLmxDBMemoButton::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<nvx::forms::TLmxMemoField>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  field.SubKind = kBlobFieldButton;
  field.MemoText = NvxWideToAnsi(text().toStdU16String());
  Element.Color = EncodeElementColor(GetColor(), false);
  field.ColumnName = dataField_;
  field.PlainText = formatting_ ? 0 : 1;
  field.AllowExport = allowExport_ ? 1 : 0;
}

} // namespace controls
