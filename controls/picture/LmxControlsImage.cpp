/*
 * Shows a picture in a frame and, when bound to a blob column, lets the user cut, copy, paste,
 * delete, load, save and play what the column holds. The blob provider owned by the control and
 * the file loading methods share picture_, the one place painting takes its graphic from. Popup
 * commands run through RunCommand; those that change the content end in StoreBytes, which moves a
 * browsing dataset into edit state and hands the bytes to the provider. Painting asks Graphic for
 * something drawable and falls back to Message. The property methods at the end translate between
 * inspector texts and the same members.
 */
#include "controls/picture/LmxControlsImage.h"

#include <fstream>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/SoundSink.h"
#include "platform/WaveFile.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Used for both copying and pasting, so a sound put on the clipboard here is recognised again by
// PasteFromClipboard.
const char* const kWaveMime = "audio/wav";

// Blob kinds of the provider.
constexpr uint8_t kKindUnknown = 0, kKindBmp = 1, kKindPcx = 2, kKindWav = 3, kKindWmf = 4, kKindGif = 5, kKindJpg = 6;

// One blob kind as the save dialog offers it: Filter is the dialog's file type text, Extension is
// appended to the suggested file name.
struct TImageSaveFilter {
  uint8_t Kind;
  const char16_t* Filter;
  const char* Extension;
};

// kKindUnknown has no row, so SaveToFileDialog then offers neither a filter nor an extension.
const TImageSaveFilter kImageSaveFilters[] = {
    {kKindBmp, u"Bitmap (*.bmp)", ".bmp"},   {kKindPcx, u"Paintbrush (*.pcx)", ".pcx"},
    {kKindWav, u"Wave (*.wav)", ".wav"},     {kKindWmf, u"Metafiles (*.wmf)", ".wmf"},
    {kKindGif, u"GIF (*.gif)", ".gif"},      {kKindJpg, u"JPEG (*.jpg);;JPEG (*.jpeg)", ".jpg"},
};

// A file's bytes, bounded; false with a message when it cannot be read.
bool ReadImageFile(const std::string& Path, std::vector<uint8_t>& Bytes, QString& Message) {
  std::string content;
  // Files obey the same size limit as blobs. Only exceeding it has its own message; every other
  // failure shares the default one.
  switch (platform::ReadRegularFile(Path, forms::kMaxBlobBytes, content)) {
  case platform::BoundedRead::Ok:
    Bytes.assign(content.begin(), content.end());
    return true;
  case platform::BoundedRead::TooLarge:
    Message = u"Die Datei ist zu groß: "_qs + QString::fromUtf8(Path);
    return false;
  default:
    Message = u"Die Datei kann nicht gelesen werden: "_qs + QString::fromUtf8(Path);
    return false;
  }
}

// The picture of Bytes by the image format rules; none with a message when
// they are no picture that can be shown.
std::unique_ptr<platform::ui::QtGraphic> DecodeImageBytes(const std::vector<uint8_t>& Bytes, QString& Message) {
  // The format is found from the bytes alone, so a wrong file extension does not matter here.
  const forms::TImageFormatRule* rule = forms::TImageFormatRules::Standard().Match(Bytes);
  // A recognised format without a graphic class cannot be drawn and is reported like an unknown
  // one.
  if (rule == nullptr || rule->GraphicClass == forms::TGraphicClass::None) {
    Message = u"Unbekanntes Bildformat"_qs;
    return nullptr;
  }
  std::unique_ptr<platform::ui::QtGraphic> graphic = forms::DecodeGraphic(rule->GraphicClass, Bytes);
  if (graphic == nullptr) Message = u"Das Bild (%1) ist beschädigt oder zu groß"_qs.arg(QString::fromStdString(rule->Description));
  return graphic;
}

// Accepts the null that RawData gives when there is no data, so callers can pass its result
// straight on. Sound is only meaningful when this returns true.
bool WaveBytes(const std::vector<uint8_t>* Bytes, platform::PcmSound& Sound) {
  return Bytes != nullptr && platform::ParseWave(*Bytes, Sound);
}

} // namespace

TLmxImage::TLmxImage(QWidget* Parent)
    : TLmxControl<QFrame>(Parent, &styles_), provider_(std::make_unique<forms::TNvxBlobProvider>()) {
  SetFrameType(TLmxFrameType::ftStandard);
  setFocusPolicy(Qt::StrongFocus);
  // The provider keeps the address of picture_, not a copy, so picture_ must stay in place until
  // the destructor detaches it.
  provider_->SetPicture(&picture_);
  // The callbacks capture this; that holds because the control owns the provider and so outlives
  // it.
  provider_->OnReadGraphic = [this](int32_t) { update(); };
  provider_->OnReloaded = [this] { update(); }; // a record without a picture clears the shown one
  BuildPopupMenu();
  // ActionType and ShowMode go through GetValue and SetValue, so their texts are defined in one
  // place for the inspector and the published properties.
  Publish(u"ActionType"_qs, [this] {
    QString text;
    GetValue(u"ActionType"_qs, text);
    return text;
  }, [this](const QString& Text) { return SetValue(u"ActionType"_qs, Text); });
  Publish(u"AllowExport"_qs, [this] { return allowExport_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    // Any text other than "True", in whatever case, switches export off; no text is rejected.
    allowExport_ = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  Publish(u"DataField"_qs, [this] { return AnsiToQString(GetDataField()); }, [this](const QString& Text) {
    SetDataField(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"FileName"_qs, [this] { return AnsiToQString(fileName_); });
  Publish(u"OnClickAction"_qs, [this] { return AnsiToQString(onClick_); }, [this](const QString& Text) {
    SetOnClickAction(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ShowMode"_qs, [this] {
    QString text;
    GetValue(u"ShowMode"_qs, text);
    return text;
  }, [this](const QString& Text) { return SetValue(u"ShowMode"_qs, Text); });
  PublishName();
}

TLmxImage::~TLmxImage() {
  infoWindow_.reset(); // it hooks the data source through the provider's source
  // Detached before the members are destroyed, so the provider no longer refers to picture_ while
  // it is being torn down.
  provider_->SetPicture(nullptr);
}

// Only the Normal style gets the border directly and the other styles copy it from there, which is
// why GetFrameType can read Normal alone.
void TLmxImage::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  setFrameShape(Type == TLmxFrameType::ftNone ? QFrame::NoFrame : QFrame::Box);
  update();
}

void TLmxImage::SetDataSource(void* Source) {
  provider_->SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  update();
}

// Gives the table's base name, a dot and the column. The result is empty without a column or
// source, and also when the dataset is not a TNvxTable, because the cast then yields null.
std::string TLmxImage::GetQualifiedFieldName() const {
  const platform::dataset::TDataSource* source = provider_->GetDataSource();
  if (GetDataField().empty() || source == nullptr) return {};
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(source->DataSet());
  if (table == nullptr) return {};
  return hvExtractBaseName(table->TableName()) + "." + GetDataField();
}

void TLmxImage::SetOnClickAction(const std::string& Text) {
  onClick_ = Text;
  if (!Text.empty()) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

// ---- settings

void TLmxImage::SetDataField(const std::string& Name) {
  provider_->SetFieldName(Name);
  // Unbinding takes the menu away but leaves the shown picture and fileName_ alone. SetFileName
  // depends on this: it has already stored the new name when it calls here with an empty one.
  if (Name.empty()) {
    AttachPopupMenu(false);
    return;
  }
  ClearPicture();
  fileName_.clear();
  AttachPopupMenu(true);
}

// Stores the name without reading the file; LoadPicture and WriteFileName do the loading.
void TLmxImage::SetFileName(const std::string& Name) {
  fileName_ = Name;
  if (!Name.empty() && !GetDataField().empty()) SetDataField({});
}

TImageShowMode TLmxImage::ShowMode() const noexcept {
  return proportional_ ? TImageShowMode::ismStretch : TImageShowMode::ismNormal;
}

// Both other modes set the same flag, so ismProportional reads back as ismStretch. The menu's
// stretch_ is separate and is not touched.
void TLmxImage::SetShowMode(TImageShowMode Mode) {
  proportional_ = Mode != TImageShowMode::ismNormal;
  update();
}

// ---- what is shown

const platform::ui::QtGraphic* TLmxImage::Graphic() const noexcept {
  const platform::ui::QtGraphic* graphic = picture_.Graphic.get();
  // Any placeholder text of the provider suppresses the graphic as well, so that paintEvent shows
  // the text and the copy command finds no picture.
  if (graphic == nullptr || graphic->IsPlaceholder() || !provider_->PlaceholderText().empty()) return nullptr;
  return graphic;
}

QString TLmxImage::Message() const {
  // A failed load is the more recent news for the user and hides the provider's text until
  // ClearPicture or StoreBytes empties it.
  if (!loadMessage_.isEmpty()) return loadMessage_;
  return QString::fromUtf8(provider_->PlaceholderText());
}

// Resets only what is shown. The column, the provider's field name and fileName_ keep their
// values.
void TLmxImage::ClearPicture() {
  picture_ = {};
  loadMessage_.clear();
  update();
}

void TLmxImage::LoadPicture(const std::string& FileName) {
  std::vector<uint8_t> bytes;
  QString message;
  std::unique_ptr<platform::ui::QtGraphic> graphic;
  // Reading and decoding finish before the old picture is dropped, so message already holds the
  // reason when either step fails.
  if (ReadImageFile(FileName, bytes, message)) graphic = DecodeImageBytes(bytes, message);
  ClearPicture();
  if (graphic == nullptr) {
    // Must follow ClearPicture, which empties loadMessage_. The text is kept for painting and also
    // thrown for the caller.
    loadMessage_ = message;
    throw ELmxImage(QStringToAnsi(message));
  }
  picture_ = {std::move(graphic), std::move(bytes)};
}

void TLmxImage::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  QPainter painter(this);
  const QRect area = contentsRect();
  const platform::ui::QtGraphic* graphic = Graphic();
  if (graphic == nullptr) {
    if (!Message().isEmpty()) painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, Message());
    return;
  }
  QRect target(area.topLeft(), QSize(graphic->Width(), graphic->Height()));
  // stretch_ wins over proportional_ and ignores the aspect ratio; with neither set the picture
  // keeps its own size at the top left.
  if (stretch_) {
    target = area;
  } else if (proportional_) {
    QSize fitted(graphic->Width(), graphic->Height());
    // Scales up as well as down. A 200x100 picture in a 100x100 area at the origin becomes 100x50
    // and, once centred, covers rows 25 to 74.
    fitted.scale(area.size(), Qt::KeepAspectRatio);
    target = QRect(QPoint(0, 0), fitted);
    target.moveCenter(area.center());
  }
  graphic->Paint(painter, target);
}

// ---- language object

int16_t TLmxImage::WriteFileName(const std::string& Name) {
  std::vector<uint8_t> bytes;
  QString message;
  if (!ReadImageFile(Name, bytes, message)) {
    loadMessage_ = message;
    if (GetDataField().empty()) ClearPicture();
    return kLmxImageLoadFailed; // a bound image keeps its column
  }
  const forms::TImageFormatRule* rule = forms::TImageFormatRules::Standard().Match(bytes);
  // A sound has no graphic, so decoding is skipped for it and the test below has to tell it apart
  // from a broken picture.
  const bool sound = rule != nullptr && rule->Kind == kKindWav;
  std::unique_ptr<platform::ui::QtGraphic> graphic = sound ? nullptr : DecodeImageBytes(bytes, message);
  // Without a graphic the write succeeds only for a sound on a bound image: a column can hold a
  // sound, a logo cannot.
  if (graphic == nullptr && !(sound && !GetDataField().empty())) {
    if (GetDataField().empty()) ClearPicture();
    // Set after ClearPicture, which would otherwise erase it.
    loadMessage_ = message;
    return kLmxImageLoadFailed;
  }
  if (GetDataField().empty()) {
    ClearPicture();
    picture_ = {std::move(graphic), std::move(bytes)};
    fileName_ = Name;
    return 0;
  }
  const platform::dataset::TDataSource* source = DataSource();
  // With no source, or one without AutoEdit, the dataset is left untouched. For a sound graphic is
  // null here, so picture_ then carries only the bytes.
  if (source == nullptr || !source->AutoEdit()) {
    ClearPicture(); // only the shown picture changes
    picture_ = {std::move(graphic), std::move(bytes)};
    return 0;
  }
  try {
    // The caller expects a result code, so an exception from the dataset or provider is turned
    // into one and its text is kept for display.
    StoreBytes(bytes);
  } catch (const std::exception& Error) {
    loadMessage_ = QString::fromUtf8(Error.what());
    return kLmxImageLoadFailed;
  }
  AttachPopupMenu(true);
  return 0;
}

void TLmxImage::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  // Index 16 is the file name, the only member handled here; all others go to the common
  // properties.
  if (Index != 16) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  if (Operation == kLmxRead) {
    Record.Output = NvxAnsiToWide(fileName_);
    ResultCode = 0;
    return;
  }
  // Any operation besides read and write leaves ResultCode as the caller set it.
  if (Operation != kLmxWrite) return;
  const auto* name = std::get_if<std::u16string>(&Record.Input);
  // The input is a variant, and only a UTF-16 string is accepted; another kind is refused before
  // any file is opened.
  if (name == nullptr) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  ResultCode = WriteFileName(NvxUtf16ToUtf8(*name));
  update();
}

// ---- data

bool TLmxImage::MayChangeData() const {
  const platform::dataset::TDataSource* source = DataSource();
  // Without a data source there is no dataset whose state could forbid a change.
  if (source == nullptr) return true;
  const platform::dataset::TDataSet* dataSet = source->DataSet();
  // A record being inserted may be filled even when AutoEdit is off.
  return source->AutoEdit() || (dataSet != nullptr && dataSet->State() == platform::dataset::TDataSetState::dsInsert);
}

void TLmxImage::EditDataSet() {
  platform::dataset::TDataSource* source = DataSource();
  platform::dataset::TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
  // Edit is called from dsBrowse only, so a record already being edited or inserted goes on
  // undisturbed.
  if (dataSet != nullptr && dataSet->State() == platform::dataset::TDataSetState::dsBrowse) dataSet->Edit();
}

// Does nothing unless a record is open for change. Paste and load call it after StoreBytes, whose
// EditDataSet has by then moved a browsing dataset into edit state.
void TLmxImage::UpdateRecordOfDataSet() {
  platform::dataset::TDataSource* source = DataSource();
  platform::dataset::TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
  if (dataSet != nullptr && (dataSet->State() == platform::dataset::TDataSetState::dsEdit ||
                             dataSet->State() == platform::dataset::TDataSetState::dsInsert)) {
    dataSet->UpdateRecord();
  }
}

// The common path of paste, load, delete and a bound FileName write. Empty Bytes are valid and
// hand the provider an empty stream, which is how DeleteContent works.
void TLmxImage::StoreBytes(const std::vector<uint8_t>& Bytes) {
  EditDataSet();
  ThvMemoryStream stream;
  if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  // Writing leaves the position at the end, so without this the provider would start reading
  // behind the data.
  stream.SetPosition(0);
  // An older load error would otherwise keep hiding the provider's own text in Message.
  loadMessage_.clear();
  provider_->LoadFromStream(stream);
  update();
}

// Raw data counts even when it gives no graphic, so sounds and undecodable blobs can still be
// saved.
bool TLmxImage::HasContent() const { return Graphic() != nullptr || provider_->RawData() != nullptr; }

bool TLmxImage::HasWave() const {
  platform::PcmSound sound;
  // The kind is checked first, so a blob known to be a picture is never parsed as a sound. For an
  // unknown kind the parser decides.
  return (provider_->Kind() == kKindUnknown || provider_->Kind() == kKindWav) && WaveBytes(provider_->RawData(), sound);
}

// ---- popup menu

void TLmxImage::BuildPopupMenu() {
  menu_ = new QMenu(this);
  // CommandAction indexes commands_ by the enum value, so the calls below must keep the order of
  // TLmxImageCommand. Separators are not pushed: Info is entry 6 of commands_ although it is
  // action 8 of the menu.
  const auto add = [this](const QString& Caption, TLmxImageCommand Command) {
    QAction* action = menu_->addAction(Caption);
    QObject::connect(action, &QAction::triggered, this, [this, Command] { RunCommand(Command); });
    commands_.push_back(action);
  };
  add(u"Ausschneiden"_qs, TLmxImageCommand::Cut);
  add(u"Kopieren"_qs, TLmxImageCommand::Copy);
  add(u"Einfügen"_qs, TLmxImageCommand::Paste);
  add(u"Löschen"_qs, TLmxImageCommand::Delete);
  menu_->addSeparator();
  add(u"Bild/Sound &laden..."_qs, TLmxImageCommand::Load);
  add(u"Bild/Sound &speichern..."_qs, TLmxImageCommand::Save);
  menu_->addSeparator();
  add(u"&Info"_qs, TLmxImageCommand::Info);
  add(u"Sound &abspielen"_qs, TLmxImageCommand::Play);
  add(u"Größe a&npassen"_qs, TLmxImageCommand::Stretch);
  CommandAction(TLmxImageCommand::Stretch)->setCheckable(true);
  // Item states are worked out just before the menu opens, so code that changes the data or
  // settings need not refresh them.
  QObject::connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
  QObject::connect(this, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& At) { menu_->popup(mapToGlobal(At)); });
  // Qt emits customContextMenuRequested only under the custom policy, so the menu stays
  // unreachable until AttachPopupMenu(true).
  setContextMenuPolicy(Qt::NoContextMenu);
}

void TLmxImage::AttachPopupMenu(bool Attach) {
  setContextMenuPolicy(Attach ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

// Cut looks at AutoEdit alone while Paste, Delete and Load use MayChangeData. With AutoEdit off
// and a record being inserted, Paste is enabled and Cut is not. Without allowExport_, Cut, Copy
// and Save are all disabled.
void TLmxImage::UpdateCommands() {
  const bool source = DataSource() == nullptr || DataSource()->AutoEdit();
  const bool change = MayChangeData();
  const bool content = allowExport_ && HasContent();
  const std::pair<TLmxImageCommand, bool> rules[] = {
      {TLmxImageCommand::Cut, allowExport_ && source}, {TLmxImageCommand::Copy, content},
      {TLmxImageCommand::Paste, change},               {TLmxImageCommand::Delete, change},
      {TLmxImageCommand::Load, change},                {TLmxImageCommand::Save, content},
      {TLmxImageCommand::Info, true},                  {TLmxImageCommand::Play, HasWave()},
      {TLmxImageCommand::Stretch, true},
  };
  for (const auto& [command, enabled] : rules) CommandAction(command)->setEnabled(enabled);
  CommandAction(TLmxImageCommand::Stretch)->setChecked(stretch_);
}

void TLmxImage::RunCommand(TLmxImageCommand Command) {
  // Nothing leaves a Qt slot: a failed command is reported.
  try {
    switch (Command) {
    case TLmxImageCommand::Cut:
      // Copying comes first because deleting empties the picture and the provider's data; if
      // copying throws, nothing is deleted.
      CopyToClipboard();
      DeleteContent();
      break;
    case TLmxImageCommand::Copy: CopyToClipboard(); break;
    case TLmxImageCommand::Paste: PasteFromClipboard(); break;
    case TLmxImageCommand::Delete: DeleteContent(); break;
    case TLmxImageCommand::Load: LoadFromFileDialog(); break;
    case TLmxImageCommand::Save: SaveToFileDialog(); break;
    case TLmxImageCommand::Info: ShowInfo(); break;
    case TLmxImageCommand::Play: PlaySound(); break;
    case TLmxImageCommand::Stretch:
      stretch_ = !stretch_;
      update();
      break;
    }
  } catch (const std::exception& Error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
}

void TLmxImage::CopyToClipboard() {
  auto mime = std::make_unique<QMimeData>();
  // Sounds travel as their raw bytes, pictures as decoded image data plus PNG and BMP encodings
  // for programs that look for those types. With nothing to copy, the clipboard keeps its former
  // content.
  if (provider_->Extension() == "wav") {
    const std::vector<uint8_t>* bytes = provider_->RawData();
    if (bytes == nullptr) return;
    mime->setData(QString::fromLatin1(kWaveMime), QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                             static_cast<qsizetype>(bytes->size())));
  } else {
    const platform::ui::QtGraphic* graphic = Graphic();
    if (graphic == nullptr) return;
    mime->setImageData(graphic->Image());
    for (const char* format : {"png", "bmp"}) {
      QByteArray encoded;
      QBuffer buffer(&encoded);
      buffer.open(QIODevice::WriteOnly);
      graphic->Image().save(&buffer, format);
      mime->setData(u"image/"_qs + QString::fromLatin1(format), encoded);
    }
  }
  // The clipboard takes ownership of the object, hence the release.
  QApplication::clipboard()->setMimeData(mime.release());
}

void TLmxImage::PasteFromClipboard() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (mime == nullptr) return;
  std::vector<uint8_t> bytes;
  // Sound is looked for before images. Content of neither type returns early and leaves the column
  // unchanged.
  if (mime->hasFormat(QString::fromLatin1(kWaveMime))) {
    const QByteArray wave = mime->data(QString::fromLatin1(kWaveMime));
    bytes.assign(wave.begin(), wave.end());
  } else if (mime->hasImage()) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // A pasted picture is stored as BMP whatever format it was copied from.
    qvariant_cast<QImage>(mime->imageData()).save(&buffer, "BMP");
    bytes.assign(encoded.begin(), encoded.end());
  } else {
    return;
  }
  StoreBytes(bytes);
  UpdateRecordOfDataSet();
}

// Clears the display and then stores empty bytes, so the column is emptied along with the view.
void TLmxImage::DeleteContent() {
  ClearPicture();
  StoreBytes({});
}

void TLmxImage::LoadFromFileDialog() {
  const std::optional<QString> chosen = DialogService::OpenFileName(
      this, u"Bild/Sound laden"_qs, u"Bild/Sound (*.gif *.jpg *.jpeg *.bmp *.wmf *.wav)"_qs, 1, QString());
  if (!chosen) return;
  const std::string path = chosen->toStdString();
  std::vector<uint8_t> bytes;
  QString message;
  if (!ReadImageFile(path, bytes, message)) throw ELmxImage(message.toStdString());
  const bool wave = chosen->endsWith(u".wav"_qs, Qt::CaseInsensitive);
  // Decoding serves only as a test here and its result is dropped; a file that fails throws before
  // the column is touched. Sounds could not pass it, so a .wav name skips it, and HasWave parses
  // the bytes when the menu next opens.
  if (!wave && DecodeImageBytes(bytes, message) == nullptr) {
    const qsizetype dot = chosen->lastIndexOf(u'.');
    throw ELmxImage(QStringToAnsi(u"Unbekanntes Dateiformat "_qs + (dot >= 0 ? chosen->mid(dot) : QString())));
  }
  StoreBytes(bytes); // embedded
  UpdateRecordOfDataSet();
}

void TLmxImage::SaveToFileDialog() {
  QString filter, extension;
  // The blob kind picks filter and extension: for a GIF in column Foto the dialog suggests
  // "Foto.gif".
  for (const TImageSaveFilter& entry : kImageSaveFilters) {
    if (entry.Kind != provider_->Kind()) continue;
    filter = QString::fromUtf16(entry.Filter);
    extension = QString::fromLatin1(entry.Extension);
  }
  const std::optional<QString> chosen =
      DialogService::SaveFileName(this, u"Bild/Sound speichern"_qs, filter, 1, AnsiToQString(GetDataField()) + extension);
  if (!chosen) return;
  // The provider's bytes come first, then those kept with the shown picture. They are written
  // unconverted, whatever extension the user types.
  const std::vector<uint8_t>* bytes = provider_->RawData() != nullptr ? provider_->RawData() : &picture_.Encoded;
  std::ofstream file(chosen->toStdString(), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // A failed open leaves the stream in a failed state too, so it also ends here.
  if (!file) throw ELmxImage("Die Datei kann nicht geschrieben werden: " + QStringToAnsi(*chosen));
}

void TLmxImage::ShowInfo() {
  // The window is made on first use and then kept, so later calls only bring it to the front.
  if (infoWindow_ == nullptr && InfoWindowMaker) infoWindow_ = InfoWindowMaker(*provider_, DataSource());
  if (infoWindow_ == nullptr) return;
  infoWindow_->show();
  infoWindow_->raise();
}

void TLmxImage::PlaySound() {
  platform::PcmSound sound;
  // Missing or unparsable data ends silently, without an error message.
  if (!WaveBytes(provider_->RawData(), sound)) return; // only RIFF/WAVE data is played
  platform::CurrentSoundSink()->Play(sound);
}

// ---- inspector

TLmxButtonType TLmxImage::GetButtonType(const QString& PropName) {
  if (PropName == u"Picture"_qs) return TLmxButtonType::Dialog;
  if (PropName == u"DataField"_qs || PropName == u"ActionType"_qs || PropName == u"ShowMode"_qs) {
    return TLmxButtonType::DropDown;
  }
  return TLmxControl::GetButtonType(PropName);
}

void TLmxImage::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"ShowMode"_qs) {
    Text = proportional_ ? u"SeitenAnpassen"_qs : u"Original"_qs;
  } else if (PropName == u"ActionType"_qs) {
    Text = actionType_ == TLmxActionType::atUrl ? u"URL"_qs : u"Makro"_qs;
  } else if (PropName == u"Picture"_qs) {
    // Empty without a graphic, even if a file name is set; a linked logo whose file did not load
    // therefore shows no text.
    Text = picture_.Graphic == nullptr ? QString() : embedded_ ? u"Eingebettet"_qs : AnsiToQString(fileName_);
  } else {
    TLmxControl::GetValue(PropName, Text);
  }
}

QStringList TLmxImage::GetValuesList(const QString& PropName) {
  if (PropName == u"ActionType"_qs) return {u"Makro"_qs, u"URL"_qs};
  if (PropName == u"ShowMode"_qs) return {u"Original"_qs, u"SeitenAnpassen"_qs};
  if (PropName != u"DataField"_qs) return TLmxControl::GetValuesList(PropName);
  QStringList names;
  platform::dataset::TDataSource* source = DataSource();
  // Only a TNvxDataSet has the field definitions needed; with any other dataset or none the list
  // is empty. Just blob columns are offered, since the picture comes from a blob.
  auto* dataSet = source != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(source->DataSet()) : nullptr;
  if (dataSet == nullptr) return names;
  auto& defs = dataSet->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    if (defs.GetItem(i).DataTypeNvx() == TNvxDataType::dtBlob) names << AnsiToQString(defs.GetItem(i).Name());
  }
  return names;
}

bool TLmxImage::Filter(const QString& PropName) {
  static const QStringList always{u"ShowMode"_qs, u"ActionType"_qs, u"AllowExport"_qs,  u"DataField"_qs,
                                  u"FileName"_qs, u"Picture"_qs,    u"OnClickAction"_qs};
  static const QStringList bound{u"EnableCondition"_qs, u"EnableNewOnly"_qs, u"OnChangeAction"_qs,
                                 u"OnDblClickAction"_qs, u"OnEnterAction"_qs, u"OnExitAction"_qs};
  if (always.contains(PropName)) return true;
  // These settings are stored in picture fields and not in logos, so they appear only while a
  // column is bound.
  if (bound.contains(PropName)) return !GetDataField().empty();
  return TLmxControl::Filter(PropName);
}

bool TLmxImage::GetReadOnly(const QString& PropName) {
  return PropName == u"FileName"_qs || TLmxControl::GetReadOnly(PropName);
}

bool TLmxImage::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"ShowMode"_qs) {
    // Every text but "Original" means proportional, and below every text but "URL" means macro, so
    // unknown values are accepted.
    SetShowMode(Value == u"Original"_qs ? TImageShowMode::ismNormal : TImageShowMode::ismProportional);
  } else if (PropName == u"ActionType"_qs) {
    actionType_ = Value == u"URL"_qs ? TLmxActionType::atUrl : TLmxActionType::atMacro;
  } else if (PropName == u"DataField"_qs) {
    SetDataField(QStringToAnsi(Value));
  } else if (PropName == u"Picture"_qs) {
    // Unbinding leaves the shown picture in place, so an empty value needs the separate
    // ClearPicture.
    SetDataField({});
    if (Value.isEmpty()) ClearPicture();
  } else {
    return TLmxControl::SetValue(PropName, Value);
  }
  return true;
}

} // namespace controls
