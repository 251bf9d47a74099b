/*
 * Shows type, origin and size of a provider's blob in a small tool window and keeps them current
 * by listening to a data source. HookDataSource puts its own handlers in place of the source's and
 * keeps the old ones; each own handler refreshes the list and then calls the one it replaced.
 * Unhook puts the old handlers back, and it runs before another source is hooked and when the
 * window is destroyed.
 */
#include "designers/tools/NvxBlobInfoFrm.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/NvxCodePage.h"
#include "forms/picture/NvxExtComps.h"
#include "platform/ui/UiText.h"

namespace designers {

namespace {

using platform::ui::AnsiToQString;

// The order of these rows is shared: the constructor creates the items from it, Refresh fills them
// by position and Value looks up a row by its caption. A new row needs a matching entry in the
// values array of Refresh.
const QStringList& BlobInfoRows() {
  static const QStringList rows{u"Typ"_qs, u"Quelle"_qs, u"Größe"_qs};
  return rows;
}

} // namespace

TNvxBlobInfoForm::TNvxBlobInfoForm(QWidget* Parent) : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(u"Blob Info"_qs);
  resize(270, 109);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  InfoList = new QTreeWidget;
  InfoList->setHeaderLabels({u"Eigenschaft"_qs, u"Wert"_qs});
  InfoList->setColumnWidth(0, 100);
  InfoList->setColumnWidth(1, 150);
  InfoList->setRootIsDecorated(false);
  for (const QString& row : BlobInfoRows()) new QTreeWidgetItem(InfoList, {row, QString()});
  layout->addWidget(InfoList);
  MenuItemStayOnTop = new QAction(u"Immer im &Vordergrund"_qs, this);
  MenuItemStayOnTop->setCheckable(true);
  QObject::connect(MenuItemStayOnTop, &QAction::triggered, this, [this] { ToggleStayOnTop(); });
  InfoList->setContextMenuPolicy(Qt::ActionsContextMenu);
  InfoList->addAction(MenuItemStayOnTop);
}

// The installed handlers capture this window, so they must leave the source before it is gone.
TNvxBlobInfoForm::~TNvxBlobInfoForm() { Unhook(); }

void TNvxBlobInfoForm::SetBlobProvider(forms::TNvxBlobProvider* Provider) {
  provider_ = Provider;
  // Without a provider the old title stays, while Refresh empties the three values.
  if (Provider != nullptr) setWindowTitle(AnsiToQString(Provider->GetFieldName()));
  Refresh();
}

void TNvxBlobInfoForm::Unhook() {
  if (source_ == nullptr) return;
  source_->OnDataChange = std::move(previousDataChange_);
  source_->OnUpdateData = std::move(previousUpdateData_);
  previousDataChange_ = nullptr;
  previousUpdateData_ = nullptr;
  source_ = nullptr;
}

void TNvxBlobInfoForm::HookDataSource(platform::dataset::TDataSource* Source) {
  // Unhooking comes first even for the same source; otherwise the window's own handler would be
  // saved as the previous one and would call itself without end.
  Unhook();
  if (Source == nullptr) return;
  source_ = Source;
  previousDataChange_ = Source->OnDataChange;
  previousUpdateData_ = Source->OnUpdateData;
  Source->OnDataChange = [this](platform::dataset::TDataSource& Sender, platform::dataset::TField* Field) {
    Refresh();
    if (previousDataChange_) previousDataChange_(Sender, Field);
  };
  Source->OnUpdateData = [this](platform::dataset::TDataSource& Sender) {
    Refresh();
    if (previousUpdateData_) previousUpdateData_(Sender);
  };
}

void TNvxBlobInfoForm::Refresh() {
  QString type, origin, size;
  if (provider_ != nullptr) {
    type = AnsiToQString(provider_->Description());
    const forms::TBlobPicture* picture = provider_->GetPicture();
    // A placeholder graphic does not count as content. The origin then stays empty unless the
    // provider has raw data.
    const bool hasGraphic = picture != nullptr && picture->Graphic != nullptr && !picture->Graphic->IsPlaceholder();
    const bool hasContent = hasGraphic || provider_->RawData() != nullptr;
    if (hasContent) origin = provider_->IsEmbedded() ? u"Eingebettet"_qs : AnsiToQString(provider_->LinkedFile());
    if (provider_->GetBlobSize() > 0) size = u"%1 Byte"_qs.arg(provider_->GetBlobSize());
  }
  const QString values[] = {type, origin, size};
  for (int i = 0; i < InfoList->topLevelItemCount(); ++i) InfoList->topLevelItem(i)->setText(1, values[i]);
}

QString TNvxBlobInfoForm::Value(const QString& Property) const {
  const int row = BlobInfoRows().indexOf(Property);
  return row >= 0 ? InfoList->topLevelItem(row)->text(1) : QString();
}

void TNvxBlobInfoForm::ToggleStayOnTop() {
  // An unchecked item puts the window on top, a checked one makes it normal;
  // the action has toggled its mark already, so the mark is the new state.
  // (At first the window is on top and the item unchecked: the first click
  // only adds the mark.)
  const bool onTop = MenuItemStayOnTop->isChecked();
  // Changing a window flag hides a visible widget in Qt, so the visibility is noted before and
  // restored after.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (visible) show();
}

} // namespace designers
