/*
 * Shows the published properties of one or more objects as a two-column tree, label left and value
 * cell right, and carries edits back to the objects. Setting instances clears the old state, takes
 * the names the objects have in common, builds rows_ in display order and then fills the cells
 * through Refresh. An edit comes back through the cell's callback to Commit, a click on its dialog
 * button to CallEditor. Objects and hooks may free an instance during such a call, which empties
 * instances_ and rows_, so the code tests them again before it goes on.
 */
#include "designers/inspector/LmxComponentInspector.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designers/inspector/LmxInspectorColors.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/inspector/LmxInspectorPictures.h"
#include "designers/inspector/LmxInspectorSets.h"

namespace designers {

using controls::ILmxInspectable;
using controls::TLmxButtonType;

// One row: a top-level property, or one member of a set property when SetName is filled. Item and
// Editor belong to the tree, so a row must not be used once the tree has been cleared.
struct TLmxComponentInspector::TRowState {
  QString Name;
  QString SetName; // set member rows: the set property
  QString DisplayName;
  int PublishedIndex = 0;
  bool ReadOnly = false;
  QTreeWidgetItem* Item = nullptr;
  TLmxInspectorEditor* Editor = nullptr;
  // The property a value is stored under. For member akLeft of Anchors it is Anchors, because a
  // member is stored by writing the whole set.
  QString PropertyName() const { return SetName.isEmpty() ? Name : SetName; }
};

namespace {

// The names every instance publishes and shows, in the first one's order.
std::vector<QString> LmxCommonVisibleNames(const std::vector<TLmxInspected>& Instances) {
  std::vector<QString> names;
  // The first instance gives the order but has to pass the test too, so a name its own Filter
  // rejects is left out. Instances must not be empty, since front() is read at once.
  for (const QString& name : Instances.front().Object->PublishedProperties()) {
    const bool everywhere = std::all_of(Instances.begin(), Instances.end(), [&](const TLmxInspected& inspected) {
      const std::vector<QString> own = inspected.Object->PublishedProperties();
      return std::find(own.begin(), own.end(), name) != own.end() && inspected.Object->Filter(name);
    });
    if (everywhere) names.push_back(name);
  }
  return names;
}

// The property's text, a set in its "[a,b]" form.
QString LmxPropertyText(ILmxInspectable& Object, const QString& PropName) {
  QString text = Object.GetPropertyText(PropName);
  // A number becomes names here: Anchors published as 3 reads as [akLeft,akTop], so two objects
  // that publish the same set in different forms still compare equal.
  if (const QStringList* members = LmxSetMembers(PropName))
    text = LmxFormatSetText(LmxParseSetText(text, *members), *members);
  return text;
}

} // namespace

TLmxComponentInspector::TLmxComponentInspector(QWidget* Parent) : QWidget(Parent), tree_(new QTreeWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  tree_->setColumnCount(2);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  // The value column takes whatever the label column leaves, so FitLabelColumn needs to set column
  // 0 alone.
  tree_->header()->setStretchLastSection(true);
  // The viewport also changes width when a scroll bar comes or goes, which a resize of this widget
  // would not tell.
  tree_->viewport()->installEventFilter(this);
  // Opening a set brings up member labels that may be wider than those visible so far.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { FitLabelColumn(); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { FitLabelColumn(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
    for (int i = 0; i < RowCount(); ++i) {
      if (rows_[i]->Item == Item) return DoubleClicked(i);
    }
  });
}

TLmxComponentInspector::~TLmxComponentInspector() {
  // The editors go with the tree; nothing they report may reach a row or an
  // object any more.
  for (const QMetaObject::Connection& guard : guards_) disconnect(guard);
  // eventFilter reads tree_, so it must not be called while the tree is being deleted.
  tree_->viewport()->removeEventFilter(this);
  rows_.clear();
  instances_.clear();
  delete tree_;
}

void TLmxComponentInspector::SetInstance(QObject* Instance) {
  // A null Instance gives null here as well, so one test covers both cases.
  auto* object = dynamic_cast<ILmxInspectable*>(Instance);
  if (object == nullptr) {
    Clear();
    return;
  }
  SetInstances({TLmxInspected{object, Instance}});
}

void TLmxComponentInspector::SetInstances(const std::vector<TLmxInspected>& Instances) {
  Clear();
  for (const TLmxInspected& inspected : Instances) {
    if (inspected.Object == nullptr) continue;
    instances_.push_back(inspected);
    // The destroyed signal comes from the QObject destructor, when the inspectable part may
    // already be gone, so the handler drops the pointers without calling the object. An entry
    // without a guard is shown but not watched.
    if (inspected.Guard)
      guards_.push_back(connect(inspected.Guard, &QObject::destroyed, this, [this] { Clear(); }));
  }
  Rebuild();
}

// The guards go first, so that the end of an earlier instance cannot empty a later showing. The
// rows go before the tree because they point into it, and a late report of a cell then finds no
// row.
void TLmxComponentInspector::Clear() {
  for (const QMetaObject::Connection& guard : guards_) disconnect(guard);
  guards_.clear();
  instances_.clear();
  rows_.clear();
  tree_->clear();
}

int TLmxComponentInspector::InstanceCount() const { return static_cast<int>(instances_.size()); }

std::vector<ILmxInspectable*> TLmxComponentInspector::Instances() const {
  std::vector<ILmxInspectable*> objects;
  for (const TLmxInspected& inspected : instances_) objects.push_back(inspected.Object);
  return objects;
}

void TLmxComponentInspector::Rebuild() {
  rows_.clear();
  tree_->clear();
  // The steps below read the front instance, so an empty list has to end here.
  if (instances_.empty()) return;
  AddRows(LmxCommonVisibleNames(instances_));
  FitLabelColumn();
}

// Gives column 0 the width its labels ask for, up to 55 percent of the viewport. At 200 pixels the
// limit is 110: a wanted 140 becomes 110, a wanted 80 stays. A negative hint becomes 0.
void TLmxComponentInspector::FitLabelColumn() {
  constexpr int kMostLabelPercent = 55;
  const int most = tree_->viewport()->width() * kMostLabelPercent / 100;
  const int wanted = static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(0); // public there
  tree_->setColumnWidth(0, std::max(0, std::min(wanted, most)));
}

bool TLmxComponentInspector::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize && Watched == tree_->viewport()) FitLabelColumn();
  return QWidget::eventFilter(Watched, Event);
}

// Sorts the top-level rows by label and puts the members of a set straight after their property,
// so an index into rows_ is the display position. Label, button type and editor offer come from
// the first instance.
void TLmxComponentInspector::AddRows(const std::vector<QString>& Names) {
  ILmxInspectable& first = *instances_.front().Object;
  std::vector<std::unique_ptr<TRowState>> top;
  for (int i = 0; i < static_cast<int>(Names.size()); ++i) {
    auto row = std::make_unique<TRowState>();
    row->Name = Names[i];
    row->PublishedIndex = i;
    row->DisplayName = Names[i];
    first.GetName(Names[i], row->DisplayName);
    top.push_back(std::move(row));
  }
  // By label, case-sensitive; equal labels keep the published order.
  std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) {
    return QString::compare(a->DisplayName, b->DisplayName, Qt::CaseSensitive) < 0;
  });

  for (auto& row : top) {
    const QString name = row->Name;
    // One instance that refuses changes is enough to make the shared row read-only.
    row->ReadOnly = std::any_of(instances_.begin(), instances_.end(),
                                [&](const TLmxInspected& inspected) { return inspected.Object->GetReadOnly(name); });
    const TLmxButtonType button = first.GetButtonType(name);
    bool external = false;
    first.GetEnableExternalEditor(name, external);
    // This reference survives the move into rows_ below, because only the pointer moves and the
    // row stays where it is on the heap.
    TRowState& state = *row;
    if (!external && OnGetEnableExternalEditor) OnGetEnableExternalEditor(Describe(state), external);

    state.Item = new QTreeWidgetItem(tree_, QStringList{state.DisplayName});
    state.Item->setToolTip(0, state.DisplayName); // the whole label where the column cuts it
    state.Editor = new TLmxInspectorEditor(button, button == TLmxButtonType::Dialog || external, state.ReadOnly);
    TLmxInspectorEditor* editor = state.Editor;
    // The cell looks up its row by its own address when it reports. An index or row captured here
    // could be stale by then; a cell whose row is gone simply finds nothing.
    editor->OnCommit = [this, editor](const QString& Text) {
      for (int i = 0; i < RowCount(); ++i) {
        if (rows_[i]->Editor == editor) return Commit(i, Text);
      }
    };
    editor->OnDialog = [this, editor] {
      for (int i = 0; i < RowCount(); ++i) {
        if (rows_[i]->Editor == editor) return CallEditor(i);
      }
    };
    tree_->setItemWidget(state.Item, 1, editor);
    rows_.push_back(std::move(row));
    // Has to follow the push of the parent, or the members would stand before it in rows_.
    AddSetMembers(state, *state.Item);
  }
  Refresh();
}

// Adds a False/True row per member of a set property; a property without a member list gets none.
// These cells have no dialog button, so a double click steps through their list.
void TLmxComponentInspector::AddSetMembers(TRowState& Parent, QTreeWidgetItem& ParentItem) {
  const QStringList* members = LmxSetMembers(Parent.Name);
  if (members == nullptr) return;
  ILmxInspectable& first = *instances_.front().Object;
  for (const QString& member : *members) {
    auto row = std::make_unique<TRowState>();
    row->Name = member;
    row->SetName = Parent.Name;
    row->DisplayName = member;
    first.GetName(member, row->DisplayName);
    row->ReadOnly = Parent.ReadOnly;
    row->Item = new QTreeWidgetItem(&ParentItem, QStringList{row->DisplayName});
    row->Item->setToolTip(0, row->DisplayName);
    row->Editor = new TLmxInspectorEditor(TLmxButtonType::DropDown, false, row->ReadOnly);
    row->Editor->SetValuesList({u"False"_qs, u"True"_qs});
    // A read-only drop-down still lets a value be picked from its list, so a read-only member is
    // disabled altogether.
    row->Editor->setEnabled(!row->ReadOnly);
    TLmxInspectorEditor* editor = row->Editor;
    editor->OnCommit = [this, editor](const QString& Text) {
      for (int i = 0; i < RowCount(); ++i) {
        if (rows_[i]->Editor == editor) return Commit(i, Text);
      }
    };
    tree_->setItemWidget(row->Item, 1, editor);
    rows_.push_back(std::move(row));
  }
}

int TLmxComponentInspector::RowCount() const { return static_cast<int>(rows_.size()); }

// Null for an index out of range, including the -1 of IndexOf. The pointer holds until the next
// Clear or Rebuild.
TLmxComponentInspector::TRowState* TLmxComponentInspector::StateAt(int Index) const {
  return Index >= 0 && Index < RowCount() ? rows_[Index].get() : nullptr;
}

TLmxInspectorRow TLmxComponentInspector::Describe(const TRowState& Row) const {
  return {Row.Name, Row.DisplayName, Row.SetName, instances_.empty() ? nullptr : instances_.front().Object};
}

std::optional<TLmxInspectorRow> TLmxComponentInspector::Row(int Index) const {
  const TRowState* row = StateAt(Index);
  if (row == nullptr) return std::nullopt;
  return Describe(*row);
}

int TLmxComponentInspector::IndexOf(const QString& Name) const {
  for (int i = 0; i < RowCount(); ++i) {
    const TRowState& row = *rows_[i];
    const QString full = row.SetName.isEmpty() ? row.Name : row.SetName + u'.' + row.Name;
    if (full == Name) return i;
  }
  return -1;
}

QString TLmxComponentInspector::ValueText(int Index) const {
  const TRowState* row = StateAt(Index);
  return row != nullptr ? row->Editor->Text() : QString();
}

QWidget* TLmxComponentInspector::Editor(int Index) const {
  const TRowState* row = StateAt(Index);
  return row != nullptr ? row->Editor : nullptr;
}

// Reads the row's text from the instances and gives it if they agree, else an empty text. With
// Anchors [akLeft,akTop] in one object and [akTop] in another, akTop reads True and akLeft, True
// against False, reads empty. GetValue may replace the text of a top-level row but is not asked
// about members.
QString TLmxComponentInspector::ReadValue(const TRowState& Row) const {
  std::optional<QString> shared;
  for (const TLmxInspected& inspected : instances_) {
    QString text;
    if (!Row.SetName.isEmpty()) {
      const QStringList present = LmxParseSetText(LmxPropertyText(*inspected.Object, Row.SetName), *LmxSetMembers(Row.SetName));
      text = present.contains(Row.Name) ? u"True"_qs : u"False"_qs;
    } else {
      text = LmxPropertyText(*inspected.Object, Row.Name);
      inspected.Object->GetValue(Row.Name, text);
    }
    if (shared.has_value() && *shared != text) return QString();
    shared = text;
  }
  return shared.value_or(QString());
}

void TLmxComponentInspector::Refresh() {
  if (instances_.empty()) return;
  ILmxInspectable& first = *instances_.front().Object;
  for (const auto& row : rows_) {
    // The list comes before the text because filling it clears the drop-down. Member rows keep
    // their fixed False and True.
    if (row->SetName.isEmpty() && row->Editor->DropDown() != nullptr) row->Editor->SetValuesList(first.GetValuesList(row->Name));
    QString value = ReadValue(*row);
    if (OnGetValue) OnGetValue(Describe(*row), value);
    // The colour name is put in last, so OnGetValue sees the value as the object published it.
    if (row->SetName.isEmpty() && LmxIsColorProperty(row->Name)) value = LmxColorDisplayText(value);
    row->Editor->SetText(value);
  }
}

void TLmxComponentInspector::ApplyEditorValue() {
  // A commit may empty the inspector, so the row count is read anew on each pass.
  for (int i = 0; i < RowCount(); ++i) rows_[i]->Editor->Commit();
}

// Stores a cell's text in the instances. The text is first turned into the stored form (whole set
// or colour number), then OnSetValue may change it or take over the storing, and finally the rows
// are reread.
void TLmxComponentInspector::Commit(int Index, const QString& Text) {
  TRowState* row = StateAt(Index);
  if (row == nullptr || (row->ReadOnly && !row->SetName.isEmpty())) return;
  // Copies, because storing may empty rows_ and free the row.
  const TLmxInspectorRow described = Describe(*row);
  const QString name = row->PropertyName();
  QString value = Text;
  if (!row->SetName.isEmpty()) {
    // A member row stores its set with the member put in or taken out.
    const QStringList& members = *LmxSetMembers(row->SetName);
    QStringList present = LmxParseSetText(LmxPropertyText(*instances_.front().Object, row->SetName), members);
    // Taking the member out first avoids a duplicate on True and does the whole work on False.
    // With [akLeft,akTop], True for akRight gives [akLeft,akTop,akRight]; False for akTop gives
    // [akLeft].
    present.removeAll(row->Name);
    if (Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0) present.append(row->Name);
    value = LmxFormatSetText(present, members);
  } else if (LmxIsColorProperty(name)) {
    value = LmxColorStoredText(value);
  }
  bool enableDefault = true;
  if (OnSetValue) OnSetValue(described, value, enableDefault);
  // An object's SetValue may free objects; the guards empty the inspector then.
  for (size_t i = 0; enableDefault && i < instances_.size(); ++i) {
    ILmxInspectable& object = *instances_[i].Object;
    // SetValue returning false means the object did not handle the value itself, so the plain
    // property text is set.
    if (!object.SetValue(name, value)) object.SetPropertyText(name, value);
  }
  if (instances_.empty()) return;
  if (OnChangeValue) OnChangeValue(described);
  // Rereads the other rows too, since one property can change another, and shows what the objects
  // actually hold after the store.
  Refresh();
}

void TLmxComponentInspector::DoubleClicked(int Index) {
  TRowState* row = StateAt(Index);
  if (row == nullptr) return;
  bool enableDefault = true;
  if (OnValueDoubleClick) OnValueDoubleClick(Describe(*row), enableDefault);
  // The hook may have rebuilt or emptied the inspector, so the row is looked up again.
  if (!enableDefault || instances_.empty() || (row = StateAt(Index)) == nullptr) return;
  TLmxInspectorEditor& editor = *row->Editor;
  if (editor.DialogButton() != nullptr) return CallEditor(Index);
  const QComboBox* list = editor.DropDown();
  // An empty list must stop here, as its count is the divisor below. With False and True, a shown
  // True is index 1 and (1 + 1) % 2 gives False; a text not in the list counts as -1 and leads to
  // the first value.
  if (list == nullptr || list->count() == 0 || !editor.isEnabled()) return;
  // The next value of the list, the first after the last.
  Commit(Index, list->itemText((list->findText(editor.Text()) + 1) % list->count()));
}

// Offers the edit in turn to the first object, to OnCallEditor and, for a picture property, to the
// file dialog. A step that clears enableDefault ends the chain.
void TLmxComponentInspector::CallEditor(int Index) {
  TRowState* row = StateAt(Index);
  if (row == nullptr) return;
  const TLmxInspectorRow described = Describe(*row);
  ILmxInspectable& first = *instances_.front().Object;
  bool enableDefault = true;
  bool changed = first.CallEditor(row->Name, enableDefault);
  if (instances_.empty()) return;
  if (changed && instances_.size() > 1) {
    // The value the editor gave the first object goes to the others.
    const QString text = first.GetPropertyText(row->Name);
    for (size_t i = 1; i < instances_.size(); ++i) instances_[i].Object->SetPropertyText(row->Name, text);
  }
  // The hook stands left of the ||, so it runs even when the object has already reported a change.
  if (enableDefault && OnCallEditor) changed = OnCallEditor(described, enableDefault) || changed;
  if (instances_.empty()) return;
  if (enableDefault && !changed && described.SetName.isEmpty() && LmxIsPictureProperty(described.Name)) {
    // The own picture editor: the chosen file's name is stored as the value.
    if (const std::optional<QString> file = LmxChoosePictureFile(this)) Commit(Index, *file);
    // Commit has already called the change hook and refreshed; a cancelled dialog changes nothing.
    return;
  }
  if (!changed) return;
  if (OnChangeValue) OnChangeValue(described);
  Refresh();
}

} // namespace designers
