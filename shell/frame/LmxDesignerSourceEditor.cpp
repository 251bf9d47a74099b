/*
 * Puts the designers' source editor frame behind ILmxSourceEditor by passing calls on to a
 * TSourceEditorFrm. An adapter either makes its own frame or sits over one that another window
 * holds, and the flag owned_ keeps the two cases apart when it is destroyed. Text, caret and
 * markings live in the frame, so several adapters over one frame show the same state. Callers get
 * adapters from the two factory functions and can reach the frame again through
 * LmxDesignerSourceFrame.
 */
#include "shell/frame/LmxDesignerSourceEditor.h"

#include <QPointer>
#include <QStatusBar>

#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "designers/sourceeditor/LmxSourceText.h"
#include "platform/Exception.h"

namespace {

class TLmxDesignerSourceEditor final : public ILmxSourceEditor {
public:
  // The frame starts without a parent, which is how the destructor later tells whether a window
  // has taken it over.
  explicit TLmxDesignerSourceEditor(designers::TLmxSourceStyle Style)
      : frame_(new designers::TSourceEditorFrm(nullptr, Style)), owned_(true) {}
  // Over a frame another window holds: it is never deleted here.
  explicit TLmxDesignerSourceEditor(designers::TSourceEditorFrm& Frame) : frame_(&Frame), owned_(false) {}
  // A copy would share the frame and the duty to delete it, so there is none.
  TLmxDesignerSourceEditor(const TLmxDesignerSourceEditor&) = delete;
  TLmxDesignerSourceEditor& operator=(const TLmxDesignerSourceEditor&) = delete;
  ~TLmxDesignerSourceEditor() override {
    // The window owns the frame once it placed it.
    if (owned_ && frame_ != nullptr && frame_->parent() == nullptr) delete frame_;
  }

  designers::TSourceEditorFrm& Frame() { return *frame_; }

  QWidget& Widget() override { return *frame_; }
  QStatusBar* StatusBar() override { return &frame_->StatusBar(); }

  QString Text() const override { return frame_->Text(); }
  void SetText(const QString& Text) override { frame_->SetText(Text); }
  bool Modified() const override { return frame_->IsModified(); }
  void SetModified(bool Value) override { frame_->SetModified(Value); }
  void LoadFromFile(const std::string& FileName) override {
    // The name is set only after the load returns, so a load that throws leaves the previous
    // FileName in place.
    frame_->LoadFromFile(FileName);
    frame_->FileName = FileName;
  }
  void SaveToFile(const std::string& FileName) override {
    // Callers know only the platform's file errors, so the designers' exception is translated
    // here. FileName is not changed by saving under another name.
    try {
      frame_->SaveToFile(FileName);
    } catch (const designers::ELmxSourceCharacter& error) {
      // A character the file's code page lacks: the file stays as it was.
      throw platform::EInOutError(0, error.Message());
    }
  }

  void Undo() override { frame_->Undo(); }
  void Redo() override { frame_->Redo(); }
  void Cut() override { frame_->CutToClipboard(); }
  void Copy() override { frame_->CopyToClipboard(); }
  void Paste() override { frame_->PasteFromClipboard(); }
  void DeleteSelection() override { frame_->DeleteSelection(); }
  void SelectAll() override { frame_->SelectAll(); }
  void IndentLines() override { frame_->IndentLines(); }
  void UnindentLines() override { frame_->UnindentLines(); }
  void CommentLines() override { frame_->CommentLines(); }
  void UncommentLines() override { frame_->UncommentLines(); }
  void InsertText(const QString& Text) override { frame_->InsertText(Text); }
  QString WordAtCaret() const override { return frame_->GetWordAtCursor(); }

  void Find() override { frame_->Find(); }
  void FindNext() override { frame_->FindNext(); }
  void Replace() override { frame_->Replace(); }
  void GotoLine() override { frame_->GotoLine(); }
  void PrintSource() override { frame_->Print(); }
  bool ShowOptions() override { return frame_->EditOptions(); }
  void SetEditorFont(const QString& Name, int Size, int TabWidth) override {
    frame_->SetEditorFont(Name, Size, TabWidth);
  }
  QString EditorFontName() const override { return frame_->FontName(); }
  int EditorFontSize() const override { return frame_->FontSize(); }
  int EditorTabWidth() const override { return frame_->TabWidth(); }

  int CaretLine() const override { return frame_->CursorLine(); }
  int CaretColumn() const override { return frame_->CursorColumn(); }
  void SelectErrorPosition(int Line, int Column) override { frame_->ShowErrorPosition(Line, Column); }
  void SetActiveLine(int Line) override { frame_->ShowExecutionLine(Line); }
  int ActiveLine() const override { return frame_->ActiveLine(); }
  void ClearMarkings() override {
    frame_->ClearErrorMarks();
    frame_->ShowExecutionLine(0);
  }

private:
  // Becomes null when the window that holds the frame deletes it, so the destructor does not touch
  // a dead frame. The other methods use it without a test and need a living frame.
  QPointer<designers::TSourceEditorFrm> frame_;
  bool owned_;
};

} // namespace

std::unique_ptr<ILmxSourceEditor> LmxCreateDesignerSourceEditor(designers::TLmxSourceStyle Style) {
  return std::make_unique<TLmxDesignerSourceEditor>(Style);
}

std::unique_ptr<ILmxSourceEditor> LmxDesignerSourceEditorOver(designers::TSourceEditorFrm& Frame) {
  return std::make_unique<TLmxDesignerSourceEditor>(Frame);
}

designers::TSourceEditorFrm* LmxDesignerSourceFrame(ILmxSourceEditor& Editor) {
  // The cast succeeds for adapters of either factory, whether or not they own their frame.
  auto* editor = dynamic_cast<TLmxDesignerSourceEditor*>(&Editor);
  return editor != nullptr ? &editor->Frame() : nullptr;
}
