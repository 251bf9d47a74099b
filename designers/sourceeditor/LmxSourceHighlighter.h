#pragma once
// Syntax colours of Norscript sources: keywords blue (any letter case, a
// keyword only as a whole name, so "fußnote" does not colour "fuß"), text in
// double or single quotes green, comments navy and italic: ".." to the end
// of the line and "{" to the next "}", which may lie lines further. Names
// are runs of letters (German letters included), digits and "_". Modules
// and jobs know different keywords.

#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace designers {

enum class TLmxSourceStyle { Module, Job };

// The keywords of a style, lower case.
const QSet<QString>& LmxSourceKeywords(TLmxSourceStyle Style);
// The style's name as the editor's options show it.
QString LmxSourceStyleName(TLmxSourceStyle Style);

class TLmxSourceHighlighter : public QSyntaxHighlighter {
public:
  TLmxSourceHighlighter(QTextDocument* Document, TLmxSourceStyle Style);

  TLmxSourceStyle Style() const noexcept { return style_; }
  void SetStyle(TLmxSourceStyle Style);

  static QTextCharFormat KeywordFormat();
  static QTextCharFormat CommentFormat();
  static QTextCharFormat StringFormat();

protected:
  void highlightBlock(const QString& Text) override;

private:
  // Colours the comment from Start; the position behind it (Text's size when
  // it runs on into the next line).
  qsizetype BraceComment(const QString& Text, qsizetype Start);

  TLmxSourceStyle style_;
  const QSet<QString>* keywords_;
};

} // namespace designers
