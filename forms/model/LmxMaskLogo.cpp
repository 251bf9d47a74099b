// Logo fields: a picture stored in the form without a length of its own, or
// a linked file whose name the form file keeps relative to its folder.

#include <algorithm>

#include "forms/model/LmxMaskIO.h"
#include "forms/model/LmxMaskPaths.h"
#include "forms/model/LmxMaskVersions.h"
#include "foundation/hvUtils.h"
#include "platform/image/PictureEnd.h"

namespace nvx::forms {

using namespace io;

namespace {

constexpr int16_t kLogoNoPicture = 0;
constexpr int16_t kLogoLinked = 1;
constexpr int16_t kLogoEmbedded = 2;

struct TExtensionName {
  TLmxPictureClass Class;
  std::string_view Extension;
};
// Used in both directions. The extensions have to be lower case, since only the name being looked
// up is converted.
constexpr TExtensionName kPictureExtensions[] = {
    {TLmxPictureClass::Bitmap, "bmp"},
    {TLmxPictureClass::Gif, "gif"},
    {TLmxPictureClass::Jpeg, "jpg"},
    {TLmxPictureClass::Metafile, "wmf"},
};

// Bitmaps do not get here: ReadFromStream hands them to ReadStoredBitmap. The default thus stands
// for metafiles.
platform::image::TPictureFormat ScannerFormat(TLmxPictureClass Class) {
  switch (Class) {
    case TLmxPictureClass::Gif: return platform::image::TPictureFormat::Gif;
    case TLmxPictureClass::Jpeg: return platform::image::TPictureFormat::Jpeg;
    default: return platform::image::TPictureFormat::Metafile;
  }
}

// A GIF, JPEG or metafile: the bytes up to the end its format marks. A
// memory stream (every form file is read from one) is scanned in place.
std::vector<uint8_t> ReadScannedPicture(platform::Stream& Stream, TLmxPictureClass Class, const std::string& Name) {
  const int64_t start = Stream.Position();
  // The rest of the stream, at least 0 and at most kMaxEmbeddedPicture. It usually holds more than
  // the picture, as the action and later elements follow.
  const auto left = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(0, Stream.GetSize() - start),
                                                          static_cast<int64_t>(kMaxEmbeddedPicture)));
  std::vector<uint8_t> copy;
  std::span<const uint8_t> bytes;
  if (auto* memory = dynamic_cast<ThvMemoryStream*>(&Stream)) {
    bytes = std::span<const uint8_t>(memory->Memory() + start, left);
  } else {
    copy.resize(left);
    // Reads beyond the picture on purpose, since its end is not known yet; the position is put
    // right below.
    Stream.ReadBuffer(copy.data(), static_cast<int32_t>(left));
    bytes = copy;
  }
  const auto end = platform::image::FindPictureEnd(ScannerFormat(Class), bytes);
  if (!end) throw ELmxMask("Das Bild des Logos " + Name + " ist besch\xE4" "digt.");
  std::vector<uint8_t> picture(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*end));
  // Needed in both cases: scanning in place has not moved the stream, and the copy has moved it
  // too far. The action has to be read from the byte right after the picture.
  Stream.SetPosition(start + static_cast<int64_t>(*end));
  return picture;
}

} // namespace

// Gives an empty view for a class that is not in the table, such as None.
std::string_view PictureClassExtension(TLmxPictureClass Class) noexcept {
  for (const auto& entry : kPictureExtensions)
    if (entry.Class == Class) return entry.Extension;
  return {};
}

TLmxPictureClass PictureClassOfExtension(std::string_view Extension) noexcept {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The projection lowers ASCII letters of Extension alone, so "BMP" finds Bitmap. The whole name
  // has to match: "jpeg" gives None, because the table has "jpg".
  for (const auto& entry : kPictureExtensions)
    if (std::ranges::equal(Extension, entry.Extension, {}, lower)) return entry.Class;
  return TLmxPictureClass::None;
}

TLmxLogoField::TLmxLogoField() : TLmxMaskElement(etLogo, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxLogoField::NewOfSameClass() const { return std::make_unique<TLmxLogoField>(); }

void TLmxLogoField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskElement::AssignElement(Source);
  const auto& source = dynamic_cast<const TLmxLogoField&>(Source);
  ShowMode = source.ShowMode;
  Embedded = source.Embedded;
  FileName = source.FileName;
  Picture = source.Picture;
  Action = source.Action;
}

void TLmxLogoField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  ShowMode = ReadI16(Stream);
  // The linked and the empty kind bring no picture, so one from an earlier read must not remain.
  Picture = {};
  const int16_t kind = ReadI16(Stream);
  if (kind == kLogoLinked) {
    FileName = ReadStr(Stream);
    Embedded = 0;
  } else if (kind == kLogoEmbedded) {
    // Older files name no extension and hold a bitmap.
    const std::string extension = Version >= versions::kLogoExtension ? ReadStr(Stream) : std::string("bmp");
    // WriteToStream stores an empty extension for an embedded logo without a picture. That gives
    // None, and no picture bytes are read.
    const TLmxPictureClass pictureClass = PictureClassOfExtension(extension);
    if (pictureClass == TLmxPictureClass::Bitmap)
      Picture = {pictureClass, ReadStoredBitmap(Stream)};
    else if (pictureClass != TLmxPictureClass::None)
      Picture = {pictureClass, ReadScannedPicture(Stream, pictureClass, Name)};
    if (pictureClass != TLmxPictureClass::None) Embedded = 1;
  } else if (kind != kLogoNoPicture) {
    throw ELmxMask("Unbekannter Bildtyp beim Laden eines Logos");
  }
  // Follows every kind, even a logo without a picture.
  Action.ReadFromStream(Stream, Version);
}

void TLmxLogoField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteI16(Stream, ShowMode);
  if (!Embedded && FileName.empty() && Picture.Empty()) {
    WriteI16(Stream, kLogoNoPicture);
  } else if (Embedded) {
    WriteI16(Stream, kLogoEmbedded);
    const bool hasPicture = !Picture.Empty();
    // The extension is all that tells the reader how to find the end of the bytes, as no length is
    // written.
    WriteStr(Stream, hasPicture ? PictureClassExtension(Picture.Class) : std::string_view());
    if (hasPicture) Stream.WriteBuffer(Picture.Bytes.data(), static_cast<int32_t>(Picture.Bytes.size()));
  } else {
    WriteI16(Stream, kLogoLinked);
    WriteStr(Stream, FileName);
  }
  Action.WriteToStream(Stream);
}

void TLmxLogoField::ResolvePaths(std::string_view Folder) {
  // Only linked files have a name to resolve. Loading calls this after the whole form has been
  // read.
  if (!Embedded && !FileName.empty()) FileName = ResolveStoredPath(Folder, FileName);
}

// The reverse of ResolvePaths, in effect only while the form is being written.
void TLmxLogoField::RelativizePaths(std::string_view Folder) {
  if (!Embedded && !FileName.empty()) FileName = RelativeStoredPath(Folder, FileName);
}

} // namespace nvx::forms
