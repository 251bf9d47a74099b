/*
 * Turns designed controls into clipboard text and back, and carries out copy, paste and delete on
 * the editor's selection. Copying passes the list from ControlsToCopy to FormClipboardText.
 * Pasting parses the whole text into entries first, with no widget made, and then builds the
 * controls one entry at a time, so the text's limits are checked before anything appears on the
 * form. Parsing and building both stop at the first failure and keep what came before it. Deleting
 * picks its controls with the same function as copying and leaves the editor's side to a host
 * interface.
 */
#include "designers/formeditor/LmxFormClipboardText.h"

#include <typeindex>
#include <utility>

#include <QByteArray>
#include <QWidget>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsGridButtons.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "forms/model/LmxMaskIO.h"
#include "foundation/hvUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiOwner.h"

namespace designers {

namespace {

using namespace controls;
using nvx::forms::TLmxMaskElement;

// The layout version ClipReadElement gives to the element reader. The header constant carries the
// same number, so a change of layout has to change both, or old text would pass the header check
// and be read wrongly.
constexpr int16_t kClipboardFormVersion = 59;

struct TClipClassEntry {
  const char* Name;
  std::type_index Type;
};

// The registered classes a control may be copied as, by its exact class.
const std::vector<TClipClassEntry>& ClipClassEntries() {
  // Built once, on the first call. A class added here must also be among the registered class
  // names, because reading checks a name against that list and not against this table.
  static const std::vector<TClipClassEntry> entries = {
      {"TLmxLabel", typeid(TLmxLabel)},
      {"TLmxFormulaLabel", typeid(TLmxFormulaLabel)},
      {"TLmxReferenceLabel", typeid(TLmxReferenceLabel)},
      {"TLmxButton", typeid(TLmxButton)},
      {"TLmxDataGrid", typeid(TLmxDataGrid)},
      {"TLmxLabeledBevel", typeid(TLmxLabeledBevel)},
      {"TLmxLine", typeid(TLmxLine)},
      {"TLmxEdit", typeid(TLmxEdit)},
      {"TLmxDBEdit", typeid(TLmxDBEdit)},
      {"TLmxCheckBox", typeid(TLmxCheckBox)},
      {"TLmxDBCheckBox", typeid(TLmxDBCheckBox)},
      {"TLmxComboBox", typeid(TLmxComboBox)},
      {"TLmxDBComboBox", typeid(TLmxDBComboBox)},
      {"TLmxDateTimePicker", typeid(TLmxDateTimePicker)},
      {"TLmxDBDateTimePicker", typeid(TLmxDBDateTimePicker)},
      {"TLmxPageControl", typeid(TLmxPageControl)},
      {"TLmxTabSheet", typeid(TLmxTabSheet)},
      {"TLmxRadioGroup", typeid(TLmxRadioGroup)},
      {"TLmxDBRadioGroup", typeid(TLmxDBRadioGroup)},
      {"TLmxTimer", typeid(TLmxTimer)},
      {"TLmxImage", typeid(TLmxImage)},
      {"TLmxDBImageButton", typeid(TLmxDBImageButton)},
      {"TLmxDBMemoButton", typeid(TLmxDBMemoButton)},
      {"TLmxImageGridButton", typeid(TLmxImageGridButton)},
      {"TLmxLookupTableEdit", typeid(TLmxLookupTableEdit)},
      {"TLmxDBLookupTableEdit", typeid(TLmxDBLookupTableEdit)},
      {"TLmxDBRelationEdit", typeid(TLmxDBRelationEdit)},
      {"TLmxMemo", typeid(TLmxMemo)},
      {"TLmxDBMemo", typeid(TLmxDBMemo)},
  };
  return entries;
}

// Compares the widget's dynamic type, so a subclass of a listed class gets null rather than its
// base's name, and FormClipboardText then leaves the control out.
const char* ClipClassNameOf(ILmxMaskControl& Control) {
  const std::type_index type(typeid(Control.Widget()));
  for (const TClipClassEntry& entry : ClipClassEntries())
    if (entry.Type == type) return entry.Name;
  return nullptr;
}

bool IsClipClassName(std::string_view Name) {
  for (const std::string_view registered : LmxRegisteredClassNames())
    if (registered == Name) return true;
  return false;
}

// The type code goes in front of the body because ClipReadElement must know which element to
// create before it can read the rest.
QByteArray ClipElementBytes(ILmxMaskControl& Control) {
  const std::unique_ptr<TLmxMaskElement> element = Control.CreateElement();
  Control.WriteProperties(*element);
  ThvMemoryStream stream;
  nvx::forms::io::WriteI16(stream, element->TypeCode);
  element->WriteToStream(stream);
  // This constructor copies the bytes, so the result does not depend on the stream, which ends
  // with this function.
  return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.GetSize()));
}

// Line is the entry's number counted from 1; the header and blank lines do not count. What is
// inserted last, so percent signs in a class name quoted from the clipboard are not taken for
// placeholders.
QString ClipLineError(int Line, const QString& What) {
  return QStringLiteral("Element %1 der Zwischenablage kann nicht gelesen werden: %2").arg(Line).arg(What);
}

// The pages and elements inside Element (its pages, its sub-form's pages),
// counted until they pass Limit.
int ClipCountNestedItems(const TLmxMaskElement& Element, int Limit) {
  // Two pages with three plain elements each give (1 + 3) + (1 + 3) = 8. Once the count passes
  // Limit the result just means "too many" and is not the full total.
  int items = 0;
  std::vector<nvx::forms::TLmxMaskPage*> pages = Element.ChildPages();
  if (const nvx::forms::TLmxMask* form = Element.SubForm())
    for (const auto& page : form->Pages) pages.push_back(page.get());
  for (const nvx::forms::TLmxMaskPage* page : pages) {
    items += 1 + page->ElementCount();
    if (items > Limit) return items;
    for (const auto& element : page->Elements) {
      // The nested call gets what is left of the limit: with 990 of 1000 used it may count 10 more
      // before it gives up. The checks around it keep that remainder from going negative.
      items += ClipCountNestedItems(*element, Limit - items);
      if (items > Limit) return items;
    }
  }
  return items;
}

// The element of one Base64 payload, which it must fill exactly; raises on any fault.
std::unique_ptr<TLmxMaskElement> ClipReadElement(const QByteArray& Payload) {
  ThvMemoryStream stream;
  if (!Payload.isEmpty()) stream.WriteBuffer(Payload.constData(), static_cast<int32_t>(Payload.size()));
  // Writing left the position at the end, so it must go back before the type code can be read.
  stream.SetPosition(0);
  const int16_t typeCode = nvx::forms::io::ReadI16(stream);
  std::unique_ptr<TLmxMaskElement> element = nvx::forms::CreateMaskElement(typeCode);
  if (!element) throw platform::EReadError();
  element->ReadFromStream(stream, kClipboardFormVersion);
  // Bytes left over mean the body does not fit its type code, so the element is refused even
  // though it could be read.
  if (stream.Position() != stream.GetSize()) throw platform::EReadError();
  return element;
}

// One line "<class> <base64>" into Entry; the error's text otherwise.
QString ClipParseLine(std::string_view Line, TLmxClipboardEntry& Entry) {
  // Splits at the first blank. A further blank would fall into the Base64 part, where the strict
  // decoding below rejects it.
  const size_t blank = Line.find(' ');
  if (blank == std::string_view::npos) return QStringLiteral("kein Element");
  const std::string_view className = Line.substr(0, blank);
  const std::string_view base64 = Line.substr(blank + 1);
  if (!IsClipClassName(className))
    return QStringLiteral("unbekannte Klasse \"%1\"").arg(QString::fromLatin1(className.data(), qsizetype(className.size())));
  // Checked before decoding, so an oversized payload is never unpacked. Four characters carry
  // three bytes: 1048576 / 3 + 1 = 349526 groups, or 1398104 characters at most.
  if (base64.size() > (kMaxClipboardElementBytes / 3 + 1) * 4) return QStringLiteral("Element zu groß");
  // The abort option matters: by default Qt skips characters that are not Base64 and would decode
  // a damaged line to something else.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray(base64.data(), qsizetype(base64.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return QStringLiteral("kein gültiger Inhalt");
  // Whatever the element reader raises becomes a message here, so damaged content ends the parse
  // with an error text and not with an exception.
  try {
    Entry.Element = ClipReadElement(decoded.decoded);
  } catch (const std::exception&) {
    return QStringLiteral("beschädigtes Element");
  }
  // Nesting shows only once the element has been read, so this limit cannot be tested together
  // with the size limit above.
  if (ClipCountNestedItems(*Entry.Element, kMaxClipboardNestedItems) > kMaxClipboardNestedItems) {
    Entry.Element.reset();
    return QStringLiteral("zu viele Seiten oder Spalten");
  }
  Entry.ClassName = std::string(className);
  return {};
}

// Removes the carriage return of Windows line ends and trailing blanks. A line of nothing but
// blanks becomes empty, and the parser skips it.
std::string_view ClipTrimLineEnd(std::string_view Line) {
  while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.remove_suffix(1);
  return Line;
}

// The line-ending-free lines of Text.
std::vector<std::string_view> ClipLines(std::string_view Text) {
  // The lines are views into Text, which must outlive them. "A\nB\n" gives A and B with no empty
  // line after the last break, while empty lines in between are kept.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    lines.push_back(ClipTrimLineEnd(Text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// Takes just the MultiLine flag from the factory's choice for this element; the class itself comes
// from the clipboard entry. If the factory raises, the control is made as single-line.
bool ClipMultiLine(const TLmxMaskElement& Element, QWidget& Container) {
  TLmxControlPlace place;
  place.Parent = &Container;
  place.ParentDesigning = true;
  try {
    return ChooseMaskControl(Element, place).MultiLine;
  } catch (const std::exception&) {
    return false;
  }
}

// Null when the widget's class has no owner part; such a control is not inserted into the Owner.
platform::ui::TUiOwned* ClipOwnedPart(ILmxMaskControl& Control) {
  return dynamic_cast<platform::ui::TUiOwned*>(&Control.Widget());
}

// The control of Entry on Container, read and named; raises when it cannot be made or read.
ILmxMaskControl* ClipMakeControl(const TLmxClipboardEntry& Entry, platform::ui::TUiOwner& Owner, QWidget& Container,
                                 const TLmxControlRegistry& Classes) {
  const TLmxControlMaker* maker = Classes.Find(Entry.ClassName);
  if (maker == nullptr) throw platform::Exception("no maker");
  ILmxMaskControl* control = (*maker)(&Container, ClipMultiLine(*Entry.Element, Container));
  if (control == nullptr) throw platform::Exception("no control");
  platform::ui::TUiOwned* owned = ClipOwnedPart(*control);
  if (owned != nullptr) Owner.Insert(*owned);
  try {
    control->ReadProperties(*Entry.Element);
  } catch (...) {
    // The caller never receives a pointer to a control whose properties failed to load, so it is
    // deleted here before the exception goes on.
    delete &control->Widget();
    throw;
  }
  const std::string& name = control->GetLmxName();
  if (!name.empty()) {
    // The control may already be among Owner's components, so finding the control itself does not
    // make a name taken. Candidates are looked up in their identifier form, as FindComponent is
    // asked by identifier.
    control->SetLmxName(FreeControlName(name, [&](const std::string& Candidate) {
      const platform::ui::TUiOwned* holder = Owner.FindComponent(TextToIdentifier(Candidate));
      return holder != nullptr && holder != owned;
    }));
  }
  return control;
}

} // namespace

QString FormClipboardText(const std::vector<ILmxMaskControl*>& Controls) {
  QString text;
  for (ILmxMaskControl* control : Controls) {
    const char* className = control != nullptr ? ClipClassNameOf(*control) : nullptr;
    if (className == nullptr) continue;
    // Base64 holds neither blanks nor line breaks, so the first blank ends the class name and one
    // control stays on one line.
    text += QString::fromLatin1(className) + ' ' + QString::fromLatin1(ClipElementBytes(*control).toBase64()) + '\n';
  }
  // The header is added last, so a selection without any copyable control gives empty text and not
  // a lone header.
  if (text.isEmpty()) return {};
  return QString::fromLatin1(kFormClipboardHeader.data(), qsizetype(kFormClipboardHeader.size())) + '\n' + text;
}

TLmxClipboardContents ParseFormClipboardText(std::string_view Text) {
  TLmxClipboardContents contents;
  if (Text.size() > kMaxClipboardTextBytes) {
    contents.Error = QStringLiteral("Der Text der Zwischenablage ist zu groß.");
    return contents;
  }
  const std::vector<std::string_view> lines = ClipLines(Text);
  if (lines.empty() || lines.front() != kFormClipboardHeader) {
    contents.Error = QStringLiteral("Die Zwischenablage enthält keine Formularelemente.");
    return contents;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const int number = static_cast<int>(contents.Entries.size()) + 1;
    // Entry 1001 ends the parse with an error; the 1000 entries before it are still returned.
    if (number > kMaxClipboardControls) {
      contents.Error = QStringLiteral("Die Zwischenablage enthält mehr als %1 Elemente.").arg(kMaxClipboardControls);
      return contents;
    }
    TLmxClipboardEntry entry;
    const QString error = ClipParseLine(lines[i], entry);
    if (!error.isEmpty()) {
      contents.Error = ClipLineError(number, error);
      return contents;
    }
    contents.Entries.push_back(std::move(entry));
  }
  return contents;
}

// The suffix goes after the whole name: with "Edit" and "Edit1" taken the result is "Edit2", but a
// taken "Edit1" as Base leads to "Edit11". The search has no upper bound and relies on Taken
// turning false at some point.
std::string FreeControlName(const std::string& Base, const std::function<bool(const std::string&)>& Taken) {
  if (!Taken(Base)) return Base;
  for (int suffix = 1;; ++suffix) {
    std::string candidate = Base + std::to_string(suffix);
    if (!Taken(candidate)) return candidate;
  }
}

void ShiftPastedControl(QWidget& Control) {
  int left = Control.x() + 20;
  int top = Control.y() + 10;
  if (const QWidget* parent = Control.parentWidget()) {
    const QRect client = parent->contentsRect();
    // Only a position strictly beyond the edge is reset. In a parent 300 wide, x = 280 moves to
    // 300 and stays, while x = 290 gives 310 and becomes 10. Each coordinate is treated on its
    // own.
    if (top > client.height()) top = 10;
    if (left > client.width()) left = 10;
  }
  Control.move(left, top);
}

TLmxPastedControls PasteFormClipboardText(std::string_view Text, platform::ui::TUiOwner& Owner, QWidget& Container,
                                          const TLmxControlRegistry& Classes, QWidget* MessageParent) {
  TLmxPastedControls pasted;
  TLmxClipboardContents contents = ParseFormClipboardText(Text);
  // A parse error does not prevent the entries before it from being made. If one of those fails in
  // the loop, its message replaces this one, as it concerns an earlier entry.
  pasted.Error = contents.Error;
  for (size_t i = 0; i < contents.Entries.size(); ++i) {
    try {
      ILmxMaskControl* control = ClipMakeControl(contents.Entries[i], Owner, Container, Classes);
      ShiftPastedControl(control->Widget());
      pasted.Controls.push_back(control);
    } catch (...) {
      pasted.Error = ClipLineError(static_cast<int>(i) + 1, QStringLiteral("das Steuerelement kann nicht erzeugt werden"));
      break;
    }
  }
  // Shown once, after the loop, when the controls that could be made are already on the form.
  if (!pasted.Error.isEmpty() && MessageParent != nullptr)
    platform::ui::DialogService::Message(MessageParent, platform::ui::TMessageKind::Error, pasted.Error);
  return pasted;
}

std::vector<ILmxMaskControl*> ControlsToCopy(const std::vector<QWidget*>& Selection, const QWidget& DesignedWindow) {
  std::vector<ILmxMaskControl*> controls;
  for (auto it = Selection.rbegin(); it != Selection.rend(); ++it) {
    // The designed window can be part of the selection; leaving it out here protects it in both
    // copying and deleting. Widgets that are not mask controls drop out in the next step.
    if (*it == nullptr || *it == &DesignedWindow) continue;
    if (ILmxMaskControl* control = AsMaskControl(*it)) controls.push_back(control);
  }
  return controls;
}

QWidget& PasteContainer(const std::vector<QWidget*>& Selection, QWidget& DesignedWindow) {
  QWidget* selected = Selection.empty() ? nullptr : Selection.front();
  if (selected == nullptr) return DesignedWindow;
  if (auto* sheet = dynamic_cast<TLmxTabSheet*>(selected)) return *sheet;
  // Tested before the page control case, so a selected page control that itself sits on a tab
  // sheet pastes beside itself on that sheet and not into its own active page.
  if (auto* sheet = dynamic_cast<TLmxTabSheet*>(selected->parentWidget())) return *sheet;
  if (auto* pages = dynamic_cast<TLmxPageControl*>(selected)) {
    if (QWidget* page = pages->currentWidget()) return *page;
  }
  return DesignedWindow;
}

int DeleteSelectedControls(ILmxControlDeleteHost& Host, const std::vector<QWidget*>& Selection,
                           const QWidget& DesignedWindow) {
  if (Selection.empty()) return 0;
  // The inspector is detached before the first control goes and attached again after the last, so
  // it does not hold on to controls being deleted.
  Host.DetachInspector();
  int deleted = 0;
  // The list is built in full before the loop starts, so Unselect may change the editor's
  // selection while the loop runs.
  for (ILmxMaskControl* control : ControlsToCopy(Selection, DesignedWindow)) {
    QWidget& widget = control->Widget();
    // The window's page control registration and the selection let go of the control before
    // DeleteControl is called on it.
    if (Host.IsWindowPageControl(widget)) Host.ClearWindowPageControl();
    Host.Unselect(widget);
    Host.DeleteControl(*control);
    ++deleted;
  }
  Host.RecreateWindowHandle();
  // With just the designed window selected nothing is deleted: the handle is still recreated, but
  // the form is not marked modified.
  if (deleted > 0) Host.SetModified(true);
  Host.AttachInspector();
  if (Host.SelectionEmpty()) Host.SelectWindow();
  return deleted;
}

} // namespace designers
