/*
 * Runs a tabbed page control and its sheets on top of Qt's tab widget. A user's click or key
 * becomes a target index in eventFilter or keyPressEvent, UserMayShow puts it to
 * OnBeforeChangePage, and only then does the page change. Programs come in through EasyDispatch
 * and the Show methods instead, which do not ask that callback but test the sheet's LmxEnabled. A
 * sheet stores no index: it finds its page control through its parents and reads its position and
 * caption there. Both classes publish their properties to the inspector in their constructors.
 */
#include "controls/layout/LmxControlsPages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiAnchors.h"
#include "platform/ui/UiText.h"
#include "shell/base/LmxStreamUtils.h"

namespace controls {

namespace {

using platform::ui::AnsiToQString;

// The order is fixed: GetValue and SetValue address the words by position, 0 standard, 1 flat, 2
// ultra flat. GetValuesList offers the same list, so every word offered can be read back.
const QStringList& PageFrameWords() {
  static const QStringList words{u"Standard"_qs, u"Flach"_qs, u"UltraFlach"_qs};
  return words;
}

// ViewPage's arguments that move relative to the active page.
constexpr int64_t kViewStay = 0, kViewLast = -1, kViewNext = -2, kViewPrior = -3, kViewFirst = -4;

// The tab bar of a page control: each tab in its sheet's colour, every
// caption in the page control's font colour.
class TLmxPageTabBar : public QTabBar {
public:
  explicit TLmxPageTabBar(const TLmxPageControl& Pages) : pages_(Pages) {}

protected:
  // Draws each tab in three steps: shape, sheet colour, caption. The order matters, since a fill
  // drawn last would cover the caption and one drawn first would vanish under the shape.
  void paintEvent(QPaintEvent* /*Event*/) override {
    QStylePainter painter(this);
    const QColor text = platform::ui::ToQColor(pages_.GetFont().Color);
    for (int i = 0; i < count(); ++i) {
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // Styles differ in the palette role they take for a tab's text, so both roles get the font
      // colour.
      option.palette.setColor(QPalette::WindowText, text);
      option.palette.setColor(QPalette::ButtonText, text);
      painter.drawControl(QStyle::CE_TabBarTabShape, option);
      const TLmxTabSheet* sheet = pages_.Page(i);
      // The fill flag tells whether the sheet has a colour of its own: SetColor turns it on, and
      // ReadProperties turns it off again for a page without one.
      if (sheet != nullptr && sheet->autoFillBackground()) {
        // The fill stays 2 pixels inside the left, top and right edges and 1 inside the bottom, so
        // that the tab's border remains visible: a tab of 80 by 24 gets a fill of 76 by 21.
        painter.fillRect(option.rect.adjusted(2, 2, -2, -1), platform::ui::ToQColor(sheet->GetColor()));
      }
      painter.drawControl(QStyle::CE_TabBarTabLabel, option);
    }
  }

private:
  // The page control takes this bar over in setTabBar and deletes it as its child, so the bar does
  // not own what it refers to.
  const TLmxPageControl& pages_;
};

} // namespace

// ---- TLmxTabSheet

TLmxTabSheet::TLmxTabSheet(QWidget* Parent) : TLmxControl<QWidget>(Parent, nullptr) {
  Publish(u"Caption"_qs, [this] { return Caption(); }, [this](const QString& Text) {
    SetCaption(Text);
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(color_); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"EnableCondition"_qs, [this] { return AnsiToQString(enableCondition_); },
          [this](const QString& Text) {
            // The condition is kept as ANSI text, the form in which the page element holds it, and
            // converted only for the inspector.
            enableCondition_ = NvxWideToAnsi(Text.toStdU16String());
            return true;
          });
  Publish(u"FrameType"_qs, [] { return FrameTypeNames().at(0); });
  Publish(u"LmxEnabled"_qs, [this] { return lmxEnabled_ ? u"True"_qs : u"False"_qs; });
  PublishName();
  Publish(u"PageIndex"_qs, [this] { return QString::number(PageIndex()); });
}

ILmxMaskControl* TLmxTabSheet::Clone(platform::ui::TUiOwner* Owner) {
  return NewLmxControl<TLmxTabSheet>(Owner, parentWidget()); // empty: nothing is copied
}

TLmxPageControl* TLmxTabSheet::PageControl() const {
  // The direct parent is not the page control: QTabWidget keeps its pages in an inner stacked
  // widget, so the search has to climb.
  for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (auto* pages = dynamic_cast<TLmxPageControl*>(parent)) return pages;
  }
  return nullptr;
}

int TLmxTabSheet::PageIndex() const {
  const TLmxPageControl* pages = PageControl();
  return pages != nullptr ? pages->indexOf(const_cast<TLmxTabSheet*>(this)) : -1;
}

QString TLmxTabSheet::Caption() const {
  const TLmxPageControl* pages = PageControl();
  const int index = PageIndex();
  // An index of 0 or more implies that a page control was found, so pages is not null here.
  // Outside one the window title serves as the caption.
  return index >= 0 ? pages->tabText(index) : windowTitle();
}

void TLmxTabSheet::SetCaption(const QString& Text) {
  // The title is written in either case, so the caption is still there when the sheet has no tab.
  setWindowTitle(Text);
  if (TLmxPageControl* pages = PageControl(); pages != nullptr && PageIndex() >= 0) {
    pages->setTabText(PageIndex(), Text);
  }
}

void TLmxTabSheet::SetColor(TColor Color) {
  color_ = Color;
  // Without this flag Qt would not paint the Window colour of a child widget. A caller that wants
  // no colour of its own must clear the flag after this call, not before.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  setPalette(palette);
  if (TLmxPageControl* pages = PageControl()) pages->tabBar()->update(); // its tab shows the colour too
}

void TLmxTabSheet::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  // Member 8 is the caption; all other members are the common ones.
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = Caption().toStdU16String();
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  // The text property works on a local copy and reports a write through the flag. Storing it by
  // SetCaption keeps the tab's text in step.
  if (written) SetCaption(QString::fromStdU16String(text));
}

bool TLmxTabSheet::CallEditor(const QString& PropName, bool& CallDefault) {
  if (PropName != u"Caption"_qs) return TLmxControl::CallEditor(PropName, CallDefault);
  CallDefault = false;
  QString text = Caption();
  // The handler edits a copy, so the caption stays as it was when there is no handler or the
  // handler returns false.
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  SetCaption(text);
  update();
  return true;
}

bool TLmxTabSheet::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"Caption"_qs) return TLmxControl::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

TLmxButtonType TLmxTabSheet::GetButtonType(const QString& PropName) {
  if (PropName == u"Caption"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

bool TLmxTabSheet::Filter(const QString& PropName) {
  static const QStringList own{u"Caption"_qs, u"PageIndex"_qs, u"EnableCondition"_qs};
  static const QStringList hidden{u"LmxName"_qs, u"FrameType"_qs, u"Font"_qs,    u"Top"_qs,
                                  u"Left"_qs,    u"Width"_qs,     u"Visible"_qs, u"Height"_qs};
  // The sheet's own properties are shown without asking the base class, the hidden ones are
  // refused without asking it, and only the rest, such as Color, are left to its decision.
  if (own.contains(PropName)) return true;
  return !hidden.contains(PropName) && TLmxControl::Filter(PropName);
}

// ---- TLmxPageControl

TLmxPageControl::TLmxPageControl(QWidget* Parent) : TLmxControl<QTabWidget>(Parent, nullptr) {
  // Qt wants its tab bar replaced before the first page is added, so this comes first; the event
  // filter then goes onto the new bar.
  setTabBar(new TLmxPageTabBar(*this));
  tabBar()->installEventFilter(this);
  Publish(u"AlignClient"_qs, [this] { return alignClient_ ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            SetAlignClient(Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0);
            return true;
          });
  Publish(u"Color"_qs, [this] { return QString::number(color_); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  // Reading and writing go through GetValue and SetValue, which alone translate between the frame
  // type and its word.
  Publish(u"FrameType"_qs, [this] {
    QString text;
    GetValue(u"FrameType"_qs, text);
    return text;
  }, [this](const QString& Text) { return SetValue(u"FrameType"_qs, Text); });
  Publish(u"ShowTabs"_qs, [this] { return ShowTabs() ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    SetShowTabs(Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0);
    return true;
  });
  PublishName();
}

// The bar is deleted later, by the base class, so the filter comes off while this object is still
// whole.
TLmxPageControl::~TLmxPageControl() { tabBar()->removeEventFilter(this); }

// Null for an index out of range as well as for a page that is not a TLmxTabSheet; callers must
// check.
TLmxTabSheet* TLmxPageControl::Page(int Index) const { return dynamic_cast<TLmxTabSheet*>(widget(Index)); }

TLmxTabSheet& TLmxPageControl::AddPage() {
  auto* sheet = NewLmxControl<TLmxTabSheet>(Owner(), nullptr);
  sheet->SetFont(GetFont());
  // The sheet is created without a parent and gets one here. Name and caption follow because they
  // depend on it: SetCaption reaches the tab only once it exists, and count() already includes the
  // new sheet. The first page thus has index 0 and the caption "Seite 1".
  const int index = addTab(sheet, QString());
  sheet->SetLmxName(NewSheetName(index));
  sheet->SetCaption(QStringLiteral("Seite %1").arg(count()));
  tabBar()->update();
  return *sheet;
}

std::string TLmxPageControl::NewSheetName(int Index) const {
  // Starts at the new page's index and moves on while a page already bears the name, regardless of
  // case. With PagesTabSheet0 and PagesTabSheet2 present, a third page starts at 2, finds one
  // match and gets PagesTabSheet3.
  int number = Index;
  for (;;) {
    const std::string name = GetLmxName() + "TabSheet" + std::to_string(number);
    int taken = 0;
    // Pages are compared by object name, so the candidate is first brought into identifier form;
    // the name returned is the unconverted one.
    const QString wanted = QString::fromStdString(TextToIdentifier(name));
    for (int i = 0; i < count(); ++i) {
      if (widget(i)->objectName().compare(wanted, Qt::CaseInsensitive) == 0) ++taken;
    }
    if (taken == 0) return name;
    number += taken;
  }
}

void TLmxPageControl::RemoveAllPages() {
  while (count() > 0) {
    QWidget* last = widget(count() - 1);
    removeTab(count() - 1);
    // removeTab only takes the page out of the widget and does not delete it, hence the pointer
    // fetched beforehand and the delete here.
    delete last;
  }
}

void TLmxPageControl::ShowPage(int Index) {
  TLmxTabSheet* sheet = Index >= 0 && Index < count() ? Page(Index) : nullptr;
  // An index out of range, a foreign widget and a disabled sheet all leave the current page as it
  // is.
  if (sheet == nullptr || !sheet->LmxEnabled()) return;
  setCurrentIndex(Index);
  sheet->show();
}

void TLmxPageControl::ShowFirstPage() { ShowPage(0); }
void TLmxPageControl::ShowLastPage() { ShowPage(count() - 1); }

void TLmxPageControl::ShowNextPage() {
  // No wrapping at the last page, and only one step: with page 1 disabled, a move from page 0
  // stays on 0 even if page 2 is enabled.
  if (currentIndex() + 1 < count()) ShowPage(currentIndex() + 1);
}

void TLmxPageControl::ShowPriorPage() {
  if (currentIndex() > 0) ShowPage(currentIndex() - 1);
}

void TLmxPageControl::SetAlignClient(bool Value) {
  alignClient_ = Value;
  // Switching off changes only the flag; geometry and anchors remain. Without a parent there is no
  // size to take, so again only the flag is stored.
  if (!Value || parentWidget() == nullptr) return;
  setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
  MaskImpl().Anchors = platform::ui::kAnchorLeft | platform::ui::kAnchorTop | platform::ui::kAnchorRight | platform::ui::kAnchorBottom;
}

// ShowTabs reads the same explicit hidden state, so it gives the right answer even while the form
// itself is not on screen.
void TLmxPageControl::SetShowTabs(bool Value) { tabBar()->setHidden(!Value); }

void TLmxPageControl::SetFrameType(TLmxFrameType Type) {
  // Any type but the two flat ones becomes standard, so frameType_ holds one of three values. Both
  // flat types switch document mode on alike and differ only in the stored value.
  frameType_ = Type == TLmxFrameType::ftFlat || Type == TLmxFrameType::ftUltraFlat ? Type : TLmxFrameType::ftStandard;
  setDocumentMode(frameType_ != TLmxFrameType::ftStandard);
}

void TLmxPageControl::SetColor(TColor Color) {
  color_ = Color;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  setPalette(palette);
}

// ---- the user's page changes

int TLmxPageControl::TargetOfKey(const QKeyEvent& Event) const {
  // The result may lie outside the pages: Left on the first page gives -1, which callers take as
  // no target, and Right on the last gives count(), which UserMayShow refuses.
  const int current = currentIndex();
  const bool ctrl = Event.modifiers().testFlag(Qt::ControlModifier);
  switch (Event.key()) {
  case Qt::Key_Left:
  case Qt::Key_Up:
    return current - 1;
  case Qt::Key_Right:
  case Qt::Key_Down:
    return current + 1;
  case Qt::Key_Home:
    return 0;
  case Qt::Key_End:
    return count() - 1;
  case Qt::Key_Tab:
    // Wraps at the end: from index 2 of three pages to 0. The max keeps the divisor from being
    // zero when there are no pages.
    return ctrl ? (current + 1) % std::max(count(), 1) : -1;
  case Qt::Key_Backtab:
    // Adding count() keeps the dividend from going negative: from index 0 of three pages, (0 + 3 -
    // 1) % 3 is 2, whereas -1 % 3 would stay -1.
    return ctrl ? (current + count() - 1) % std::max(count(), 1) : -1;
  case Qt::Key_PageDown:
    return ctrl ? current + 1 : -1;
  case Qt::Key_PageUp:
    return ctrl ? current - 1 : -1;
  default:
    return -1;
  }
}

int TLmxPageControl::TargetOfTabBarEvent(QEvent* Event) const {
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    // The position is relative to the bar; a click beside the tabs yields -1.
    return tabBar()->tabAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
  case QEvent::KeyPress:
    return TargetOfKey(*static_cast<QKeyEvent*>(Event));
  default:
    return -1;
  }
}

bool TLmxPageControl::UserMayShow(int Index) {
  if (Index < 0 || Index >= count()) return false;
  // The page already shown is allowed without asking. Without a handler every valid index is
  // allowed; LmxEnabled is not looked at here, so refusing a disabled sheet is up to the handler.
  if (Index == currentIndex()) return true;
  bool allow = true;
  if (OnBeforeChangePage) OnBeforeChangePage(this, Index, allow);
  return allow;
}

bool TLmxPageControl::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != tabBar()) return TLmxControl::eventFilter(Watched, Event);
  if (Event->type() == QEvent::Wheel) return true; // pages change by click or key only
  const int target = TargetOfTabBarEvent(Event);
  // Nothing would change, so the event goes on to the tab bar untouched.
  if (target == -1 || target == currentIndex()) return false;
  if (!UserMayShow(target)) return true; // refused: the event never reaches the tab bar
  if (Event->type() == QEvent::KeyPress) {
    setCurrentIndex(target); // wrapped and paged targets too
    // The key ends here; passed on, it could move the tab bar a second time, from page 1 to 2 and
    // then to 3.
    return true;
  }
  // A permitted click is not carried out here: the tab bar receives it and changes the page
  // itself.
  return false;
}

void TLmxPageControl::keyPressEvent(QKeyEvent* Event) {
  const bool ctrl = Event->modifiers().testFlag(Qt::ControlModifier);
  // Only keys with Ctrl count here, so plain arrows, Home and End go to the base class. The tab
  // widget's own Ctrl+Tab would change the page without asking, which is why the key is taken
  // before it.
  const int target = ctrl ? TargetOfKey(*Event) : -1;
  if (target == -1) {
    TLmxControl::keyPressEvent(Event);
    return;
  }
  if (UserMayShow(target)) setCurrentIndex(target);
  // Accepted after a refusal too, so that the key does not travel on to the parent widget.
  Event->accept();
}

// ---- language object

void TLmxPageControl::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index <= 7) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  // Members other than ViewPage leave result code and output untouched.
  if (Index != 14) return;
  const auto* input = std::get_if<int64_t>(&Record.Input);
  // A call without an integer argument counts as "stay" and so merely reads the active page.
  const int64_t page = input != nullptr ? *input : kViewStay;
  switch (page) {
  case kViewStay:
    break;
  case kViewFirst:
    ShowFirstPage();
    break;
  case kViewPrior:
    ShowPriorPage();
    break;
  case kViewNext:
    ShowNextPage();
    break;
  case kViewLast:
    ShowLastPage();
    break;
  default:
    // Programs count pages from 1: ViewPage(3) shows index 2. Numbers beyond the pages change
    // nothing, and the output still names the page shown; if page 3 is disabled while 2 is active,
    // the result is 2.
    if (page >= 1 && page <= count()) ShowPage(static_cast<int>(page - 1));
  }
  Record.Output = int64_t{currentIndex() + 1}; // 0 without pages
  ResultCode = 0;
}

// ---- inspector

TLmxButtonType TLmxPageControl::GetButtonType(const QString& PropName) {
  if (PropName == u"ShowTabs"_qs) return TLmxButtonType::DropDown;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxPageControl::GetValue(const QString& PropName, QString& Text) {
  if (PropName != u"FrameType"_qs) {
    TLmxControl::GetValue(PropName, Text);
    return;
  }
  switch (frameType_) {
  case TLmxFrameType::ftStandard:
    Text = PageFrameWords().at(0);
    break;
  case TLmxFrameType::ftFlat:
    Text = PageFrameWords().at(1);
    break;
  case TLmxFrameType::ftUltraFlat:
    Text = PageFrameWords().at(2);
    break;
  default:
    Text.clear();
  }
}

QStringList TLmxPageControl::GetValuesList(const QString& PropName) {
  if (PropName == u"FrameType"_qs) return PageFrameWords();
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxPageControl::Filter(const QString& PropName) {
  return PropName == u"ShowTabs"_qs || PropName == u"AlignClient"_qs || TLmxControl::Filter(PropName);
}

bool TLmxPageControl::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"FrameType"_qs) return TLmxControl::SetValue(PropName, Value);
  // The comparison is exact, including case. Any other word sets the standard frame, and the call
  // still reports success.
  SetFrameType(Value == PageFrameWords().at(1)   ? TLmxFrameType::ftFlat
               : Value == PageFrameWords().at(2) ? TLmxFrameType::ftUltraFlat
                                                 : TLmxFrameType::ftStandard);
  return true;
}

// ---- language class

TLmxMemberDecl PageControlViewPageDecl() {
  // The number 14 must match the index that EasyDispatch tests for ViewPage.
  TLmxMemberDecl decl{14, "ViewPage", "Integer"};
  decl.Parameters = "PageNo: Integer";
  decl.Alias = "SeiteAnzeigen";
  return decl;
}

void DeclarePageControlClass(ILmxScriptHost& Scripting) {
  std::vector<TLmxMemberDecl> members = CommonControlMembers();
  members.push_back(PageControlViewPageDecl());
  Scripting.UnregisterEasyClass("PageControl");
  Scripting.RegisterEasyClass("PageControl", "Control", members);
}

} // namespace controls
