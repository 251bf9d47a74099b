#pragma once
// The page renderer: receives paged output (documents, pages, text at
// positions, lines, pictures, fonts) in its own logical coordinates and
// turns it into printed pages, recorded pages for a preview, or a text file.
// The scripting host holds one renderer per run and maps the print-out's
// host callbacks onto it (runtime/printout/NvxRendererOutput.h).
//
// Calling order: BeginDoc, then per page BeginPage, drawing, EndPage; finally
// EndDoc. Every page begins with black text and a black pen one logical
// unit wide (at least a device dot). Texts are UTF-16. Sizes and points are pairs of 32-bit integers,
// x or width first. Operations whose defaults the interface itself gives
// (resolution 254 x 254 dots per inch, pages of 1000 x 1000, empty document
// brackets) are virtual with those defaults; the rest are pure virtual, so a
// renderer that lacks one does not compile.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "runtime/renderer/hvGraphic.h"

// A colour: $00BBGGRR.
using ThvColor = uint32_t;
inline constexpr ThvColor khvBlack = 0x00000000;

// Unit of logical coordinates: pixels of the output device, or low-metric
// (tenths of a millimetre).
enum class ThvRenderMapMode : uint8_t { Pixels = 0, LowMetric = 1 };

enum class ThvFontStyle : uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

// A set of font styles.
class ThvFontStyles {
public:
  constexpr ThvFontStyles() = default;
  constexpr bool Has(ThvFontStyle Style) const noexcept { return (bits_ & static_cast<uint8_t>(Style)) != 0; }
  constexpr void Set(ThvFontStyle Style, bool On) noexcept {
    bits_ = On ? static_cast<uint8_t>(bits_ | static_cast<uint8_t>(Style))
               : static_cast<uint8_t>(bits_ & ~static_cast<uint8_t>(Style));
  }
  constexpr bool IsEmpty() const noexcept { return bits_ == 0; }
  friend constexpr bool operator==(ThvFontStyles, ThvFontStyles) = default;

private:
  uint8_t bits_ = 0;
};

struct ThvPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(ThvPoint, ThvPoint) = default;
};

struct ThvSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(ThvSize, ThvSize) = default;
};

// RenderPage was asked of a renderer without a page handler.
class EhvRendererError : public platform::Exception {
public:
  using Exception::Exception;
};

class ThvRenderer {
public:
  using TRenderPageEvent = std::function<void(ThvRenderer& Renderer, int32_t PageNo)>;
  using TSheetSizeNeeded = std::function<void(ThvRenderer& Renderer, int32_t PageNo, ThvSize& Size)>;

  explicit ThvRenderer(std::string Name = {}) : name_(std::move(Name)) {}
  virtual ~ThvRenderer() = default;
  ThvRenderer(const ThvRenderer&) = delete;
  ThvRenderer& operator=(const ThvRenderer&) = delete;

  const std::string& Name() const noexcept { return name_; }

  ThvRenderMapMode MapMode = ThvRenderMapMode::Pixels;
  // Called by RenderPage.
  TRenderPageEvent OnRenderPage;
  // For hosts that ask for sheet sizes; the renderers of this system never call it.
  TSheetSizeNeeded OnSheetSizeNeeded;

  // ---- font
  virtual std::u16string GetFontName() = 0;
  virtual void SetFontName(std::u16string_view Name) = 0;
  virtual int32_t GetFontSize() = 0; // points
  virtual void SetFontSize(int32_t Size) = 0;
  virtual ThvFontStyles GetFontStyle() = 0;
  virtual void SetFontStyle(ThvFontStyles Styles) = 0;

  // ---- drawing at the pen position
  virtual ThvPoint GetPenPos() = 0;
  virtual void TextOut(std::u16string_view Text) = 0;
  virtual void Draw(const ThvGraphic& Graphic, int32_t Width, int32_t Height) = 0;
  virtual void MoveTo(int32_t X, int32_t Y) = 0;
  virtual void LineTo(int32_t X, int32_t Y) = 0;

  // ---- colours, pen and areas (renderers without them ignore them)
  // The colour of the texts that follow.
  virtual void SetFontColor(ThvColor Color) = 0;
  // The pen of the lines that follow: its colour and width in logical
  // units (at least a device dot).
  virtual void SetPen(ThvColor Color, int32_t Width) = 0;
  // Paints the rectangle at (X, Y), Width by Height logical units, in Color,
  // without an outline; the pen stays where it was. An empty rectangle
  // paints nothing.
  virtual void FillRect(int32_t X, int32_t Y, int32_t Width, int32_t Height, ThvColor Color) = 0;

  // ---- measurement
  // The extent of the whole text (Count < 0) or of its first Count characters.
  virtual ThvSize TextExtent(std::u16string_view Text, int32_t Count) = 0;
  virtual ThvSize GetAverageCharSize() = 0;

  // ---- pages and documents
  // Calls OnRenderPage; without one raises EhvRendererError
  // "Renderer <name> has no OnRenderPage event.".
  virtual void RenderPage(int32_t PageNo);
  virtual ThvPoint GetResolution() { return ThvPoint{254, 254}; } // dots per inch
  virtual ThvSize GetPhysicalPageSize(int32_t /*PageNo*/) { return ThvSize{1000, 1000}; } // device units
  virtual ThvSize GetPageSize(int32_t /*PageNo*/) { return ThvSize{1000, 1000}; }         // logical units
  virtual void BeginDoc() {}
  virtual void EndDoc() {}
  virtual void BeginPage() = 0;
  virtual int32_t EndPage() = 0;

private:
  std::string name_;
};
