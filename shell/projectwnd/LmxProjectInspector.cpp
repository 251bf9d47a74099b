/*
 * Answers the inspector's questions about a row from the row's object, with neutral answers for a
 * row that has none. Editor calls go to the object first, then to the window's handler while the
 * default is still enabled; OwnCallEditor opens the icon and file dialogs. SetValue takes one of
 * three paths: a rename through the tree, a store into the node's object, or a store into several
 * selected objects. EnableDefault carries the outcome: false means the edit was dealt with here.
 */
#include "shell/projectwnd/LmxProjectInspector.h"

#include <algorithm>
#include <vector>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/base/LmxStreamUtils.h"
#include "shell/projectwnd/LmxProjectFrm.h"

namespace shell::projectwnd {

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageKind;

namespace {

// A file that cannot be read is no project icon either.
bool IsUsableProjectIcon(const QString& File) {
  try {
    return IsValidProjectIcon(File.toStdString());
  } catch (const platform::Exception&) {
    return false;
  }
}

} // namespace

std::string TLmxProjectInspectorBinding::GetName(const TLmxInspectorRow& Row) {
  std::string label = Row.Property;
  // The property's own name stands when the row has no object or the object leaves the label
  // alone.
  if (Row.Object != nullptr) Row.Object->GetDisplayName(Row.Property, label);
  return label;
}

// Orders rows by the label shown, not by the property key. The comparison is bytewise, so "Zoom"
// comes before "alpha" and bytes above 0x7F come after the ASCII letters.
int TLmxProjectInspectorBinding::Compare(const TLmxInspectorRow& A, const TLmxInspectorRow& B) {
  return GetName(A).compare(GetName(B));
}

// A row without an object stays visible; hiding needs an object that says so.
bool TLmxProjectInspectorBinding::Filter(const TLmxInspectorRow& Row) {
  return Row.Object == nullptr || Row.Object->IsPropertyVisible(Row.Property);
}

bool TLmxProjectInspectorBinding::GetReadOnly(const TLmxInspectorRow& Row) {
  return Row.Object != nullptr && Row.Object->IsPropertyReadOnly(Row.Property);
}

TButtonType TLmxProjectInspectorBinding::GetButtonType(const TLmxInspectorRow& Row) {
  if (Row.Object == nullptr) return TButtonType::btNone;
  const TButtonType type = Row.Object->GetButtonType(Row.Property);
  // A value outside 0 to 3 is shown as no button: 3 passes, 4 becomes btNone.
  return static_cast<uint8_t>(type) <= 3 ? type : TButtonType::btNone;
}

std::optional<std::vector<std::string>> TLmxProjectInspectorBinding::GetValuesList(const TLmxInspectorRow& Row) {
  return Row.Object == nullptr ? std::nullopt : Row.Object->GetValuesList(Row.Property);
}

void TLmxProjectInspectorBinding::GetValue(const TLmxInspectorRow& Row, std::string& Value) {
  if (Row.Object != nullptr) Row.Object->GetDisplayValue(Row.Property, Value);
  // The focus hand-over to a source editor belongs to the frame; the window
  // only clears the request once a value was shown.
  window_.PendingEditorFocus = 0;
}

// Can only withdraw the expand mark; rows other than "Font" keep what the caller passed in.
void TLmxProjectInspectorBinding::GetExpandState(const TLmxInspectorRow& Row, bool& Expandable) {
  if (Row.Property == "Font") Expandable = false;
}

bool TLmxProjectInspectorBinding::GetEnableExternalEditor(const TLmxInspectorRow& Row) {
  bool enable = false;
  if (Row.Object != nullptr) Row.Object->GetEnableExternalEditor(Row.Property, enable);
  // The window's handler is asked only after the object has not enabled the editor, so it can add
  // a yes but not overrule one.
  if (!enable && window_.OnInspectorGetEnableExternalEditor) window_.OnInspectorGetEnableExternalEditor(Row, enable);
  return enable;
}

// The object may deal with the call itself by clearing enableDefault, which keeps the window's
// handler out. The result says whether rows need to be read again.
bool TLmxProjectInspectorBinding::CallEditor(const TLmxInspectorRow& Row) {
  bool enableDefault = true;
  bool redraw = false;
  if (Row.Object != nullptr) redraw = Row.Object->CallEditor(Row.Property, enableDefault);
  if (enableDefault && window_.OnInspectorCallEditor) {
    window_.OnInspectorCallEditor(Row, enableDefault);
    // A handler that cleared the flag has acted, so the rows are refreshed even if the object
    // returned false: false || !false gives true.
    redraw = redraw || !enableDefault;
  }
  if (redraw && window_.Inspector() != nullptr) window_.Inspector()->RefreshRows();
  return redraw;
}

// Leaves EnableDefault as it is for rows it does not know. "IconFile" counts only on the project
// itself, while "FileName" is taken from other objects too and sorted out in ChooseFile.
void TLmxProjectInspectorBinding::OwnCallEditor(const TLmxInspectorRow& Row, bool& EnableDefault) {
  TLmxProject* project = window_.Project();
  if (project == nullptr || Row.Object == nullptr) return;
  if (Row.Object == project && Row.Property == "IconFile") ChooseIcon(EnableDefault);
  else if (Row.Property == "FileName") ChooseFile(Row, EnableDefault);
}

// Needs an open project, which OwnCallEditor has checked. The path is stored only after the icon
// passed the check; otherwise the old one stays.
void TLmxProjectInspectorBinding::ChooseIcon(bool& EnableDefault) {
  TLmxProject& project = *window_.Project();
  const auto chosen = DialogService::OpenFileName(&window_, "Symbol öffnen", "Icon (*.ico)", 1, "*.ico");
  if (chosen) {
    if (IsUsableProjectIcon(*chosen)) {
      project.IconFile = QStringToAnsi(*chosen);
    } else {
      DialogService::Message(
          &window_, TMessageKind::Information,
          QString("Das ausgewählte Icon '%1' weist nicht das unterstützte Format (32x32 Pixel/16 Farben) auf.")
              .arg(*chosen));
    }
  }
  window_.MarkModified();
  EnableDefault = false;
}

void TLmxProjectInspectorBinding::ChooseFile(const TLmxInspectorRow& Row, bool& EnableDefault) {
  auto* family = dynamic_cast<TLmxProjectFamily*>(Row.Object);
  auto* element = dynamic_cast<TLmxProjectElement*>(Row.Object);
  if (family == nullptr && element == nullptr) return;
  const std::string current = family != nullptr ? family->FileName : element->FileName;
  // The dialog offers files with the current extension. The dot is looked for in the bare name, so
  // one in a folder name does not count: "orders.v2.dat" gives "*.dat", and a name without a dot
  // gives "*".
  const size_t dot = LmxNameOf(current).find_last_of('.');
  const QString pattern = "*" + (dot == std::string::npos ? QString() : AnsiToQString(LmxNameOf(current).substr(dot)));
  const auto chosen = DialogService::OpenFileName(&window_, QString(), pattern + " (" + pattern + ")", 1,
                                                  AnsiToQString(current));
  // Cancelling ends here, with the project unmarked and EnableDefault untouched.
  if (!chosen) return;
  const QString name = family != nullptr ? AnsiToQString(family->Name) : AnsiToQString(element->GetCompleteName());
  const int kind = family != nullptr ? nkFamily : TLmxProjectWindow::ElementNodeKind(*element);
  bool allowed = true;
  // The handler is asked before the path is stored and may veto it; without a handler the change
  // is allowed.
  if (window_.OnElementFileChanging) window_.OnElementFileChanging(name, allowed, *chosen, kind);
  if (allowed) {
    (family != nullptr ? family->FileName : element->FileName) = QStringToAnsi(*chosen);
  } else {
    DialogService::Message(&window_, TMessageKind::Information, "Die Änderung kann nicht durchgeführt werden.");
  }
  window_.MarkModified();
  EnableDefault = false;
}

QTreeWidgetItem* TLmxProjectInspectorBinding::NodeOf(const ILmxInspectable* Object) const {
  for (QTreeWidgetItemIterator it(window_.Tree()); *it != nullptr; ++it) {
    // The node data holds the address as an integer, so whoever fills the tree must store the
    // ILmxInspectable pointer itself. The address of a derived object can differ from it and would
    // not be found.
    const auto* object = reinterpret_cast<const ILmxInspectable*>((*it)->data(0, Qt::UserRole + 1).value<quintptr>());
    if (object == Object) return *it;
  }
  return nullptr;
}

// Runs after the new Position was stored, since it picks the message from it. For tpProject it
// also moves the path: "D:/old/orders.dat" with project folder "C:/proj" becomes
// "C:/proj/orders.dat".
void TLmxProjectInspectorBinding::TellPosition(TLmxProjectFamily& Family) {
  const char* text = "Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht";
  if (Family.Position == tpLocal) {
    text = "Die Tabelle wird beim nächsten Öffnen im privaten Verzeichnis gesucht";
  } else if (Family.Position == tpProject) {
    text = "Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht";
    Family.FileName = window_.Project()->ProjectFolder() + "/" + LmxNameOf(Family.FileName);
  }
  DialogService::Message(&window_, TMessageKind::Information, QString::fromUtf8(text));
}

void TLmxProjectInspectorBinding::SetValue(const TLmxInspectorRow& Row, std::string& Value, bool& EnableDefault) {
  if (Row.Object == nullptr) return;
  QTreeWidgetItem* node = NodeOf(Row.Object);
  if (node == nullptr) {
    // No tree node: the inspector may show several objects selected
    // together; the value goes to each, and the last answer decides.
    std::vector<ILmxInspectable*> targets;
    if (window_.Inspector() != nullptr) targets = window_.Inspector()->SelectedObjects();
    // If the row's object is not part of the selection, the selection is ignored and that object
    // alone gets the value.
    if (std::find(targets.begin(), targets.end(), Row.Object) == targets.end()) targets = {Row.Object};
    bool stored = false;
    for (ILmxInspectable* target : targets)
      if (target != nullptr) stored = target->SetValue(Row.Property, Value);
    EnableDefault = !stored;
  } else if (Row.Property == "Name") {
    // The rename goes through the window so that tree and object change together. If it is
    // refused, Value is set back to the node's text and the inspector shows the old name.
    if (window_.RenameNode(node, AnsiToQString(Value))) EnableDefault = false;
    else Value = QStringToAnsi(node->text(0));
  } else {
    EnableDefault = !Row.Object->SetValue(Row.Property, Value);
    const int kind = TLmxProjectWindow::NodeKind(node);
    if ((kind == nkFamily || kind == nkTable) && Row.Property == "Position")
      TellPosition(static_cast<TLmxProjectFamily&>(*dynamic_cast<TLmxProjectFamily*>(Row.Object)));
  }
  window_.MarkModified();
  // Storing one property can alter other rows, as TellPosition does with FileName, so all rows are
  // read again.
  if (!EnableDefault && window_.Inspector() != nullptr) window_.Inspector()->RefreshRows();
}

// A read-only row still reacts when its button opens a dialog, because the value can then be
// changed there.
bool TLmxProjectInspectorBinding::ValueDoubleClick(const TLmxInspectorRow& Row) {
  return !GetReadOnly(Row) || GetButtonType(Row) == TButtonType::btDialog;
}

void TLmxProjectInspectorBinding::ChangeValue(const TLmxInspectorRow& Row, bool Committed) {
  if (window_.OnInspectorChangeValue) window_.OnInspectorChangeValue(Row, Committed);
}

} // namespace shell::projectwnd
