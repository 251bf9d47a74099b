/*
 * Converts formatted text between TNvxRtfDocument and Qt's QTextDocument, and from there to and
 * from RTF bytes. Loading goes from NvxReadRtfBytes through LmxRtfToTextDocument to
 * LmxInsertRtfDocument, which writes paragraph by paragraph at a cursor; saving walks the text
 * blocks and hands the result to NvxWriteRtf. The two directions use paired helpers for character
 * format and alignment, so a property added on one side needs its counterpart on the other.
 * Nothing is kept between calls.
 */
#include "controls/lookup/LmxRichTextBridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "runtime/rtf/NvxRtfReader.h"
#include "runtime/rtf/NvxRtfWriter.h"

namespace controls {

namespace {

QTextCharFormat BridgeCharFormat(const TNvxRtfCharFormat& Format) {
  QTextCharFormat format;
  // An empty font name, a size of 0 or a missing colour is left unset, so the text falls back to
  // the document's own default there.
  if (!Format.FontName.empty()) format.setFontFamilies({QString::fromStdU16String(Format.FontName)});
  // Sizes are whole half points on the RTF side and points in Qt: 21 becomes 10.5.
  if (Format.HalfPoints > 0) format.setFontPointSize(Format.HalfPoints / 2.0);
  if (Format.Color) format.setForeground(QColor(Format.Color->Red, Format.Color->Green, Format.Color->Blue));
  format.setFontWeight(Format.Bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(Format.Italic);
  format.setFontUnderline(Format.Underline);
  format.setFontStrikeOut(Format.Strike);
  return format;
}

TNvxRtfCharFormat BridgeRtfFormat(const QTextCharFormat& Format) {
  TNvxRtfCharFormat format;
  const QStringList families = Format.fontFamilies().toStringList();
  if (!families.isEmpty()) format.FontName = families.first().toStdU16String();
  if (Format.hasProperty(QTextFormat::FontPointSize)) {
    // Adding 0.5 before the cast rounds to the nearest half point: 10.5 pt gives 21.5 and is cut
    // to 21, 10.3 pt gives 21.1 and also ends as 21.
    format.HalfPoints = static_cast<int32_t>(Format.fontPointSize() * 2 + 0.5);
  }
  // A colour is stored only where the text sets one; otherwise it stays missing, which
  // BridgeCharFormat turns back into an unset foreground.
  if (Format.hasProperty(QTextFormat::ForegroundBrush) && Format.foreground().style() != Qt::NoBrush) {
    const QColor color = Format.foreground().color();
    format.Color = TNvxRtfColor{static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                                static_cast<uint8_t>(color.blue())};
  }
  // Qt has a scale of weights, the RTF side only a flag: DemiBold and heavier count as bold and
  // come back as QFont::Bold.
  format.Bold = Format.fontWeight() >= QFont::DemiBold;
  format.Italic = Format.fontItalic();
  format.Underline = Format.fontUnderline();
  format.Strike = Format.fontStrikeOut();
  return format;
}

Qt::Alignment BridgeAlignment(TNvxRtfAlignment Alignment) {
  switch (Alignment) {
  case TNvxRtfAlignment::Center: return Qt::AlignHCenter;
  case TNvxRtfAlignment::Right: return Qt::AlignRight;
  case TNvxRtfAlignment::Justify: return Qt::AlignJustify;
  case TNvxRtfAlignment::Left: break;
  }
  return Qt::AlignLeft;
}

TNvxRtfAlignment BridgeRtfAlignment(Qt::Alignment Alignment) {
  // Qt::Alignment is a set of flags that may also hold a vertical part, so single bits are tested
  // instead of comparing the whole value.
  if (Alignment & Qt::AlignHCenter) return TNvxRtfAlignment::Center;
  if (Alignment & Qt::AlignRight) return TNvxRtfAlignment::Right;
  if (Alignment & Qt::AlignJustify) return TNvxRtfAlignment::Justify;
  return TNvxRtfAlignment::Left;
}

// Formats the cursor's paragraph: alignment, and a bullet that joins the
// list of the paragraph before when that one has bullets too.
void FormatBridgeParagraph(QTextCursor& Cursor, const TNvxRtfParagraph& Paragraph) {
  QTextBlockFormat block = Cursor.blockFormat();
  block.setAlignment(BridgeAlignment(Paragraph.Alignment));
  Cursor.setBlockFormat(block);
  if (!Paragraph.Bullet) {
    // Needed for the first inserted paragraph, which takes over the cursor's block and may find it
    // in a list already.
    if (QTextList* list = Cursor.currentList()) list->remove(Cursor.block());
    return;
  }
  const QTextBlock previous = Cursor.block().previous();
  // Bulleted paragraphs in a row share one list, while a plain paragraph between them makes the
  // next bullet start a new one. The list joined may also be one that stood in the target before
  // the insertion.
  if (previous.isValid() && previous.textList() != nullptr) {
    previous.textList()->add(Cursor.block());
  } else if (Cursor.currentList() == nullptr) {
    Cursor.createList(QTextListFormat::ListDisc);
  }
}

} // namespace

void LmxInsertRtfDocument(const TNvxRtfDocument& Document, QTextCursor& Cursor) {
  // The edit block makes the whole insertion a single undo step.
  Cursor.beginEditBlock();
  for (size_t i = 0; i < Document.Paragraphs.size(); ++i) {
    const TNvxRtfParagraph& paragraph = Document.Paragraphs[i];
    // The fresh formats keep the alignment, list and character format of the paragraph before from
    // carrying over into the new block.
    if (i > 0) Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    FormatBridgeParagraph(Cursor, paragraph);
    for (const TNvxRtfRun& run : paragraph.Runs) {
      // A run in the text's default font keeps that font where it goes.
      TNvxRtfCharFormat format = run.Format;
      if (format.FontName.empty()) format.FontName = Document.DefaultFontName;
      if (format.HalfPoints == 0) format.HalfPoints = Document.DefaultHalfPoints;
      Cursor.insertText(QString::fromStdU16String(run.Text), BridgeCharFormat(format));
    }
  }
  Cursor.endEditBlock();
}

void LmxRtfToTextDocument(const TNvxRtfDocument& Document, QTextDocument& Target) {
  // Target is emptied first, and its default font is set before the text goes in. A default size
  // of 0 leaves the size Target had.
  Target.clear();
  QFont font = Target.defaultFont();
  font.setFamilies({QString::fromStdU16String(Document.DefaultFontName)});
  if (Document.DefaultHalfPoints > 0) font.setPointSizeF(Document.DefaultHalfPoints / 2.0);
  Target.setDefaultFont(font);
  QTextCursor cursor(&Target);
  LmxInsertRtfDocument(Document, cursor);
}

TNvxRtfDocument LmxTextDocumentToRtf(const QTextDocument& Source) {
  TNvxRtfDocument document;
  const QFont font = Source.defaultFont();
  if (!font.families().isEmpty()) document.DefaultFontName = font.families().first().toStdU16String();
  // pointSizeF is -1 for a font sized in pixels; DefaultHalfPoints then keeps its initial value.
  if (font.pointSizeF() > 0) document.DefaultHalfPoints = static_cast<int32_t>(font.pointSizeF() * 2 + 0.5);
  // An empty block still yields a paragraph, one without runs, so blank lines are kept.
  for (QTextBlock block = Source.begin(); block.isValid(); block = block.next()) {
    TNvxRtfParagraph paragraph;
    paragraph.Alignment = BridgeRtfAlignment(block.blockFormat().alignment());
    paragraph.Bullet = block.textList() != nullptr;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      paragraph.Runs.push_back(TNvxRtfRun{fragment.text().toStdU16String(), BridgeRtfFormat(fragment.charFormat())});
    }
    document.Paragraphs.push_back(std::move(paragraph));
  }
  return document;
}

bool LmxLoadRtf(std::string_view Bytes, QTextDocument& Target, QString& Error) {
  const TNvxRtfReadResult read = NvxReadRtfBytes(Bytes);
  // The bytes are parsed completely before Target is touched, which is why a failed read can leave
  // it as it was. Error is written only on failure.
  if (!read.Ok()) {
    Error = QString::fromUtf8(read.Error);
    return false;
  }
  LmxRtfToTextDocument(read.Document, Target);
  return true;
}

std::string LmxSaveRtf(const QTextDocument& Source) { return NvxWriteRtf(LmxTextDocumentToRtf(Source)); }

} // namespace controls
