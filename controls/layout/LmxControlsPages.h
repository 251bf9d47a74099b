#pragma once
// The page control of a form (element -16): tabbed pages inside a form page,
// one TLmxTabSheet per page of the element. A sheet whose LmxEnabled is
// false cannot be shown: the navigation skips no page (a move to a disabled
// sheet changes nothing), and a tab-bar click or key that would show one is
// refused before the page changes (OnBeforeChangePage, set by the data
// window; the tab widget itself has no veto).

#include <functional>
#include <string>

#include <QTabBar>
#include <QTabWidget>

#include "controls/core/LmxControlBase.h"

namespace controls {

class TLmxPageControl;

class TLmxTabSheet : public TLmxControl<QWidget> {
public:
  explicit TLmxTabSheet(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  // A sheet has no element of its own: its page control reads and writes it.
  std::unique_ptr<TLmxMaskElement> CreateElement() override { return nullptr; }
  void ReadProperties(const TLmxMaskElement& /*Element*/) override {}
  void WriteProperties(TLmxMaskElement& /*Element*/) override {}
  std::string GetElementType() const override { return "TabSheet"; }
  TLmxFrameType GetFrameType() const override { return TLmxFrameType::ftNone; }
  void SetFrameType(TLmxFrameType /*Type*/) override {}
  TColor GetColor() const override { return color_; }
  void SetColor(TColor Color) override;
  void SetLmxEnabled(bool Value) override { lmxEnabled_ = Value; }
  std::string GetEnableCondition() const override { return enableCondition_; }
  void SetEnableCondition(const std::string& Text) override { enableCondition_ = Text; }
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  bool Filter(const QString& PropName) override;

  bool LmxEnabled() const noexcept { return lmxEnabled_; }
  QString Caption() const;
  void SetCaption(const QString& Text);
  // Position among its page control's pages; -1 outside one.
  int PageIndex() const;
  TLmxPageControl* PageControl() const;

private:
  TColor color_ = platform::ui::clBtnFace;
  std::string enableCondition_;
  bool lmxEnabled_ = true;
};

class TLmxPageControl : public TLmxControl<QTabWidget> {
public:
  explicit TLmxPageControl(QWidget* Parent = nullptr);
  ~TLmxPageControl() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "PageControl"; }
  TLmxFrameType GetFrameType() const override { return frameType_; }
  void SetFrameType(TLmxFrameType Type) override;
  TColor GetColor() const override { return color_; }
  void SetColor(TColor Color) override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  // A new sheet on this control and its owner, named and captioned "Seite n".
  TLmxTabSheet& AddPage();
  int PageCount() const { return count(); }
  TLmxTabSheet* Page(int Index) const;
  // The active page, 0-based; -1 without pages.
  int ActivePageIndex() const { return currentIndex(); }

  // Navigation: a move to a sheet that is not LmxEnabled changes nothing.
  void ShowPage(int Index);
  void ShowFirstPage();
  void ShowLastPage();
  void ShowNextPage();
  void ShowPriorPage();

  bool AlignClient() const noexcept { return alignClient_; }
  void SetAlignClient(bool Value);
  bool ShowTabs() const { return !tabBar()->isHidden(); }
  void SetShowTabs(bool Value);

  // Asked before the user's click or key shows the sheet of TabIndex.
  std::function<void(QWidget* Sender, int TabIndex, bool& AllowChange)> OnBeforeChangePage;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void RemoveAllPages();
  std::string NewSheetName(int Index) const;
  // The sheet a tab-bar event would show, or -1 when it shows none.
  int TargetOfTabBarEvent(QEvent* Event) const;
  int TargetOfKey(const QKeyEvent& Event) const;
  bool UserMayShow(int Index);

  TColor color_ = platform::ui::clBtnFace;
  TLmxFrameType frameType_ = TLmxFrameType::ftStandard;
  bool alignClient_ = false;
};

// Member 14 of "PageControl": "ViewPage" (alias "SeiteAnzeigen"), a
// property with the one parameter PageNo, its result the page shown.
TLmxMemberDecl PageControlViewPageDecl();
// Declares "PageControl" anew with the common members and ViewPage (after
// DeclareControlClasses, whose table gives ViewPage neither alias nor
// parameter); no class descends from it.
void DeclarePageControlClass(ILmxScriptHost& Scripting);

} // namespace controls
