// PrintLine: multi-line text cells, memos and pictures.

#include <algorithm>
#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "runtime/printline/NvxLineRun.h"
#include "runtime/printline/NvxPictureFile.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "runtime/rtf/hvRTFFormatter.h"
#include "runtime/rtf/hvRTFText.h"

namespace {

// Lays out values that can take more than one row or are no text at all. WrapCell breaks the line
// buffer into rows and leaves the last part there for PlaceByFormat to align, while PrintMemo
// writes its rows straight to the print-out under a temporary left margin. DrawPicture passes
// image bytes to the print-out callbacks and then moves the position. Widths arrive in device
// units, but line counts, columns and picture heights arrive as written in the format.
std::u16string_view WithoutLeadingBlanks(std::u16string_view Text) {
  while (!Text.empty() && Text.front() == u' ') Text.remove_prefix(1);
  return Text;
}

// Sums are made in 32 bits and limited here, so 40000 becomes 32767 instead of wrapping to a
// negative coordinate.
int16_t Device(int32_t Value) { return static_cast<int16_t>(std::clamp(Value, -32768, 32767)); }

} // namespace

int32_t TNvxLineRun::WrapCell(const TFormat& Format) {
  p_.StartLine();
  const int32_t width =
      Format.W >= 0 ? Format.W : int32_t{p_.PageWidth()} - p_.RightMargin() - p_.X();
  // The column is counted from 1 here: 1 scales 0. Without a column, or with 0, later rows start
  // where the cell began.
  const int16_t continuationX = Format.O > 0 ? p_.ScaleX(Format.O - 1) : p_.X();
  std::u16string text = std::exchange(p_.LineBuffer(), std::u16string());
  int32_t lines = 1;
  for (;;) {
    TNvxPrintOut::TWrap wrap = p_.WrapText(text, std::max(width, 1), false);
    const std::u16string_view rest = WithoutLeadingBlanks(wrap.Rest);
    // N of 0 or less sets no limit. On the last allowed row the text that did not fit is dropped.
    const bool lastAllowed = Format.N > 0 && lines >= Format.N;
    if (rest.empty() || lastAllowed) {
      p_.LineBuffer() = std::move(wrap.First);
      break;
    }
    // Near the page end a cell with a kept y does not run over. Its remaining text and styles go
    // into the slot of its item number for the next page, with the rows still allowed: N of 5
    // broken after row 2 leaves 3, and no limit is stored as -1. Items numbered beyond the slots
    // wrap on as usual.
    if (p_.NeedsNewPage(2) && Format.K >= 0 && itemNumber_ >= 1 && itemNumber_ <= kNvxContinuationCount) {
      TNvxContinuation& continuation = p_.Continuation(itemNumber_);
      const TNvxStyles styles = p_.SuspendStyles();
      continuation = TNvxContinuation{true,
                                      styles.Italic,
                                      styles.Bold,
                                      styles.Underline,
                                      p_.CurrentFontAlias(),
                                      std::u16string(rest),
                                      Format.N > 0 ? Format.N - lines : -1};
      p_.LineBuffer() = std::move(wrap.First);
      return 0;
    }
    p_.LineBuffer() = std::move(wrap.First);
    p_.AlignField(width, Format.Fill, TNvxFieldAlignment::Left);
    p_.EndLine(false);
    p_.SetPosition(continuationX, p_.Y());
    ++lines;
    text.assign(rest);
  }
  // A cell of N = 4 that filled 2 rows lacks 2. The caller ends these lines after aligning the
  // last row, or they join the deferred ends that Finish prints.
  const int32_t missing = Format.N > lines ? Format.N - lines : 0;
  if (!Format.PadByPending) return missing;
  pendingLineEnds_ += missing;
  return 0;
}

void TNvxLineRun::PrintMemo(std::u16string_view Text, int32_t Width, int32_t MaxLines, int32_t ContinuationX) {
  p_.StartLine();
  const int16_t savedMargin = p_.LeftMargin();
  const int32_t startX = p_.X();
  // The right edge is fixed once from the starting x, so continuation rows that begin at another
  // column still end at the same edge.
  const int32_t right = startX + (Width > 0 ? Width : int32_t{p_.PageWidth()} - p_.RightMargin() - startX);
  p_.SetLeftMarginDevice(Device(startX));
  int32_t lines = 1;
  bool brokeOnce = false;
  // False means the row limit is reached; this sets stopped, which ends the whole memo.
  const auto endLine = [&] {
    if (MaxLines > 0 && lines >= MaxLines) return false;
    p_.EndLine(false);
    if (!brokeOnce && ContinuationX >= 0) p_.SetLeftMarginDevice(Device(ContinuationX));
    brokeOnce = true;
    p_.StartLine();
    ++lines;
    return true;
  };
  int32_t pending = 0;
  bool stopped = false;
  const auto layOut = [&](std::u16string_view Chunk) {
    // Paragraph ends are held back until more text or the end of the memo comes, so a run of them
    // gives blank rows, each counted against MaxLines.
    for (; pending > 0 && !stopped; --pending) stopped = !endLine();
    std::u16string rest(Chunk);
    while (!rest.empty() && !stopped) {
      const int32_t room = std::max(right - p_.X(), 1);
      TNvxPrintOut::TWrap wrap = p_.WrapText(rest, room, p_.X() > p_.LeftMargin());
      p_.OutputText(wrap.First);
      rest = std::move(wrap.Rest);
      if (!rest.empty()) stopped = !endLine();
    }
  };
  if (IsRTFText(Text)) {
    ThvRTFText rtf{std::u16string(Text)};
    for (ThvRTFEvent event = rtf.Next(); event != ThvRTFEvent::End && !stopped; event = rtf.Next()) {
      switch (event) {
      case ThvRTFEvent::Text: layOut(rtf.Text()); break;
      case ThvRTFEvent::Paragraph: ++pending; break;
      case ThvRTFEvent::BoldOn: p_.BoldOn(); break;
      case ThvRTFEvent::BoldOff: p_.BoldOff(); break;
      case ThvRTFEvent::ItalicOn: p_.ItalicOn(); break;
      case ThvRTFEvent::ItalicOff: p_.ItalicOff(); break;
      case ThvRTFEvent::End: break;
      }
    }
  } else {
    size_t at = 0;
    while (at < Text.size() && !stopped) {
      const size_t end = std::min(Text.find_first_of(u"\r\n", at), Text.size());
      layOut(Text.substr(at, end - at));
      at = end;
      while (at < Text.size() && (Text[at] == u'\r' || Text[at] == u'\n')) {
        // Two different break characters in a row are one line end, two equal ones are two: "\r\n"
        // adds 1 and "\n\n" adds 2.
        const bool pair = at + 1 < Text.size() && (Text[at + 1] == u'\r' || Text[at + 1] == u'\n') &&
                          Text[at + 1] != Text[at];
        ++pending;
        at += pair ? 2 : 1;
      }
    }
  }
  for (; pending > 0 && !stopped; --pending) stopped = !endLine();
  p_.SetLeftMarginDevice(savedMargin);
}

void TNvxLineRun::DrawPicture(const TValue& Value, const TFormat& Format) {
  if (p_.ToFile() || resume_ || Format.W <= 0) return;
  if (Value.Kind == TValue::TKind::Blob && Value.Blob.empty()) return;
  p_.StartLine();
  // Without a height the picture is as high as it is wide. The width is already scaled, the height
  // is not.
  const int16_t height = Format.N > 0 ? p_.ScaleY(Format.N) : Device(Format.W);
  const int16_t x = Device(int32_t{p_.X()} + p_.ColumnOffset());
  const int16_t y = p_.Y();
  const auto draw = [&](std::string_view Bytes, uint8_t Kind) {
    NvxPrintOutCallbacks().Picture(reinterpret_cast<const uint8_t*>(Bytes.data()), static_cast<int32_t>(Bytes.size()),
                                   Kind, x, y, Device(Format.W), height);
  };
  std::string file;
  if (Value.Kind == TValue::TKind::Blob) {
    // An even tag means the picture's bytes follow the two tag bytes; an odd one means the blob
    // names a linked file.
    const uint16_t tag = NvxPictureTag(Value.Blob);
    if (tag % 2 == 0) {
      draw(std::string_view(Value.Blob).substr(std::min<size_t>(2, Value.Blob.size())), NvxPictureKind(tag));
    } else if (NvxReadPictureFile(Value.Folder, NvxLinkedPictureName(Value.Blob), true, file)) {
      draw(file, NvxPictureKind(tag));
    }
  } else {
    const std::u16string_view quoted(Value.Text);
    const std::string name = NvxWideToAnsi(quoted.substr(1, quoted.size() - 2));
    if (NvxReadPictureFile(context_.Session().DatabaseFolder(), name, false, file)) draw(file, 0);
  }
  // The position moves even when no file could be read, so the layout does not depend on it: below
  // the picture without a line advance, otherwise to its right and down by the advance.
  if (Format.O < 0) {
    p_.SetPosition(p_.X(), Device(int32_t{p_.Y()} + height));
  } else {
    p_.SetPosition(Device(int32_t{p_.X()} + Format.W), Device(int32_t{p_.Y()} + p_.ScaleY(Format.O)));
  }
}
