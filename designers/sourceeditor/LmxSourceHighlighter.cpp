/*
 * Colours a text document line by line as Qt asks for it. One scanner walks each line from left to
 * right and jumps over whole comments, quoted texts and names, so a brace inside quotes or a
 * keyword inside a comment is not taken for itself. The only thing carried from one line to the
 * next is the block state, which tells that a brace comment is still open. The style merely
 * selects which of two shared keyword sets names are looked up in.
 */
#include "designers/sourceeditor/LmxSourceHighlighter.h"

#include <QColor>
#include <QFont>

namespace designers {

namespace {

// Block states: inside a "{ }" comment that began on an earlier line.
constexpr int kInBraceComment = 1;

// The words go through UTF-8 because some contain German letters, such as "fuß".
QSet<QString> KeywordSet(std::initializer_list<const char*> Words) {
  QSet<QString> set;
  for (const char* word : Words) set.insert(QString::fromUtf8(word));
  return set;
}

bool IsNameCharacter(QChar Character) { return Character.isLetterOrNumber() || Character == u'_'; }

} // namespace

const QSet<QString>& LmxSourceKeywords(TLmxSourceStyle Style) {
  // Both sets are built on the first call and live until the program ends, so the highlighter can
  // keep a bare pointer to one. Entries must be lower case, since names are lowered before the
  // lookup.
  static const QSet<QString> moduleWords = KeywordSet(
      {"aggregates", "and", "andernfalls", "append", "as", "bis", "const", "def", "dllproc", "else", "elsif",
       "end", "ende", "endproc", "endproz", "endsub", "except", "falls", "filter", "finally", "for", "if", "in",
       "include", "let", "library", "next", "nicht", "not", "oder", "or", "primärdatei", "primtableis",
       "procedure", "prozedur", "record", "relation", "repeat", "replace", "return", "selection", "selektion",
       "sonst", "sub", "to", "try", "und", "until", "uses", "var", "vardef", "while", "wiederhole"});
  static const QSet<QString> jobWords = KeywordSet(
      {"ab", "aggregates", "ak", "andernfalls", "append", "as", "bis", "cl", "cp", "data", "daten", "de", "def",
       "do", "dx", "dy", "ec", "else", "elsif", "end", "ende", "endproc", "endproz", "endsub", "epilog",
       "epilogue", "evl", "except", "falls", "ff", "filter", "finally", "fl", "font", "footer", "for", "fuß", "gc",
       "gp", "gr", "group", "groupfooter", "groupheader", "gruppe", "gruppenfuss", "gruppenfuß", "gruppenkopf",
       "he", "header", "hf", "hl", "ht", "if", "in", "include", "kopf", "let", "letter", "mb", "mm", "mr", "mt",
       "nb", "next", "nl", "pa", "pl", "pn", "po", "primärdatei", "primtableis", "procedure", "prolog",
       "prologue", "prozedur", "ps", "pw", "record", "relation", "repeat", "replace", "report", "rw",
       "selection", "selektion", "serienbrief", "setaccess", "setfont", "sonst", "sortby", "st", "sub", "sv",
       "try", "until", "uses", "var", "vardef", "vl", "vx", "while", "wiederhole", "zugriff"});
  return Style == TLmxSourceStyle::Module ? moduleWords : jobWords;
}

QString LmxSourceStyleName(TLmxSourceStyle Style) {
  return Style == TLmxSourceStyle::Module ? QStringLiteral("Norscript Module") : QStringLiteral("Norscript");
}

TLmxSourceHighlighter::TLmxSourceHighlighter(QTextDocument* Document, TLmxSourceStyle Style)
    : QSyntaxHighlighter(Document), style_(Style), keywords_(&LmxSourceKeywords(Style)) {}

void TLmxSourceHighlighter::SetStyle(TLmxSourceStyle Style) {
  if (Style == style_) return;
  style_ = Style;
  keywords_ = &LmxSourceKeywords(Style);
  // Lines already coloured keep their old keywords until they are scanned again.
  rehighlight();
}

QTextCharFormat TLmxSourceHighlighter::KeywordFormat() {
  QTextCharFormat format;
  format.setForeground(QColor(Qt::blue));
  return format;
}

QTextCharFormat TLmxSourceHighlighter::CommentFormat() {
  QTextCharFormat format;
  format.setForeground(QColor(0, 0, 128)); // navy
  format.setFontItalic(true);
  return format;
}

QTextCharFormat TLmxSourceHighlighter::StringFormat() {
  QTextCharFormat format;
  format.setForeground(QColor(0, 128, 0)); // green
  return format;
}

// Start is the brace itself, or 0 on a line that continues a comment. For "{a} b" from 0 the brace
// closes at 2, three characters are coloured and 3 is returned. An empty line inside a comment
// returns 0 and still passes the open state on.
qsizetype TLmxSourceHighlighter::BraceComment(const QString& Text, qsizetype Start) {
  const qsizetype close = Text.indexOf(u'}', Start);
  const qsizetype end = close < 0 ? Text.size() : close + 1;
  setFormat(static_cast<int>(Start), static_cast<int>(end - Start), CommentFormat());
  if (close < 0) setCurrentBlockState(kInBraceComment);
  return end;
}

void TLmxSourceHighlighter::highlightBlock(const QString& Text) {
  // The state is stored with the block, so it must be reset first; otherwise a line whose comment
  // has since been closed would keep marking the following lines as comment.
  setCurrentBlockState(0);
  qsizetype i = 0;
  if (previousBlockState() == kInBraceComment) i = BraceComment(Text, 0);
  while (i < Text.size()) {
    const QChar c = Text[i];
    if (c == u'{') {
      i = BraceComment(Text, i);
    } else if (c == u'.' && i + 1 < Text.size() && Text[i + 1] == u'.') {
      setFormat(static_cast<int>(i), static_cast<int>(Text.size() - i), CommentFormat());
      return;
    } else if (c == u'"' || c == u'\'') {
      // Only the same kind of quote closes the text: in "a'b" the single quote is plain content.
      // Without a closing quote the colour ends with the line and no state is carried over.
      const qsizetype close = Text.indexOf(c, i + 1);
      const qsizetype end = close < 0 ? Text.size() : close + 1;
      setFormat(static_cast<int>(i), static_cast<int>(end - i), StringFormat());
      i = end;
    } else if (IsNameCharacter(c)) {
      qsizetype end = i + 1;
      while (end < Text.size() && IsNameCharacter(Text[end])) ++end;
      // The run is consumed as a whole even when it starts with a digit, so "2if" does not colour
      // its "if".
      if (!c.isDigit() && keywords_->contains(Text.sliced(i, end - i).toLower()))
        setFormat(static_cast<int>(i), static_cast<int>(end - i), KeywordFormat());
      i = end;
    } else {
      ++i;
    }
  }
}

} // namespace designers
