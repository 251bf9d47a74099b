/*
 * Checks how an owner names its components and how it shares their lifetime with Qt. A component
 * has up to two holders, the TUiOwner it was inserted into and its Qt parent widget, and whichever
 * goes first frees it and must make the other forget it. The tests therefore create the widgets
 * with plain new and never delete them.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/UiOwner.h"

using namespace platform::ui;

namespace {

class OwnedWidget final : public QWidget, public TUiOwned {
public:
  explicit OwnedWidget(QWidget* Parent = nullptr) : QWidget(Parent) {}
};

} // namespace

TEST(UiOwner, NamesAreUniqueIgnoringCaseAndKeepTheirOwn) {
  TUiOwner owner;
  auto* a = new OwnedWidget;
  auto* b = new OwnedWidget;
  owner.Insert(*a);
  owner.Insert(*b);
  a->SetComponentName(owner.UniqueName("Kunde", a));
  // Differs from "Kunde" only in case, so it counts as taken: a 1 is appended and the capitals
  // asked for are kept.
  b->SetComponentName(owner.UniqueName("KUNDE", b));
  EXPECT_EQ(a->ComponentName(), "Kunde");
  EXPECT_EQ(b->ComponentName(), "KUNDE1");
  // A name the component holds already is free for it.
  EXPECT_EQ(owner.UniqueName("kunde1", b), "kunde1");
  EXPECT_EQ(owner.FindComponent("kunde"), a);
  EXPECT_EQ(owner.FindComponent("Kunden"), nullptr);
}

TEST(UiOwner, EitherTheOwnerOrTheQtParentMayGoFirst) {
  {
    auto parent = std::make_unique<QWidget>();
    TUiOwner owner;
    auto* child = new OwnedWidget(parent.get());
    owner.Insert(*child);
    parent.reset(); // Qt frees the child: it leaves the owner
    EXPECT_EQ(owner.ComponentCount(), 0);
  }
  {
    QWidget parent;
    auto owner = std::make_unique<TUiOwner>();
    owner->Insert(*new OwnedWidget(&parent));
    owner->Insert(*new OwnedWidget(&parent));
    owner.reset(); // the owner frees both: they leave their Qt parent
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
  }
}

TEST(UiOwner, InsertingMovesAComponentBetweenOwners) {
  TUiOwner first;
  TUiOwner second;
  auto* widget = new OwnedWidget;
  first.Insert(*widget);
  // The first owner is not told beforehand; inserting alone must take the widget out of it, or
  // both would free it.
  second.Insert(*widget);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.Component(0), widget);
  EXPECT_EQ(widget->Owner(), &second);
}
