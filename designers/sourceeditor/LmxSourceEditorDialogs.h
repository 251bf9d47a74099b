#pragma once
// The source editor's small dialogs: editor options (fixed-pitch fonts, size,
// tab width), go to line, the symbol choice list, and find and replace over
// a memo. Each is created by the editor for one use and shown through the
// dialog service.

#include <functional>

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class TNvxEasyModule;

namespace designers {

class TLmxSourceEditorOptionsDialog : public QDialog {
public:
  explicit TLmxSourceEditorOptionsDialog(QWidget* Parent = nullptr);

  QString FontName() const;
  void SetFontName(const QString& Name);
  int FontSize() const;
  void SetFontSize(int Size);
  int TabWidth() const;
  void SetTabWidth(int Width);

  QFontComboBox* FontNameBox;
  QSpinBox* FontSizeEdit;
  QSpinBox* TabWidthEdit;
};

class TLmxGotoLineNoDialog : public QDialog {
public:
  explicit TLmxGotoLineNoDialog(QWidget* Parent = nullptr);

  // The edit's text as an integer; platform::EConvertError when it is none.
  int LineNo() const;

  QLineEdit* LineNoEdit;
};

// The help of a listed symbol of Module, "Keine Hilfe verfügbar" when it has none.
QString LmxSymbolHelp(const TNvxEasyModule& Module, const QString& Name);

// A borderless list of a module's symbols with the chosen one's help below.
class TSymbolChoiceDialog : public QDialog {
public:
  explicit TSymbolChoiceDialog(QWidget* Parent = nullptr);

  TNvxEasyModule* Module = nullptr;
  QListWidget* SymbolListBox;
  QLabel* DescriptionLabel;

  // The chosen name (the list's selected entry).
  QString SymbolName() const;

protected:
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void ShowDescription();
};

// The search options of find and replace.
struct TLmxSearchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool Backward = false;

  QTextDocument::FindFlags Flags() const;
};

// "Suchen": searches the memo from its cursor each time "Weitersuchen" is
// pressed; a miss says "Der Text wurde nicht gefunden.".
class TLmxSourceFindDialog : public QDialog {
public:
  TLmxSourceFindDialog(QPlainTextEdit& Memo, QWidget* Parent = nullptr);

  QString FindText() const;
  void SetFindText(const QString& Text);
  TLmxSearchOptions Options() const;
  // Called with the find text at each search.
  std::function<void(const QString&)> OnFindText;
  // One search step, as the button does: whether the text was found.
  bool FindNext();

  QLineEdit* FindEdit;
  QCheckBox* MatchCaseCheck;
  QCheckBox* WholeWordCheck;
  QCheckBox* BackwardCheck;

protected:
  QPlainTextEdit& memo_;
};

// "Ersetzen": find, replace the found text, or replace every occurrence.
class TLmxSourceReplaceDialog : public TLmxSourceFindDialog {
public:
  TLmxSourceReplaceDialog(QPlainTextEdit& Memo, QWidget* Parent = nullptr);

  // Replaces the selection when it is the find text, then finds the next one.
  void ReplaceOne();
  // Every occurrence in the whole text, as one undo step: the count.
  int ReplaceAll();

  QLineEdit* ReplaceEdit;
};

// Searches Memo from its cursor and selects the hit: whether one was found.
bool LmxSearchMemo(QPlainTextEdit& Memo, const QString& Text, const TLmxSearchOptions& Options);

} // namespace designers
