#pragma once
// Pictures and sounds of blob columns: the image format rules that recognise a
// blob by its first bytes, and TNvxBlobProvider, which follows one blob field
// of a data source, delivers the blob as a picture or as raw bytes, and writes
// edits back embedded (with the blob's type tag) or as a link to a file.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/dataset/FieldDataLink.h"
#include "platform/ui/QtGraphic.h"

namespace platform::dataset {
class TDataSource;
}

namespace forms {

// The largest blob or picture file the provider reads.
inline constexpr std::int64_t kMaxBlobBytes = 256 * 1024 * 1024;

enum class TGraphicClass { None, Bitmap, Metafile, Gif, Jpeg, Pcx };

struct TImageFormatRule {
  std::uint32_t Mask = 0;
  std::uint32_t Value = 0;
  std::string Extension; // lower case
  std::string Description;
  std::uint8_t Kind = 0; // the blob's type tag
  TGraphicClass GraphicClass = TGraphicClass::None;
  // A further check of the first bytes, or none.
  bool (*HeaderCheck)(std::span<const std::uint8_t>) noexcept = nullptr;
};

// Rules tried in order: the first whose (marker AND Mask) = Value, the marker
// being the first four bytes as a little-endian number, and whose header
// check (if any) passes, recognises the blob.
class TImageFormatRules {
public:
  // Bitmap, metafile, wave, GIF, JPEG and PCX (the PCX rule also checks the
  // version and encoding bytes, so that text beginning with a line feed is no PCX).
  static const TImageFormatRules& Standard();

  void RegisterImageFormatRule(std::uint32_t Mask, std::uint32_t Value, TGraphicClass GraphicClass, std::uint8_t Kind,
                               std::string Description, std::string Extension,
                               bool (*HeaderCheck)(std::span<const std::uint8_t>) noexcept = nullptr);
  // The recognising rule of Bytes (at least four), or none.
  const TImageFormatRule* Match(std::span<const std::uint8_t> Bytes) const noexcept;
  const std::vector<TImageFormatRule>& Rules() const noexcept { return rules_; }

private:
  std::vector<TImageFormatRule> rules_;
};

// The drawable picture of a PCX file; none when it is no PCX that is read.
std::unique_ptr<platform::ui::QtGraphic> PcxGraphic(std::span<const std::uint8_t> Bytes) noexcept;
// The picture of Bytes decoded as Class; none when they do not decode.
std::unique_ptr<platform::ui::QtGraphic> DecodeGraphic(TGraphicClass Class, std::span<const std::uint8_t> Bytes) noexcept;

// The picture a control shows: the decoded graphic and the bytes it came from,
// which saving writes back.
struct TBlobPicture {
  std::unique_ptr<platform::ui::QtGraphic> Graphic;
  std::vector<std::uint8_t> Encoded;
};

class TNvxBlobProvider {
public:
  explicit TNvxBlobProvider(const TImageFormatRules& Rules = TImageFormatRules::Standard());
  TNvxBlobProvider(const TNvxBlobProvider&) = delete;
  TNvxBlobProvider& operator=(const TNvxBlobProvider&) = delete;
  ~TNvxBlobProvider();

  platform::dataset::TDataSource* GetDataSource() const noexcept { return link_.DataSource(); }
  void SetDataSource(platform::dataset::TDataSource* Source);
  const std::string& GetFieldName() const noexcept { return link_.FieldName(); }
  void SetFieldName(std::string Name) { link_.SetFieldName(std::move(Name)); }

  // Called with the blob's marker before the rules decode it.
  std::function<void(std::int32_t Marker)> OnReadGraphic;
  // Called once the current record's blob has been read, whatever it held
  // (an empty blob too): the picture to show may have changed.
  std::function<void()> OnReloaded;

  // The picture that receives decoded graphics; not owned. Setting another reloads.
  void SetPicture(TBlobPicture* Picture);
  TBlobPicture* GetPicture() const noexcept { return picture_; }

  bool IsEmbedded() const noexcept { return linkedFile_.empty(); }
  std::int64_t GetBlobSize() const noexcept { return blobSize_; }
  std::uint8_t Kind() const noexcept { return kind_; }
  const std::string& Extension() const noexcept { return extension_; }
  const std::string& Description() const noexcept { return description_; }
  const std::string& LinkedFile() const noexcept { return linkedFile_; }
  // The blob's bytes when no picture was made of them, else none.
  const std::vector<std::uint8_t>* RawData() const noexcept { return rawData_.get(); }
  // The text of the placeholder the picture shows, empty when it shows none.
  const std::string& PlaceholderText() const noexcept { return placeholderText_; }
  platform::dataset::TFieldDataLink& Link() noexcept { return link_; }

  // Puts the data set into editing and makes Source's bytes the new content.
  void LoadFromStream(platform::Stream& Source);
  // The same from a file; posting then links the blob to the file.
  void LoadFromFile(const std::string& FileName);

  void Clear();
  // Recognises the bytes and delivers a picture or keeps them as raw data.
  void DecodeBlob(platform::Stream& Source);
  // Reads the current record's blob (on every data change).
  void Reload();
  // Writes the content into the blob field (when the record is posted).
  void WriteBack();

  // A 120 x 50 white picture with "[" Text "]" in black, word-wrapped.
  static std::unique_ptr<platform::ui::QtGraphic> MakePlaceholder(const std::string& Text);

private:
  void ShowPlaceholder(const std::string& Text);
  void DecodeBytes(std::vector<std::uint8_t> Bytes);

  const TImageFormatRules& rules_;
  platform::dataset::TFieldDataLink link_;
  TBlobPicture* picture_ = nullptr;
  std::unique_ptr<std::vector<std::uint8_t>> rawData_;
  std::string linkedFile_;
  std::string extension_;
  std::string description_;
  std::string placeholderText_;
  std::uint8_t kind_ = 0;
  std::int64_t blobSize_ = 0;
  bool destroying_ = false;
};

} // namespace forms
