/*
 * Implements the cell editors that show a grid cell's text read-only beside a button opening the
 * column's picture or memo. The base class holds the text field, the column, the export flag, the
 * data source and the window keeper; the two derived classes add their element type and the way
 * their window is built. A click calls the virtual OpenWindow, which goes through OpenWith to the
 * keeper. The caption stored in the element and the text currently shown are separate, so moving
 * the editor over cells does not change what is saved.
 */
#include "controls/picture/LmxControlsGridButtons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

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
using platform::ui::QStringToAnsi;

constexpr int16_t kGridButtonSubKind = 2;

} // namespace

// ---- TLmxGridButtonEdit

TLmxGridButtonEdit::TLmxGridButtonEdit(QWidget* Parent)
    : TLmxControl<QFrame>(Parent, &styles_), text_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The text only displays the cell; the column's content is reached through the button's window.
  text_->setReadOnly(true);
  text_->setFrame(false);
  layout->addWidget(text_, 1);
  button_->setText(u"..."_qs);
  // A click on the button leaves the keyboard focus where it was. Together with the focus proxy
  // below, focus given to the editor goes to the text field and stays there.
  button_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(button_);
  setFocusProxy(text_);
  setAutoFillBackground(true); // opaque over the cell it edits
  SetFrameType(TLmxFrameType::ftNone);
  connect(button_, &QToolButton::clicked, this, [this] {
    // As with the form buttons, an exception must not leave the slot, so it is shown as a message.
    try {
      OpenWindow();
    } catch (const std::exception& Error) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
    }
  });
  // Published without a setter: the value is fixed by the derived class.
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  PublishName();
}

TLmxGridButtonEdit::~TLmxGridButtonEdit() = default;

void TLmxGridButtonEdit::SetFrameType(TLmxFrameType Type) {
  // The border is set on the normal style, from which GetFrameType reads it back, and then copied
  // to the other states. The QFrame shape knows only two cases here: none, or a styled panel for
  // the remaining types.
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  setFrameShape(Type == TLmxFrameType::ftNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TLmxGridButtonEdit::SetDataSource(void* Source) { source_ = static_cast<platform::dataset::TDataSource*>(Source); }

std::string TLmxGridButtonEdit::GetQualifiedFieldName() const {
  if (dataField_.empty() || source_ == nullptr) return {};
  // A data set that is not a TNvxTable has no table name, so the qualified name is empty.
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(source_->DataSet());
  return table != nullptr ? hvExtractBaseName(table->TableName()) + "." + dataField_ : std::string();
}

void TLmxGridButtonEdit::SetDataField(const std::string& Name) {
  if (Name != dataField_) dataField_ = Name;
}

void TLmxGridButtonEdit::SetText(const QString& Text) {
  // Sets both the stored caption and the shown text, while ShowCellText replaces only the shown
  // text. After SetText("Photo") and ShowCellText("(MEMO)"), Text() still gives "Photo" and
  // ShownText() gives "(MEMO)".
  caption_ = Text;
  text_->setText(Text);
}

QString TLmxGridButtonEdit::ShownText() const { return text_->text(); }

void TLmxGridButtonEdit::ShowCellText(const QString& Text) {
  text_->setText(Text);
  // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
  // shows its beginning.
  text_->setCursorPosition(0);
}

QWidget* TLmxGridButtonEdit::OpenWith(const std::function<QWidget*()>& Make) {
  // Make is captured by reference, which holds only because Open calls the function before it
  // returns and does not store it. The title is set when the window is built, so it keeps the
  // column name of that moment.
  return window_.Open([this, &Make]() -> QWidget* {
    QWidget* window = Make();
    if (window != nullptr) window->setWindowTitle(AnsiToQString(dataField_));
    return window;
  });
}

void TLmxGridButtonEdit::ReadFieldElement(const TLmxMaskElement& Element, const std::string& Column,
                                          const std::string& Caption, uint8_t AllowExport) {
  // Reads what both field types share. Column, caption and export flag come as arguments because
  // picture and memo elements hold them in members of their own.
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  SetDataField(Column);
  SetText(AnsiToQString(Caption));
  allowExport_ = AllowExport != 0;
}

// Writes only the shared element part. The derived WriteProperties must add the sub-kind, caption,
// column and export flag, since those members belong to the concrete element type.
void TLmxGridButtonEdit::WriteFieldElement(TLmxMaskElement& Element) {
  WriteCommonElementProperties(Element, *this);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  Element.Color = EncodeElementColor(GetColor(), false);
}

// ---- TLmxImageGridButton

TLmxImageGridButton::TLmxImageGridButton(QWidget* Parent) : TLmxGridButtonEdit(Parent) {}

ILmxMaskControl* TLmxImageGridButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxImageGridButton>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

std::unique_ptr<TLmxMaskElement> TLmxImageGridButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxPictureField>();
}

void TLmxImageGridButton::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  ReadFieldElement(Element, field.ColumnName, field.PictureText, field.AllowExport);
}

void TLmxImageGridButton::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<nvx::forms::TLmxPictureField>(Element, *this);
  WriteFieldElement(Element);
  field.SubKind = kGridButtonSubKind;
  // Saves the caption and not ShownText(), which may hold the text of the cell the editor was last
  // over.
  field.PictureText = QStringToAnsi(Text());
  field.ColumnName = GetDataField();
  field.AllowExport = AllowExport() ? 1 : 0;
}

void TLmxImageGridButton::OpenWindow() {
  // The image gets its export flag, column and source before Reload, so the reload works on the
  // finished setup. Column and source are read when the window is built; an open window is only
  // brought forward.
  OpenWith([this]() -> QWidget* {
    auto* window = new TLmxImageWindow(this);
    TLmxImage& image = window->Image();
    image.SetAllowExport(AllowExport());
    if (image.GetDataField() != GetDataField()) image.SetDataField(GetDataField());
    image.SetDataSource(DataSource());
    image.Provider().Reload();
    return window;
  });
}

// ---- TLmxMemoGridButton

TLmxMemoGridButton::TLmxMemoGridButton(QWidget* Parent) : TLmxGridButtonEdit(Parent) {
  Publish(u"Formatting"_qs, [this] { return formatting_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    // Text other than "True", compared without regard to case, switches formatting off and is
    // still accepted.
    formatting_ = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    return true;
  });
}

ILmxMaskControl* TLmxMemoGridButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxMemoGridButton>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

std::unique_ptr<TLmxMaskElement> TLmxMemoGridButton::CreateElement() {
  return std::make_unique<nvx::forms::TLmxMemoField>();
}

void TLmxMemoGridButton::ReadProperties(const TLmxMaskElement& Element) {
  const auto& field = ElementAs<nvx::forms::TLmxMemoField>(Element, *this);
  ReadFieldElement(Element, field.ColumnName, field.MemoText, field.AllowExport);
  // ReadFieldElement does not cover this flag, which only memo elements have. It is stored
  // inverted: PlainText 1 gives formatting off.
  formatting_ = field.PlainText == 0;
}

void TLmxMemoGridButton::WriteProperties(TLmxMaskElement& Element) {
  auto& field = ElementAs<nvx::forms::TLmxMemoField>(Element, *this);
  WriteFieldElement(Element);
  field.SubKind = kGridButtonSubKind;
  field.MemoText = QStringToAnsi(Text());
  field.ColumnName = GetDataField();
  field.PlainText = formatting_ ? 0 : 1;
  field.AllowExport = AllowExport() ? 1 : 0;
}

bool TLmxMemoGridButton::Filter(const QString& PropName) {
  // These answers are fixed for the memo editor; other names go to the base class. The picture
  // editor has no such override and uses the inherited filter throughout.
  if (PropName == u"DataField"_qs || PropName == u"Formatting"_qs || PropName == u"AllowExport"_qs) return true;
  if (PropName == u"Glyph"_qs || PropName == u"OnClickAction"_qs) return false;
  return TLmxGridButtonEdit::Filter(PropName);
}

void TLmxMemoGridButton::OpenWindow() {
  // An empty maker must not be called, as that throws std::bad_function_call. With a window
  // already open the call goes on, since it is then brought forward without the maker.
  if (!MemoWindowMaker && Window() == nullptr) return;
  OpenWith([this]() -> QWidget* { return MemoWindowMaker(*this, this); });
}

} // namespace controls
