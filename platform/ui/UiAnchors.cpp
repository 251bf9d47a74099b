/*
 * Places child widgets anew when their parent changes size. Track records a child's geometry with
 * the parent's size at that moment, and the event filter computes each new rectangle from this
 * record, not from the current geometry, so rounding does not add up over many resizes. Both axes
 * share one function.
 */
#include "platform/ui/UiAnchors.h"

#include <QEvent>
#include <QWidget>

namespace platform::ui {

namespace {

// One axis: start and length inside an extent that changes by Delta.
void AnchorUiAxis(int& Start, int& Length, int From, int Delta, bool Near, bool Far) {
  if (Near && Far) {
    Length += Delta;
  } else if (Far) {
    Start += Delta;
  } else if (!Near && From > 0) {
    // From 200 to 300, a child at 50 with length 40 has its centre at 70; that moves to 70 * 300 /
    // 200 = 105, so it starts at 85. The product is 64-bit to avoid overflow, and From > 0 guards
    // the division.
    const int centre = Start + Length / 2;
    const int moved = static_cast<int>(static_cast<int64_t>(centre) * (From + Delta) / From);
    Start = moved - Length / 2;
  }
  // A stretched child cannot go below nothing: length 50 with a parent 80 smaller would give -30.
  if (Length < 0) {
    Length = 0;
  }
}

} // namespace

QRect AnchoredGeometry(const QRect& Placed, const QSize& From, const QSize& To, uint8_t Anchors) noexcept {
  int left = Placed.x();
  int width = Placed.width();
  int top = Placed.y();
  int height = Placed.height();
  AnchorUiAxis(left, width, From.width(), To.width() - From.width(), (Anchors & kAnchorLeft) != 0,
               (Anchors & kAnchorRight) != 0);
  AnchorUiAxis(top, height, From.height(), To.height() - From.height(), (Anchors & kAnchorTop) != 0,
               (Anchors & kAnchorBottom) != 0);
  return QRect(left, top, width, height);
}

// The parent widget owns the layout as a QObject child and deletes it.
TUiAnchorLayout::TUiAnchorLayout(QWidget& Parent) : QObject(&Parent), parent_(Parent) {
  Parent.installEventFilter(this);
}

void TUiAnchorLayout::Track(QWidget& Child, uint8_t Anchors) {
  // Tracking a child again replaces its record, which is how a deliberate move or new anchors take
  // effect.
  children_[&Child] = TUiAnchored{&Child, Child.geometry(), parent_.size(), Anchors};
}

void TUiAnchorLayout::Untrack(QWidget& Child) { children_.erase(&Child); }

bool TUiAnchorLayout::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &parent_ && Event->type() == QEvent::Resize) {
    for (auto it = children_.begin(); it != children_.end();) {
      // The QPointer turns null when the child is destroyed; the raw key is then stale, but serves
      // only as a map key and is not dereferenced.
      if (it->second.Child.isNull()) {
        it = children_.erase(it);
        continue;
      }
      const TUiAnchored& anchored = it->second;
      anchored.Child->setGeometry(AnchoredGeometry(anchored.Placed, anchored.From, parent_.size(), anchored.Anchors));
      ++it;
    }
  }
  return QObject::eventFilter(Watched, Event);
}

} // namespace platform::ui
