// A table's box in the data model.

#include "designers/datamodel/LmxTablePropertiesFrm.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;

TTableElementsFrm::TTableElementsFrm(QWidget* Parent) : QFrame(Parent) {
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  CaptionBar = new QLabel(this);
  TableElementsListView = new QTreeWidget(this);
  TableElementsListView->setFrameShape(QFrame::NoFrame);
  TableElementsListView->setRootIsDecorated(false);
  TableElementsListView->setHeaderLabels({u"Name"_qs, u"Datentyp"_qs});
  TableElementsListView->setColumnWidth(0, 90);
  TableElementsListView->setColumnWidth(1, 90);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(CaptionBar);
  layout->addWidget(TableElementsListView, 1);
  // Presses on the caption and on the list's rows go to these child widgets, not to the frame, so
  // both are watched. An item view gets its mouse events on the viewport, hence the filter there.
  CaptionBar->installEventFilter(this);
  TableElementsListView->viewport()->installEventFilter(this);
  connect(TableElementsListView, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (OnListDoubleClick) OnListDoubleClick(*this);
  });
  SetActiveLook(false);
}

// Keeps the pointer without owning it, so the table must outlive the box or be replaced by null,
// which empties caption and list.
void TTableElementsFrm::SetTable(nvx::dataset::TNvxTable* Table) {
  table_ = Table;
  SetCaption(table_ != nullptr ? AnsiToQString(table_->GetTableIdent()) : QString());
  RefreshColumns();
}

void TTableElementsFrm::RefreshColumns() {
  TableElementsListView->clear();
  if (table_ == nullptr) return;
  try {
    // Loads the definitions only when none are present and the table is not open.
    if (table_->FieldDefsNvx().GetCount() == 0 && !table_->Active()) table_->InitFieldDefs();
    nvx::dataset::TNvxFieldDefs& defs = table_->FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
      // Constructing the item with the tree as parent appends it and gives the tree ownership.
      new QTreeWidgetItem(TableElementsListView,
                          {AnsiToQString(def.Name()), AnsiToQString(nvx::dataset::NvxDescribeFieldDef(def))});
    }
  } catch (const std::exception&) {
    // A table whose columns cannot be read shows an empty box.
  }
}

void TTableElementsFrm::SetCaption(const QString& Caption) { CaptionBar->setText(Caption); }
QString TTableElementsFrm::Caption() const { return CaptionBar->text(); }

// The colours come from the frame's own palette, not the caption's, so the style sheet set earlier
// does not feed back into them. They are fixed at the time of the call.
void TTableElementsFrm::SetActiveLook(bool Active) {
  active_ = Active;
  const QPalette colours = palette();
  const QColor back = colours.color(Active ? QPalette::Highlight : QPalette::Mid);
  const QColor text = colours.color(Active ? QPalette::HighlightedText : QPalette::WindowText);
  CaptionBar->setStyleSheet(u"background-color: %1; color: %2; padding: 2px 4px;"_qs.arg(back.name(), text.name()));
}

// Only reports the press; the look changes when SetActiveLook is called.
void TTableElementsFrm::Activate() {
  if (OnActivate) OnActivate(*this);
}

// Passes the event on after activating, so the press still selects a row in the list.
bool TTableElementsFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonPress) Activate();
  return QFrame::eventFilter(Watched, Event);
}

// Covers presses that reach the frame itself, such as on its border.
void TTableElementsFrm::mousePressEvent(QMouseEvent* Event) {
  Activate();
  QFrame::mousePressEvent(Event);
}

} // namespace designers
