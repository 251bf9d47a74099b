// TNvxEasyScripting: the print-out's callbacks drawn on the host's current
// renderer, and the debugger's pause.
//
// Every callback forwards to the active host; with none (the host is gone)
// it answers the print-out's safe default. A host without a renderer refuses
// the document (BeginDocument -1, so the job reports an error) and draws
// nothing. Pictures are decoded by the installed picture decoder
// (runtime/renderer/hvPictureDecoder.h); bad bytes draw nothing.

#include <exception>
#include <span>

#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"

namespace {

// The three style values are separate bits combined in fontStyle_; bold and underline together are
// 5.
constexpr uint8_t kStyleBold = 1;
constexpr uint8_t kStyleItalic = 2;
constexpr uint8_t kStyleUnderline = 4;
// Answered for both directions when there is no renderer, so the print-out gets an extent other
// than zero to work with.
constexpr int32_t kNoHostResolution = 300;
constexpr int32_t kNoHostPage = 10000;

// A missing host and a host without a renderer look the same to the drawing callbacks. The lookup
// happens on each call, so a renderer exchanged by the host takes effect with the next callback.
ThvRenderer* ActiveRenderer() {
  TNvxEasyScripting* host = ActiveScripting();
  return host != nullptr ? host->Renderer : nullptr;
}

ThvFontStyles StylesOf(uint8_t Style) {
  ThvFontStyles styles;
  styles.Set(ThvFontStyle::Bold, (Style & kStyleBold) != 0);
  styles.Set(ThvFontStyle::Italic, (Style & kStyleItalic) != 0);
  styles.Set(ThvFontStyle::Underline, (Style & kStyleUnderline) != 0);
  return styles;
}

// Changes one bit and leaves the others alone: clearing bold in style 5 gives 4, so underline
// stays. The cast is needed because the operators compute in int.
uint8_t WithBit(uint8_t Style, uint8_t Bit, bool On) {
  return static_cast<uint8_t>(On ? Style | Bit : Style & ~Bit);
}

} // namespace

// The callbacks capture nothing and ask for the active host each time they are called. They
// therefore hold no pointer to this object that could outlive it, and they serve whichever host is
// active at that moment.
void TNvxEasyScripting::InstallCallbacks() {
  EasySetDocumentCallbacks(
      [] {
        TNvxEasyScripting* host = ActiveScripting();
        return host != nullptr ? host->BeginDocument() : -1;
      },
      [] {
        TNvxEasyScripting* host = ActiveScripting();
        return host != nullptr ? host->BeginPage() : -1;
      },
      [](int32_t Code) {
        TNvxEasyScripting* host = ActiveScripting();
        return host != nullptr ? host->EndPage(Code) : -1;
      },
      [] {
        if (TNvxEasyScripting* host = ActiveScripting()) host->EndDocument();
      });
  EasySetDrawingCallbacks(
      [] {
        ThvRenderer* renderer = ActiveRenderer();
        if (renderer == nullptr) return TNvxExtent{kNoHostResolution, kNoHostResolution};
        const ThvPoint resolution = renderer->GetResolution();
        return TNvxExtent{resolution.X, resolution.Y};
      },
      [] {
        ThvRenderer* renderer = ActiveRenderer();
        if (renderer == nullptr) return TNvxExtent{kNoHostPage, kNoHostPage};
        const ThvSize size = renderer->GetPageSize(1);
        return TNvxExtent{size.Width, size.Height};
      },
      [](int32_t X, int32_t Y, std::u16string_view Text) {
        if (ThvRenderer* renderer = ActiveRenderer()) {
          renderer->MoveTo(X, Y);
          renderer->TextOut(Text);
        }
      },
      [](std::u16string_view Text, int32_t Count) {
        ThvRenderer* renderer = ActiveRenderer();
        if (renderer == nullptr) return TNvxExtent{};
        const ThvSize size = renderer->TextExtent(Text, Count);
        return TNvxExtent{size.Width, size.Height};
      },
      [](int32_t X, int32_t Y) {
        if (ThvRenderer* renderer = ActiveRenderer()) renderer->MoveTo(X, Y);
      },
      [](int32_t X, int32_t Y) {
        if (ThvRenderer* renderer = ActiveRenderer()) renderer->LineTo(X, Y);
      },
      [](const uint8_t* Data, int32_t Size, uint8_t Kind, int16_t X, int16_t Y, int16_t Width, int16_t Height) {
        TNvxEasyScripting* host = ActiveScripting();
        return host != nullptr ? host->Picture(Data, Size, Kind, X, Y, Width, Height) : 0;
      });
  EasySetFontCallbacks(
      [](int32_t On) {
        if (TNvxEasyScripting* host = ActiveScripting()) host->SetBold(On != 0);
      },
      [](int32_t On) {
        if (TNvxEasyScripting* host = ActiveScripting()) host->SetItalic(On != 0);
      },
      [](std::u16string_view Name, int32_t Size, uint8_t Italic, uint8_t Bold, uint8_t Underline) {
        TNvxEasyScripting* host = ActiveScripting();
        return host != nullptr ? host->SetFont(Name, Size, Italic, Bold, Underline) : 0;
      });
  EasySetPauseCallback([](int32_t Starting) {
    if (TNvxEasyScripting* host = ActiveScripting()) host->DebugPaused(Starting);
  });
}

void TNvxEasyScripting::RemoveCallbacks() {
  // The print-out's safe defaults come back, so a job run after the host
  // prints nowhere; the pause callback goes too.
  NvxResetPrintOutCallbacks();
  EasySetPauseCallback(nullptr);
}

// The font goes back to its defaults before the renderer is checked, so a font chosen in an
// earlier document does not carry over. It is not sent to the renderer until BeginPage.
int32_t TNvxEasyScripting::BeginDocument() {
  fontName_ = u"Arial";
  fontSize_ = 10;
  fontStyle_ = 0;
  if (Renderer == nullptr) return -1;
  Renderer->BeginDoc();
  return 0;
}

int32_t TNvxEasyScripting::BeginPage() {
  if (Renderer == nullptr) return -1;
  Renderer->BeginPage();
  // The font is sent again for every page, so one chosen on the first page also holds on the
  // second without relying on the renderer to keep it.
  ApplyFont();
  return 0;
}

int32_t TNvxEasyScripting::EndPage(int32_t /*Code*/) {
  if (Renderer == nullptr) return -1;
  // The renderer's own result is passed on here, while BeginPage answers 0 whenever there is a
  // renderer.
  return Renderer->EndPage();
}

void TNvxEasyScripting::EndDocument() {
  if (Renderer != nullptr) Renderer->EndDoc();
}

// Returns 0 on every path, so the caller cannot tell a drawn picture from one left out.
int32_t TNvxEasyScripting::Picture(const uint8_t* Data, int32_t Size, uint8_t Kind, int16_t X, int16_t Y,
                                   int16_t Width, int16_t Height) {
  // The size must be positive before it is cast to size_t below, where a negative number would
  // describe a huge block of memory.
  if (Renderer == nullptr || Data == nullptr || Size <= 0) return 0;
  if (Kind != hvPictureKind::Bitmap && Kind != hvPictureKind::Metafile && Kind != hvPictureKind::Gif &&
      Kind != hvPictureKind::Jpeg)
    return 0;
  try {
    const std::unique_ptr<ThvGraphic> graphic =
        hvPictureDecoder().Decode(std::span<const uint8_t>(Data, static_cast<size_t>(Size)), Kind);
    if (graphic == nullptr) return 0;
    // Draw receives only a size, so the position has to be set first. Moving after the decoding
    // also leaves the drawing position unchanged when the picture cannot be decoded.
    Renderer->MoveTo(X, Y);
    Renderer->Draw(*graphic, Width, Height);
  } catch (const std::exception&) {
    // A picture that cannot be drawn is left out; the job goes on.
  }
  return 0;
}

// Sends name, size and style together. Without a renderer this does nothing, but the fields still
// hold the choice made through SetFont, SetBold or SetItalic.
void TNvxEasyScripting::ApplyFont() {
  if (Renderer == nullptr) return;
  Renderer->SetFontName(fontName_);
  Renderer->SetFontSize(fontSize_);
  Renderer->SetFontStyle(StylesOf(fontStyle_));
}

void TNvxEasyScripting::SetBold(bool On) {
  // The style is stored as well as sent, so that the next BeginPage applies it again. Italic and
  // underline are kept.
  fontStyle_ = WithBit(fontStyle_, kStyleBold, On);
  if (Renderer != nullptr) Renderer->SetFontStyle(StylesOf(fontStyle_));
}

void TNvxEasyScripting::SetItalic(bool On) {
  fontStyle_ = WithBit(fontStyle_, kStyleItalic, On);
  if (Renderer != nullptr) Renderer->SetFontStyle(StylesOf(fontStyle_));
}

int32_t TNvxEasyScripting::SetFont(std::u16string_view Name, int32_t Size, uint8_t Italic, uint8_t Bold,
                                   uint8_t Underline) {
  fontName_ = Name;
  fontSize_ = Size;
  // Replaces the whole style, so an earlier SetBold or SetItalic does not survive a SetFont. Any
  // non-zero argument counts as set: bold and underline without italic give 1 | 4 = 5.
  fontStyle_ = static_cast<uint8_t>((Italic != 0 ? kStyleItalic : 0) | (Bold != 0 ? kStyleBold : 0) |
                                    (Underline != 0 ? kStyleUnderline : 0));
  ApplyFont();
  return 0;
}

// A non-zero Starting marks the beginning of a pause: the position is fetched and OnDebugPaused is
// raised. With zero only the message handling below runs, so the host is not notified again.
void TNvxEasyScripting::DebugPaused(int32_t Starting) {
  // A run not started for debugging goes on past its breakpoints unseen.
  if (passOverPauses_) {
    // Continuing is requested only at the start of the pause. The return comes before any state
    // change, so the host sees neither a paused state nor a position.
    if (Starting != 0) DebugContinue();
    return;
  }
  debugState_ = TEasyDebugState::edsPaused;
  if (Starting != 0) {
    std::string module;
    int32_t line = 0;
    // A result of 0 means the position is known. Otherwise the module and line of the last known
    // position stay in place, and OnDebugPaused is raised all the same.
    if (EasyGetPosition(SessionHandle(), module, line) == 0) {
      // Module names are cut to at most 255 bytes.
      currentModule_ = module.substr(0, 255);
      currentLine_ = line;
    }
    if (OnDebugPaused) OnDebugPaused(*this);
  }
  // A host with its own message loop takes over completely. Without one, the pending events are
  // processed once, so that the user interface can react during the pause.
  if (OnDebugMessageLoop)
    OnDebugMessageLoop(*this);
  else
    NvxUiPump().ProcessPending();
  // The state reads as paused only while this call and its handlers run; it is back to running
  // before control returns to the caller.
  debugState_ = TEasyDebugState::edsRunning;
}
