/*
 * Multi-line text editing, plain or RTF, with an optional binding to a dataset column. The inner
 * editor passes keys, pastes, drops and the context menu to the memo, which decides whether text
 * may change or leave. A bound memo shows the column when its link reports a change and stores its
 * text when the link asks for data; typing only marks the link as modified. showing_ keeps text
 * set by the memo itself from counting as user input. Typing, pasting, replacing and loading ask
 * CanChangeText first, because that call also puts the dataset into edit mode.
 */
#include "controls/lookup/LmxControlsMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextList>

#include "controls/core/LmxLanguage.h"
#include "controls/lookup/LmxLookupData.h"
#include "controls/lookup/LmxMemoDialogs.h"
#include "controls/lookup/LmxMemoFiles.h"
#include "controls/lookup/LmxRichTextBridge.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/rtf/NvxRtfReader.h"
#include "runtime/rtf/hvRTFFormatter.h"

namespace controls {

using nvx::dataset::TNvxDataType;
using platform::dataset::TDataSetState;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// LoadDialog and SaveDialog choose between the two by formatting_, so RTF is offered by name only
// where the memo can keep formats.
const char16_t* kMemoPlainFilter = u"Text (*.txt);;Alle Dateien (*.*)";
const char16_t* kMemoRichFilter = u"Rich Text (*.rtf);;Text (*.txt);;Alle Dateien (*.*)";

} // namespace

// ---- the editor

TLmxMemoTextEdit::TLmxMemoTextEdit(TLmxMemo& Memo) : QTextEdit(&Memo), memo_(Memo) {
  setFrameShape(QFrame::NoFrame);
  setAcceptRichText(false);
  // The bar is shown even for short text, so the width available for wrapping does not jump when
  // the text grows past the visible height.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control and does not insert a tab character.
  setTabChangesFocus(true);
}

// KeyBlocked has already accepted or ignored the event when it returns true, so nothing more may
// be done with it here.
void TLmxMemoTextEdit::keyPressEvent(QKeyEvent* Event) {
  if (memo_.KeyBlocked(Event)) return;
  QTextEdit::keyPressEvent(Event);
}

void TLmxMemoTextEdit::contextMenuEvent(QContextMenuEvent* Event) {
  memo_.ContextMenu().exec(Event->globalPos());
  Event->accept();
}

QMimeData* TLmxMemoTextEdit::createMimeDataFromSelection() const {
  // Copy, cut and drag of the editor itself: protected text leaves nothing.
  if (!memo_.AllowExport()) return new QMimeData;
  return QTextEdit::createMimeDataFromSelection();
}

// Data without a text form, such as a bare image, is refused before insertFromMimeData is asked.
bool TLmxMemoTextEdit::canInsertFromMimeData(const QMimeData* Source) const { return Source->hasText(); }

// QTextEdit sends pastes and drops through here. Taking only text() drops fonts and colours of the
// source, also in formatting mode.
void TLmxMemoTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (!memo_.CanChangeText()) return;
  memo_.PastePlainText(Source->text());
}

void TLmxMemoTextEdit::dropEvent(QDropEvent* Event) {
  if (!memo_.CanChangeText()) {
    // An ignored drop tells the drag source that nothing was taken, so a move does not delete the
    // text over there.
    Event->ignore();
    return;
  }
  QTextEdit::dropEvent(Event);
}

// ---- the memo

TLmxMemo::TLmxMemo(QWidget* Parent, bool Bound) : TLmxFramedEdit(Parent), bound_(Bound) {
  editor_ = new TLmxMemoTextEdit(*this);
  SetInner(*editor_);
  // textChanged also fires when the program sets the text. Without the showing_ test, merely
  // displaying a record would put the dataset into edit mode.
  connect(editor_, &QTextEdit::textChanged, this, [this] {
    if (!showing_) UserChangedText();
  });
  link_.OnDataChange = [this] { ShowFieldValue(); };
  link_.OnUpdateData = [this] {
    // StoreNow uses the field without a test, so a link whose column is not resolved must stop
    // here.
    if (link_.Field() != nullptr) StoreNow();
  };
  BuildMenu();
  PublishMemoProperties();
}

TLmxMemo::~TLmxMemo() = default;

// The copy has no parent widget and joins Owner, if there is one, before the properties are
// copied. Without an Owner the returned pointer is the only hold on it.
ILmxMaskControl* TLmxMemo::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxMemo(nullptr);
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

ILmxMaskControl* TLmxDBMemo::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxDBMemo(nullptr);
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

// A bound memo that sits in a parent but has no column yet is emptied after naming.
void TLmxMemo::SetLmxName(const std::string& Name) {
  TLmxFramedEdit::SetLmxName(Name);
  if (bound_ && parentWidget() != nullptr && dataField_.empty()) SetText({});
}

// Source must really point to a TDataSource, as the cast is unchecked. An unbound memo ignores the
// call.
void TLmxMemo::SetDataSource(void* Source) {
  if (!bound_) return;
  link_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

// An unbound memo only remembers the name; a bound one points its link at the column and shows the
// value at once.
void TLmxMemo::SetDataField(const std::string& Name) {
  dataField_ = Name;
  if (!bound_) return;
  link_.SetFieldName(Name);
  ShowFieldValue();
}

// Table base name and column joined by a dot: base name Kunden and column Notiz give Kunden.Notiz.
// The result is empty for an unbound memo, without a column or data source, and for a dataset that
// is not a TNvxTable.
std::string TLmxMemo::GetQualifiedFieldName() const {
  const auto* source = link_.DataSource();
  if (!bound_ || dataField_.empty() || source == nullptr) return {};
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(source->DataSet());
  if (table == nullptr) return {};
  return hvExtractBaseName(table->TableName()) + "." + dataField_;
}

void TLmxMemo::UpdateRecord() {
  if (bound_) link_.UpdateRecord();
}

// Text already in the editor is not converted. The mode takes effect the next time SetText reads
// or StoredValue writes a value.
void TLmxMemo::SetFormatting(bool Value) {
  formatting_ = Value;
  editor_->setAcceptRichText(false); // pasting takes plain text in both modes
}

bool TLmxMemo::WordWrap() const { return editor_->lineWrapMode() != QTextEdit::NoWrap; }

void TLmxMemo::SetWordWrap(bool Value) {
  editor_->setLineWrapMode(Value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  // Wrapped lines do not run past the view, so the horizontal bar is only needed without wrapping.
  editor_->setHorizontalScrollBarPolicy(Value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void TLmxMemo::SetReadOnlyFlag(bool Value) {
  readOnly_ = Value;
  editor_->setReadOnly(Value);
}

// More than a question: for a bound memo it tries to start editing the record, and the answer is
// whether that worked. Call it only right before a change. A read-only memo and a bound one
// without a field refuse; an unbound one needs no dataset.
bool TLmxMemo::CanChangeText() {
  if (readOnly_) return false;
  if (!bound_) return true;
  if (link_.Field() == nullptr) return false;
  return link_.Editing() || link_.Edit();
}

// The counterpart of CanChangeText without side effects, used for the menu state, because opening
// a menu must not start an edit. A memo without a dataset counts as editable. Otherwise the source
// must start edits by itself or the dataset must already be in edit or insert state.
bool TLmxMemo::Editable() const {
  const platform::dataset::TDataSource* source = link_.DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return true;
  const TDataSetState state = source->DataSet()->State();
  return source->AutoEdit() || state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

QString TLmxMemo::Text() const {
  QString text = editor_->toPlainText();
  // Line and paragraph separators become plain line feeds first, so the next step turns each break
  // into exactly one CR LF: a, U+2028, b ends as a, CR, LF, b.
  text.replace(QChar(0x2028), u'\n').replace(QChar(0x2029), u'\n');
  return text.replace(u"\n"_qs, u"\r\n"_qs);
}

void TLmxMemo::SetText(const QString& Text) {
  // The old value is put back at the end instead of false, so a call made while text is already
  // being shown does not lift the guard too early.
  const bool was = showing_;
  showing_ = true;
  const std::u16string text = Text.toStdU16String();
  QString error;
  // RTF is tried only in formatting mode and only on text that looks like it. If loading fails,
  // the error text is dropped and the value appears as plain text, markup included.
  if (!(formatting_ && IsRTFText(text) && LmxLoadRtf(NvxWideToAnsi(text), *editor_->document(), error))) {
    QString plain = Text;
    editor_->setPlainText(plain.replace(u"\r\n"_qs, u"\n"_qs));
  }
  showing_ = was;
}

// An empty document gives an empty string even in formatting mode; otherwise a cleared memo would
// store an RTF frame without content and the column would not look empty.
std::string TLmxMemo::StoredValue() const {
  if (!formatting_) return QStringToAnsi(Text());
  if (editor_->document()->isEmpty()) return {};
  return LmxSaveRtf(*editor_->document());
}

void TLmxMemo::ShowFieldValue() {
  if (!bound_) return;
  const platform::dataset::TField* field = link_.Field();
  // A missing field and a null value both show as empty text.
  const std::string value = field == nullptr || field->IsNull() ? std::string() : field->GetAsString();
  // Starting to edit shows the same value again: caret and selection stay.
  if (link_.Editing() && value == lastShown_) return;
  // This is the field's value, not the editor's text. If the first typed letter starts the edit
  // and the link then reports the unchanged value, the comparison matches and the letter is not
  // overwritten.
  lastShown_ = value;
  SetText(AnsiToQString(value));
}

// The link must have a field; callers check this beforehand.
void TLmxMemo::StoreNow() {
  link_.Field()->SetAsString(StoredValue());
}

// Runs after the editor has already changed. The field is not written here; the link is only
// marked, and the text follows when OnUpdateData fires.
void TLmxMemo::UserChangedText() {
  SetModifiedAfterEnter(true);
  if (!bound_ || link_.Field() == nullptr) return;
  if (!link_.Editing() && !link_.Edit()) return;
  link_.Modified();
}

// Returns true when the editor must not see the key. The order matters: Return meant for the
// window is handled before CanChangeText, so pressing it does not put the record into edit mode.
bool TLmxMemo::KeyBlocked(QKeyEvent* Event) {
  // Cut is stopped as well, since it would carry the text to the clipboard just like copy.
  if (!allowExport_ && (Event->matches(QKeySequence::Copy) || Event->matches(QKeySequence::Cut))) {
    Event->accept();
    return true;
  }
  const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (enter && !wantReturns_ && !(Event->modifiers() & Qt::ControlModifier)) {
    Event->ignore(); // the window's default button gets it
    return true;
  }
  // KeyChangesText comes first, so keys that change nothing do not start an edit.
  if (KeyChangesText(Event) && !CanChangeText()) {
    Event->accept();
    return true;
  }
  if (enter) { // Ctrl+Return breaks the line where Return does not
    // With wantReturns_ set, plain Return arrives here too, so both keys insert the same kind of
    // paragraph break.
    editor_->textCursor().insertBlock();
    Event->accept();
    return true;
  }
  return false;
}

// The menu calls this directly, hence its own check even though insertFromMimeData has made one. A
// selection is replaced by the inserted text.
void TLmxMemo::PastePlainText(const QString& Text) {
  if (!CanChangeText()) return;
  editor_->textCursor().insertText(Text);
  if (bound_ && link_.Field() != nullptr) link_.Modified();
}

// ---- search and replace

bool TLmxMemo::Search(const QString& Find, TLmxSearchOptions Options) { return LmxMemoSearch(*editor_, Find, Options); }

// Returns the number of replacements, 0 also when the text may not be changed.
int TLmxMemo::Replace(const QString& Find, const QString& Replacement, TLmxSearchOptions Options, bool All) {
  if (!CanChangeText()) return 0;
  const int replaced = LmxMemoReplace(*editor_, Find, Replacement, Options, All);
  // Unlike typing, a replacement is written to the field at once. Without a hit the field stays
  // untouched.
  if (replaced > 0 && bound_ && link_.Field() != nullptr && (link_.Editing() || link_.Edit())) StoreNow();
  return replaced;
}

// ---- files

bool TLmxMemo::LoadFromFile(const QString& FileName) {
  const auto fail = [&](const QString& Error) {
    DialogService::Message(this, TMessageKind::Error,
                           u"Die Datei %1 kann nicht gelesen werden."_qs.arg(FileName) + u"\n"_qs + Error);
    return false;
  };
  std::string bytes;
  QString error;
  // Reading comes before CanChangeText, so an unreadable file does not put the record into edit
  // mode.
  if (!LmxReadMemoFile(FileName, bytes, error)) return fail(error);
  if (!CanChangeText()) return false;
  QTextCursor cursor = editor_->textCursor();
  // The content decides, not the file extension. In a plain memo an RTF file is inserted as text
  // with its markup.
  if (formatting_ && std::string_view(bytes).starts_with("{\\rtf")) {
    const TNvxRtfReadResult read = NvxReadRtfBytes(bytes);
    // The file is parsed before the selection is removed, so a broken RTF file leaves the memo as
    // it was.
    if (!read.Ok()) return fail(QString::fromUtf8(read.Error));
    cursor.removeSelectedText();
    LmxInsertRtfDocument(read.Document, cursor);
  } else {
    cursor.insertText(LmxDecodeMemoText(bytes));
  }
  // textCursor() returned a copy, so the caret reaches its place behind the inserted text only
  // through this call.
  editor_->setTextCursor(cursor);
  return true;
}

bool TLmxMemo::SaveToFile(const QString& FileName, bool SelectionOnly) {
  const QTextCursor cursor = editor_->textCursor();
  // Asking for the selection when nothing is selected saves the whole text.
  const bool selection = SelectionOnly && cursor.hasSelection();
  // RTF is written only for the whole text of a formatting memo under an rtf extension in any
  // case: Brief.RTF gets RTF, Brief.txt plain lines, and a selection saved as Brief.rtf plain
  // lines too.
  const bool rich = formatting_ && !selection && QFileInfo(FileName).suffix().toLower() == u"rtf"_qs;
  const std::string bytes = rich        ? LmxSaveRtf(*editor_->document())
                            : selection ? LmxEncodeMemoLines(cursor.selectedText())
                                        : LmxEncodeMemoLines(editor_->toPlainText());
  QString error;
  if (LmxWriteMemoFile(FileName, bytes, error)) return true;
  DialogService::Message(this, TMessageKind::Error,
                         u"Die Datei %1 kann nicht gespeichert werden."_qs.arg(FileName) + u"\n"_qs + error);
  return false;
}

void TLmxMemo::LoadDialog() {
  const auto name = DialogService::OpenFileName(this, u"Text laden"_qs,
                                                QString::fromUtf16(formatting_ ? kMemoRichFilter : kMemoPlainFilter), 1, {});
  if (name) LoadFromFile(*name);
}

void TLmxMemo::SaveDialog(bool SelectionOnly) {
  const auto name = DialogService::SaveFileName(this, u"Text speichern"_qs,
                                                QString::fromUtf16(formatting_ ? kMemoRichFilter : kMemoPlainFilter), 1,
                                                formatting_ ? u"*.rtf"_qs : u"*.txt"_qs);
  if (name) SaveToFile(*name, SelectionOnly);
}

// ---- formats

void TLmxMemo::ToggleCharFormat(QTextFormat::Property Property) {
  const QTextCharFormat current = editor_->currentCharFormat();
  // Only the toggled property is set in this format, so merging it leaves font, size and the other
  // attributes of the selection alone.
  QTextCharFormat change;
  switch (Property) {
  case QTextFormat::FontWeight:
    // DemiBold already counts as bold and switches to Normal. RefreshActions uses the same limit
    // for its tick, so both must change together.
    change.setFontWeight(current.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    break;
  case QTextFormat::FontItalic: change.setFontItalic(!current.fontItalic()); break;
  default: change.setFontUnderline(!current.fontUnderline()); break;
  }
  editor_->mergeCurrentCharFormat(change);
}

void TLmxMemo::ToggleBullet() {
  QTextCursor cursor = editor_->textCursor();
  if (QTextList* list = cursor.currentList()) {
    list->remove(cursor.block());
    QTextBlockFormat block = cursor.blockFormat();
    // Qt adds the list's indent to a block that leaves the list. The block format is therefore
    // read after the removal and the indent cleared, or the line would stay shifted.
    block.setIndent(0);
    cursor.setBlockFormat(block);
  } else {
    cursor.createList(QTextListFormat::ListDisc);
  }
}

void TLmxMemo::ChooseFont() {
  QFontDialog dialog(editor_->currentCharFormat().font(), this);
  dialog.setWindowTitle(u"Schriftart"_qs);
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  const QFont chosen = dialog.selectedFont();
  // With formatting the font becomes part of the text. Without it the font applies to the whole
  // editor and is not in the stored value, so OnMemoFontChanged passes it on. Only family and size
  // are taken then, not bold or italic.
  if (formatting_) {
    QTextCharFormat format;
    format.setFont(chosen);
    editor_->mergeCurrentCharFormat(format);
    return;
  }
  QFont font = editor_->font();
  font.setFamilies(chosen.families());
  font.setPointSizeF(chosen.pointSizeF());
  editor_->setFont(font);
  if (OnMemoFontChanged) OnMemoFontChanged(chosen.family(), chosen.pointSize());
}

// ---- context menu

void TLmxMemo::AddAction(const QString& Caption, std::function<void()> Run) {
  if (Caption == u"-"_qs) {
    // Separators are kept in the same list. Their text is empty, so MenuAction does not find them
    // under a caption.
    actions_.push_back(menu_.addSeparator());
    return;
  }
  QAction* action = menu_.addAction(Caption);
  connect(action, &QAction::triggered, this, [Run = std::move(Run)] { Run(); });
  actions_.push_back(action);
}

// The captions are also the keys by which RefreshActions finds its actions, so a caption must be
// changed in both places. Menu commands do not pass through KeyBlocked, which is why the handlers
// for undo, cut, copy and delete test the rights themselves.
void TLmxMemo::BuildMenu() {
  AddAction(u"Rückgängig"_qs, [this] {
    if (CanChangeText()) editor_->undo();
  });
  AddAction(u"Ausschneiden"_qs, [this] {
    if (allowExport_ && CanChangeText()) editor_->cut();
  });
  AddAction(u"Kopieren"_qs, [this] {
    if (allowExport_) editor_->copy();
  });
  AddAction(u"Einfügen"_qs, [this] { PastePlainText(QApplication::clipboard()->text()); });
  AddAction(u"Löschen"_qs, [this] {
    if (CanChangeText()) editor_->textCursor().removeSelectedText();
  });
  AddAction(u"Alles auswählen"_qs, [this] { editor_->selectAll(); });
  AddAction(u"-"_qs, {});
  AddAction(u"Suchen"_qs, [this] { FindDialog(); });
  AddAction(u"Ersetzen"_qs, [this] { ReplaceDialog(); });
  AddAction(u"-"_qs, {});
  AddAction(u"Fett"_qs, [this] { ToggleCharFormat(QTextFormat::FontWeight); });
  AddAction(u"Kursiv"_qs, [this] { ToggleCharFormat(QTextFormat::FontItalic); });
  AddAction(u"Unterstrichen"_qs, [this] { ToggleCharFormat(QTextFormat::FontUnderline); });
  AddAction(u"Schriftart..."_qs, [this] { ChooseFont(); });
  AddAction(u"Aufzählung"_qs, [this] { ToggleBullet(); });
  AddAction(u"-"_qs, {});
  AddAction(u"Text laden..."_qs, [this] { LoadDialog(); });
  AddAction(u"Text speichern..."_qs, [this] { SaveDialog(false); });
  AddAction(u"Markierten Text speichern..."_qs, [this] { SaveDialog(true); });
  for (const char16_t* caption : {u"Fett", u"Kursiv", u"Unterstrichen", u"Aufzählung"}) {
    // Without this the ticks set by RefreshActions would have no effect.
    MenuAction(QString::fromUtf16(caption))->setCheckable(true);
  }
  connect(&menu_, &QMenu::aboutToShow, this, [this] { RefreshActions(); });
}

// The caption must match exactly. An unknown one gives null, which the callers here use without a
// test.
QAction* TLmxMemo::MenuAction(const QString& Caption) const {
  for (QAction* action : actions_)
    if (action->text() == Caption) return action;
  return nullptr;
}

QMenu& TLmxMemo::ContextMenu() {
  // The state is brought up to date here as well as on aboutToShow, so a caller that only inspects
  // the actions also finds them current.
  RefreshActions();
  return menu_;
}

// Two conditions decide most entries: changing needs Editable(), taking text out needs
// allowExport_. With allowExport_ off, cut, copy and both save entries are disabled while loading
// stays available. The font entry is open in a plain memo even when the record cannot be edited,
// because there it changes only the display.
void TLmxMemo::RefreshActions() {
  const bool editable = Editable();
  const bool hasText = !editor_->document()->isEmpty();
  const QTextCursor cursor = editor_->textCursor();
  const QTextCharFormat format = editor_->currentCharFormat();
  const auto set = [this](const char16_t* Caption, bool Enabled) {
    MenuAction(QString::fromUtf16(Caption))->setEnabled(Enabled);
  };
  const auto tick = [this](const char16_t* Caption, bool Checked) {
    MenuAction(QString::fromUtf16(Caption))->setChecked(Checked);
  };
  for (const char16_t* caption : {u"Fett", u"Kursiv", u"Unterstrichen", u"Aufzählung"}) set(caption, formatting_ && editable);
  tick(u"Fett", format.fontWeight() >= QFont::DemiBold);
  tick(u"Kursiv", format.fontItalic());
  tick(u"Unterstrichen", format.fontUnderline());
  tick(u"Aufzählung", cursor.currentList() != nullptr);
  set(u"Schriftart...", editable || !formatting_);
  for (const char16_t* caption : {u"Text laden...", u"Löschen", u"Einfügen", u"Ersetzen"}) set(caption, editable);
  set(u"Ausschneiden", editable && allowExport_);
  set(u"Kopieren", allowExport_ && hasText);
  set(u"Text speichern...", allowExport_ && hasText);
  set(u"Markierten Text speichern...", allowExport_ && hasText && cursor.hasSelection());
}

void TLmxMemo::FindDialog() {
  // The dialog lives only for this call, so its callback may hold a plain pointer to the memo.
  TLmxMemoFindDialog dialog(this, false);
  dialog.OnFind = [this](const QString& Find, TLmxSearchOptions Options) { return Search(Find, Options); };
  DialogService::Exec(dialog);
}

void TLmxMemo::ReplaceDialog() {
  TLmxMemoFindDialog dialog(this, true);
  dialog.OnFind = [this](const QString& Find, TLmxSearchOptions Options) { return Search(Find, Options); };
  // Each replacement asks CanChangeText again through Replace, so a refused edit reaches the
  // dialog as a count of 0.
  dialog.OnReplace = [this](const QString& Find, const QString& With, TLmxSearchOptions Options, bool All) {
    return Replace(Find, With, Options, All);
  };
  DialogService::Exec(dialog);
}

// ---- language

void TLmxMemo::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  // Index 8 is the text itself, handled here because a written value must also reach the field.
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  QString text = Text();
  // Only one final line break is hidden from the program: a text ending in two is read with one.
  if (text.endsWith(u"\r\n"_qs)) text.chop(2);
  std::u16string value = text.toStdU16String();
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, value, written);
  // A mere read ends here, without touching the editor or the record.
  if (!written) return;
  // Stored as the program wrote it: no line break is added.
  SetText(QString::fromStdU16String(value));
  // SetText suppresses the change handler, so the mark that typing would set has to be set here.
  SetModifiedAfterEnter(true);
  platform::dataset::TField* field = bound_ ? link_.Field() : nullptr;
  if (field == nullptr || (!link_.Editing() && !link_.Edit())) return;
  field->SetAsString(NvxWideToAnsi(value));
}

// ---- inspector

void TLmxMemo::PublishMemoProperties() {
  // Get and Set are captured by value because the published functions outlive this call. The word
  // True in any case switches the flag on; any other text switches it off and is still accepted.
  auto flag = [this](const char16_t* Name, std::function<bool()> Get, std::function<void(bool)> Set) {
    Publish(QString::fromUtf16(Name), [Get] { return Get() ? u"True"_qs : u"False"_qs; },
            [Set](const QString& Text) {
              Set(Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0);
              return true;
            });
  };
  auto ansiProperty = [this](const char16_t* Name, std::string* Field) {
    // The pointer refers to a member of this memo and must stay valid as long as the property is
    // published.
    Publish(QString::fromUtf16(Name), [Field] { return AnsiToQString(*Field); }, [Field](const QString& Text) {
      *Field = QStringToAnsi(Text);
      return true;
    });
  };
  flag(u"AllowExport", [this] { return allowExport_; }, [this](bool V) { allowExport_ = V; });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    SetDataField(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  flag(u"EnableNewOnly", [this] { return entry_.EnableNewOnly; }, [this](bool V) { entry_.EnableNewOnly = V; });
  ansiProperty(u"EnableCondition", &entry_.EnableCondition);
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  flag(u"Formatting", [this] { return formatting_; }, [this](bool V) { SetFormatting(V); });
  PublishName();
  ansiProperty(u"OnChangeAction", &entry_.OnChange);
  ansiProperty(u"OnDblClickAction", &entry_.OnDblClick);
  ansiProperty(u"OnEnterAction", &entry_.OnEnter);
  ansiProperty(u"OnExitAction", &entry_.OnExit);
  flag(u"WantReturns", [this] { return wantReturns_; }, [this](bool V) { wantReturns_ = V; });
  flag(u"WordWrap", [this] { return WordWrap(); }, [this](bool V) { SetWordWrap(V); });
}

TLmxButtonType TLmxMemo::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs) return TLmxButtonType::DropDown;
  return TLmxFramedEdit::GetButtonType(PropName);
}

QStringList TLmxMemo::GetValuesList(const QString& PropName) {
  if (PropName != u"DataField"_qs) return TLmxFramedEdit::GetValuesList(PropName);
  QStringList names;
  // Only columns that can hold text are offered: strings and both memo types.
  for (const std::string& name : LookupColumnNames(link_.DataSource(), [](TNvxDataType Type) {
         return Type == TNvxDataType::dtString || Type == TNvxDataType::dtMemo || Type == TNvxDataType::dtWideMemo;
       })) {
    names << AnsiToQString(name);
  }
  return names;
}

// Names missing from this list are left to the base class, WordWrap among them, so a newly
// published property needs an entry here unless the base class already answers for it.
bool TLmxMemo::Filter(const QString& PropName) {
  static const QStringList own{u"DataField"_qs,      u"AllowExport"_qs,      u"Formatting"_qs,    u"WantReturns"_qs,
                               u"EnableCondition"_qs, u"EnableNewOnly"_qs,   u"OnChangeAction"_qs, u"OnDblClickAction"_qs,
                               u"OnEnterAction"_qs,   u"OnExitAction"_qs};
  return own.contains(PropName) || TLmxFramedEdit::Filter(PropName);
}

} // namespace controls
