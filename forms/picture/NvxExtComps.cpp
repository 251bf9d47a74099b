/*
 * Recognises the format of a picture held in a blob field, decodes it for display and writes it
 * back to the field. TNvxBlobProvider hangs on a field data link: a change of data or activity
 * runs Reload, which reads the blob and passes it to DecodeBytes, and the link's update request
 * runs WriteBack. DecodeBytes picks a rule by the first four bytes and leaves the original bytes
 * either in the picture's Encoded or, when no picture could be made, in rawData_. WriteBack stores
 * those bytes unchanged, or a link if linkedFile_ names a file.
 */
#include "forms/picture/NvxExtComps.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "api/dataset/NvxDataSet.h"
#include "forms/picture/Pcxctrl.h"
#include "platform/BoundedRead.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/PictureDecoder.h"

namespace forms {
namespace {

using platform::ui::QtGraphic;
using TBlobBytes = std::vector<std::uint8_t>;

constexpr const char* kUnknownFormat = "Unbekanntes Bildformat";
// Appended directly, hence the leading space: a wave file shows "[Windows Wave kann nicht
// dargestellt werden]".
constexpr const char* kCannotShow = " kann nicht dargestellt werden"; // after the rule's description
constexpr const char* kCannotLinkForeign = "Cannot link blobs to non-Norvex tables";

// Little-endian, so a blob starting with "BM" (0x42, 0x4D) has 0x4D42 in the low half of its
// marker. The length is not checked here; Match and DecodeBytes both turn away fewer than four
// bytes first.
std::uint32_t BlobMarker(std::span<const std::uint8_t> Bytes) {
  return static_cast<std::uint32_t>(Bytes[0]) | static_cast<std::uint32_t>(Bytes[1]) << 8 |
         static_cast<std::uint32_t>(Bytes[2]) << 16 | static_cast<std::uint32_t>(Bytes[3]) << 24;
}

// The whole stream from its start, at most kMaxBlobBytes.
TBlobBytes ReadWholeBlobStream(platform::Stream& Source) {
  const std::int64_t size = Source.GetSize();
  // Checked before the buffer is allocated. A negative size is treated as empty further down.
  if (size > kMaxBlobBytes) throw platform::Exception("The blob is larger than " + std::to_string(kMaxBlobBytes) + " bytes");
  TBlobBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  Source.Seek(0, platform::SeekOrigin::Beginning);
  std::size_t filled = 0;
  // A stream may deliver less than asked for, so reading goes on until the buffer is full or
  // nothing more comes. The resize then cuts off the unread rest, which would otherwise be stored
  // as zeros.
  while (filled < bytes.size()) {
    const std::int32_t read = Source.Read(bytes.data() + filled, static_cast<std::int32_t>(bytes.size() - filled));
    if (read <= 0) break;
    filled += static_cast<std::size_t>(read);
  }
  bytes.resize(filled);
  return bytes;
}

// Gives null for a missing source, a missing data set and a closed one alike, so callers need a
// single test.
platform::dataset::TDataSet* ActiveDataSetOf(const platform::dataset::TFieldDataLink& Link) {
  platform::dataset::TDataSource* source = Link.DataSource();
  platform::dataset::TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
  return dataSet != nullptr && dataSet->Active() ? dataSet : nullptr;
}

// Stores Bytes as the embedded value of Field, behind the type tag of Kind,
// and tells the field and the data set as a blob stream's end does.
void StoreTaggedBlob(nvx::dataset::TNvxDataSet& DataSet, platform::dataset::TField& Field, std::uint8_t Kind,
                     const TBlobBytes& Bytes) {
  // The tag takes the first two bytes of the value, low byte first: a JPEG, kind 6, has tag 12 and
  // is stored as 0C 00 followed by the file's bytes.
  const auto tag = static_cast<std::uint16_t>(Kind * 2); // even: stored, not linked
  TBlobBytes value{static_cast<std::uint8_t>(tag & 0xFF), static_cast<std::uint8_t>(tag >> 8)};
  value.insert(value.end(), Bytes.begin(), Bytes.end());
  // The value is stored before the notices go out, so whoever reacts to them finds the new bytes.
  DataSet.StoreBlobData(Field, DataSet.GetActiveRecordBuffer(), std::move(value));
  if (auto* blobField = dynamic_cast<platform::dataset::TBlobField*>(&Field)) blobField->SetModified(true);
  DataSet.MarkBlobModified(Field, DataSet.GetActiveRecordBuffer());
  DataSet.DataEvent(platform::dataset::TDataEvent::deFieldChange, {.Field = &Field});
}

} // namespace

// Built once, on first use. Match takes the first rule that fits, so order counts: PCX comes last
// because it is told by a single byte and needs IsPcxHeader to confirm it. The kind numbers end up
// in stored tags through kind_, so changing one changes what is written to tables.
const TImageFormatRules& TImageFormatRules::Standard() {
  static const TImageFormatRules rules = [] {
    TImageFormatRules r;
    r.RegisterImageFormatRule(0x0000FFFF, 0x00004D42, TGraphicClass::Bitmap, 1, "Windows Bitmap", "bmp");
    r.RegisterImageFormatRule(0xFFFFFFFF, 0x9AC6CDD7, TGraphicClass::Metafile, 4, "Windows Meta File", "wmf");
    r.RegisterImageFormatRule(0xFFFFFFFF, 0x46464952, TGraphicClass::None, 3, "Windows Wave", "wav");
    r.RegisterImageFormatRule(0xFFFFFFFF, 0x38464947, TGraphicClass::Gif, 5, "Compuserve ", "gif");
    r.RegisterImageFormatRule(0x0000FFFF, 0x0000D8FF, TGraphicClass::Jpeg, 6, "JPEG", "jpg");
    r.RegisterImageFormatRule(0x000000FF, 0x0000000A, TGraphicClass::Pcx, 2, "PCX", "pcx", IsPcxHeader);
    return r;
  }();
  return rules;
}

// Value must lie within Mask; a bit of Value outside it can never equal the masked marker, and the
// rule would never match. The extension is lowered for ASCII letters only, independent of the
// locale.
void TImageFormatRules::RegisterImageFormatRule(std::uint32_t Mask, std::uint32_t Value, TGraphicClass GraphicClass,
                                                std::uint8_t Kind, std::string Description, std::string Extension,
                                                bool (*HeaderCheck)(std::span<const std::uint8_t>) noexcept) {
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  rules_.push_back({Mask, Value, std::move(Extension), std::move(Description), Kind, GraphicClass, HeaderCheck});
}

// Returns a pointer to the rule inside rules_, or null if none fits. A JPEG starting FF D8 FF E0
// has marker 0xE0FFD8FF; masked with 0xFFFF it is 0xD8FF, whatever the other two bytes are.
const TImageFormatRule* TImageFormatRules::Match(std::span<const std::uint8_t> Bytes) const noexcept {
  if (Bytes.size() < 4) return nullptr;
  const std::uint32_t marker = BlobMarker(Bytes);
  for (const TImageFormatRule& rule : rules_)
    if ((marker & rule.Mask) == rule.Value && (rule.HeaderCheck == nullptr || rule.HeaderCheck(Bytes))) return &rule;
  return nullptr;
}

// The picture is first turned into the bytes of a BMP file, so that the bitmap decoder can do the
// rest. An exception becomes null, because it must not leave a noexcept function; DecodeBytes then
// shows the placeholder.
std::unique_ptr<QtGraphic> PcxGraphic(std::span<const std::uint8_t> Bytes) noexcept {
  try {
    const TBlobBytes bitmap = PcxToBitmapFile(Bytes);
    return platform::ui::PictureDecoder::Decode(bitmap, platform::ui::TPictureKind::Bitmap);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<QtGraphic> DecodeGraphic(TGraphicClass Class, std::span<const std::uint8_t> Bytes) noexcept {
  using platform::ui::TPictureKind;
  switch (Class) {
  case TGraphicClass::Bitmap: return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Bitmap);
  case TGraphicClass::Metafile: return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Metafile);
  case TGraphicClass::Gif: return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Gif);
  case TGraphicClass::Jpeg: return platform::ui::PictureDecoder::Decode(Bytes, TPictureKind::Jpeg);
  case TGraphicClass::Pcx: return PcxGraphic(Bytes);
  case TGraphicClass::None: break;
  }
  return nullptr;
}

// The callbacks capture this, so the provider must stay at its address while the link can call
// them; the destructor takes them off again.
TNvxBlobProvider::TNvxBlobProvider(const TImageFormatRules& Rules) : rules_(Rules) {
  link_.OnDataChange = [this] { Reload(); };
  link_.OnActiveChange = [this] { Reload(); };
  link_.OnUpdateData = [this] { WriteBack(); };
}

TNvxBlobProvider::~TNvxBlobProvider() {
  // Set first, so that a Reload arriving during destruction returns at once.
  destroying_ = true;
  link_.OnDataChange = nullptr;
  link_.OnActiveChange = nullptr;
  link_.OnUpdateData = nullptr;
}

void TNvxBlobProvider::SetDataSource(platform::dataset::TDataSource* Source) {
  // A link whose source is fixed keeps it, and the call is ignored without an error.
  if (!link_.DataSourceFixed()) link_.SetDataSource(Source);
}

void TNvxBlobProvider::SetPicture(TBlobPicture* Picture) {
  if (Picture == picture_) return;
  picture_ = Picture;
  // Whether a blob is decoded or only kept as raw bytes depends on picture_, so a change of
  // picture needs a new pass over the field.
  Reload();
}

// Resets everything that describes the current blob. DecodeBytes relies on this: it returns early
// for short data and sets only the fields its case needs, so old values would otherwise show
// through.
void TNvxBlobProvider::Clear() {
  if (picture_ != nullptr) *picture_ = {};
  rawData_.reset();
  linkedFile_.clear();
  extension_.clear();
  description_.clear();
  placeholderText_.clear();
  kind_ = 0;
  blobSize_ = 0;
}

std::unique_ptr<QtGraphic> TNvxBlobProvider::MakePlaceholder(const std::string& Text) {
  QImage image(120, 50, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(5, 5, 110, 40), Qt::TextWordWrap, QString::fromUtf8("[" + Text + "]"));
  // The painter must let go of the image before the image is moved away.
  painter.end();
  return std::make_unique<QtGraphic>(std::move(image));
}

void TNvxBlobProvider::ShowPlaceholder(const std::string& Text) {
  placeholderText_ = "[" + Text + "]";
  // Encoded is left empty, since the placeholder is not the content of the blob. The callers put
  // the real bytes into rawData_, where WriteBack looks first.
  if (picture_ != nullptr) *picture_ = {MakePlaceholder(Text), {}};
}

void TNvxBlobProvider::DecodeBlob(platform::Stream& Source) {
  Clear();
  DecodeBytes(ReadWholeBlobStream(Source));
}

void TNvxBlobProvider::DecodeBytes(TBlobBytes Bytes) {
  if (Bytes.size() < 4) return; // too short for any format: the provider stays empty
  // The handler gets the marker before a rule is sought, so the provider's kind and description
  // are still empty when it runs.
  if (OnReadGraphic) OnReadGraphic(static_cast<std::int32_t>(BlobMarker(Bytes)));
  blobSize_ = static_cast<std::int64_t>(Bytes.size());
  const TImageFormatRule* rule = rules_.Match(Bytes);
  if (rule == nullptr) {
    ShowPlaceholder(kUnknownFormat);
    // kind_ stays 0 from Clear, so WriteBack stores an unknown format with tag 0 and its bytes
    // intact.
    rawData_ = std::make_unique<TBlobBytes>(std::move(Bytes));
    return;
  }
  // Set before decoding is tried, so a damaged JPEG still keeps kind 6 and extension "jpg"
  // although its placeholder calls the format unknown.
  kind_ = rule->Kind;
  extension_ = rule->Extension;
  description_ = rule->Description;
  if (rule->GraphicClass == TGraphicClass::None) {
    ShowPlaceholder(rule->Description + kCannotShow);
    rawData_ = std::make_unique<TBlobBytes>(std::move(Bytes));
    return;
  }
  // With nowhere to show it the blob is not decoded, but its bytes are kept for WriteBack.
  if (picture_ == nullptr) {
    rawData_ = std::make_unique<TBlobBytes>(std::move(Bytes));
    return;
  }
  // Bytes is moved only after decoding has succeeded, as the failure branch still needs it.
  // Encoded receives the original file, so a PCX is written back as PCX and not as the bitmap made
  // for display.
  std::unique_ptr<QtGraphic> graphic = DecodeGraphic(rule->GraphicClass, Bytes);
  if (graphic == nullptr) { // bytes of the rule's format that do not decode: kept, shown as unknown
    ShowPlaceholder(kUnknownFormat);
    rawData_ = std::make_unique<TBlobBytes>(std::move(Bytes));
    return;
  }
  *picture_ = {std::move(graphic), std::move(Bytes)};
}

void TNvxBlobProvider::Reload() {
  if (destroying_) return;
  platform::dataset::TDataSet* dataSet = ActiveDataSetOf(link_);
  // Returning before Clear leaves the provider's present content as it was.
  if (dataSet == nullptr || link_.FieldName().empty() || link_.Field() == nullptr) return;
  Clear();
  platform::dataset::TField& field = *link_.Field();
  {
    // The inner block ends the stream before the link name is asked for and OnReloaded runs.
    const std::unique_ptr<platform::Stream> stream =
        dataSet->CreateBlobStream(field, platform::dataset::TBlobStreamMode::bmRead);
    DecodeBlob(*stream);
  }
  auto* nvxDataSet = dynamic_cast<nvx::dataset::TNvxDataSet*>(dataSet);
  // Has to come after DecodeBlob, whose Clear empties linkedFile_. Data sets of other kinds have
  // no links here, so the name stays empty for them.
  linkedFile_ = nvxDataSet != nullptr ? nvxDataSet->GetBlobLinkFileName(field) : std::string();
  if (OnReloaded) OnReloaded();
}

void TNvxBlobProvider::LoadFromStream(platform::Stream& Source) {
  link_.Edit();
  // Read in full before Clear, so a stream that fails or is too large leaves the picture shown so
  // far. linkedFile_ then stays empty, and WriteBack embeds the bytes.
  TBlobBytes bytes = ReadWholeBlobStream(Source);
  Clear();
  DecodeBytes(std::move(bytes));
  link_.Modified();
}

void TNvxBlobProvider::LoadFromFile(const std::string& FileName) {
  std::string content;
  // The file is read before Edit, so one that cannot be opened or is too large changes neither the
  // record nor the picture.
  switch (platform::ReadRegularFile(FileName, kMaxBlobBytes, content)) {
  case platform::BoundedRead::Ok: break;
  case platform::BoundedRead::TooLarge:
    throw platform::Exception("The file \"" + FileName + "\" is larger than " + std::to_string(kMaxBlobBytes) + " bytes");
  default: throw platform::EInOutError(2, "Cannot open file \"" + FileName + "\"");
  }
  link_.Edit();
  Clear();
  DecodeBytes(TBlobBytes(content.begin(), content.end()));
  link_.Modified();
  // Set after Clear, which would empty it. From now on WriteBack links the file by name; the
  // decoded bytes serve only for display.
  linkedFile_ = FileName;
}

void TNvxBlobProvider::WriteBack() {
  platform::dataset::TDataSet* dataSet = ActiveDataSetOf(link_);
  if (dataSet == nullptr || link_.Field() == nullptr) return;
  platform::dataset::TField& field = *link_.Field();
  auto* nvxDataSet = dynamic_cast<nvx::dataset::TNvxDataSet*>(dataSet);
  // A link takes precedence over any bytes held, and only a Norvex data set can store one.
  if (!linkedFile_.empty()) {
    if (nvxDataSet == nullptr) throw platform::Exception(kCannotLinkForeign);
    nvxDataSet->LinkBlobFile(field, linkedFile_);
    return;
  }
  // rawData_ comes first because it is set exactly when the picture holds a placeholder or there
  // is no picture; otherwise Encoded has the bytes.
  const TBlobBytes* bytes = rawData_ != nullptr ? rawData_.get() : picture_ != nullptr ? &picture_->Encoded : nullptr;
  const TBlobBytes none;
  if (nvxDataSet != nullptr) {
    StoreTaggedBlob(*nvxDataSet, field, kind_, bytes != nullptr ? *bytes : none);
    return;
  }
  // Other data sets receive the bare file bytes, without the two tag bytes that StoreTaggedBlob
  // puts in front.
  const std::unique_ptr<platform::Stream> stream =
      dataSet->CreateBlobStream(field, platform::dataset::TBlobStreamMode::bmWrite);
  if (bytes != nullptr && !bytes->empty()) stream->WriteBuffer(bytes->data(), static_cast<std::int32_t>(bytes->size()));
}

} // namespace forms
