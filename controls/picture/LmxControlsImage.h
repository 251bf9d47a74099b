#pragma once
// The image control: a picture field (element 2, sub-kind 1) whose picture
// or sound comes from a blob column through a blob provider, or a logo
// (element -5), a fixed picture embedded in the form or linked by file name.
// A bound image offers a popup menu (cut, copy, paste, delete, load, save,
// information, play, stretch). Bytes from blobs and files are untrusted:
// what does not decode shows an empty picture and a message, never a crash.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFrame>

#include "controls/core/LmxControlBase.h"
#include "forms/model/LmxMask.h"
#include "forms/picture/NvxExtComps.h"
#include "platform/ui/UiEditStyle.h"

class QAction;
class QMenu;

namespace platform::dataset {
class TDataSource;
}

namespace controls {

class ELmxImage : public ELmxMaskControl {
public:
  using ELmxMaskControl::ELmxMaskControl;
};

enum class TImageShowMode : uint8_t { ismNormal, ismProportional, ismStretch };

// Result of a "FileName" write whose file cannot be read or decoded.
inline constexpr int16_t kLmxImageLoadFailed = -37;

// The popup commands, in menu order (separators not counted).
enum class TLmxImageCommand : uint8_t { Cut, Copy, Paste, Delete, Load, Save, Info, Play, Stretch };

class TLmxImage : public TLmxControl<QFrame> {
public:
  // Makes the blob information window of an image (designers/tools gives
  // one); without a maker "&Info" shows nothing.
  using TInfoWindowMaker =
      std::function<std::unique_ptr<QWidget>(forms::TNvxBlobProvider& Provider, platform::dataset::TDataSource* Source)>;

  explicit TLmxImage(QWidget* Parent = nullptr);
  ~TLmxImage() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Image"; }
  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  std::string GetDataField() const override { return provider_->GetFieldName(); }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  bool GetEnableNewOnly() const override { return enableNewOnly_; }
  void SetEnableNewOnly(bool Value) override { enableNewOnly_ = Value; }
  std::string GetEnableCondition() const override { return enableCondition_; }
  void SetEnableCondition(const std::string& Text) override { enableCondition_ = Text; }
  std::string GetOnChangeAction() const override { return onChange_; }
  std::string GetOnClickAction() const override { return onClick_; }
  std::string GetOnDblClickAction() const override { return onDblClick_; }
  std::string GetOnEnterAction() const override { return onEnter_; }
  std::string GetOnExitAction() const override { return onExit_; }
  void SetOnChangeAction(const std::string& Text) override { onChange_ = Text; }
  void SetOnClickAction(const std::string& Text) override;
  void SetOnDblClickAction(const std::string& Text) override { onDblClick_ = Text; }
  void SetOnEnterAction(const std::string& Text) override { onEnter_ = Text; }
  void SetOnExitAction(const std::string& Text) override { onExit_ = Text; }

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  // ---- settings
  // A non-empty name clears the picture and FileName and attaches the menu.
  void SetDataField(const std::string& Name);
  const std::string& FileName() const noexcept { return fileName_; }
  // A non-empty name clears DataField.
  void SetFileName(const std::string& Name);
  // Held as "proportional" alone: reads ismStretch when on, ismNormal when off.
  TImageShowMode ShowMode() const noexcept;
  void SetShowMode(TImageShowMode Mode);
  bool Stretch() const noexcept { return stretch_; }
  bool AllowExport() const noexcept { return allowExport_; }
  void SetAllowExport(bool Value) noexcept { allowExport_ = Value; }
  TLmxActionType ActionType() const noexcept { return actionType_; }
  void SetActionType(TLmxActionType Type) noexcept { actionType_ = Type; }
  bool Embedded() const noexcept { return embedded_; }
  // Relative logo file names are found in this folder (the form file's).
  void SetFormFolder(std::string Folder) { formFolder_ = std::move(Folder); }

  // ---- what is shown
  forms::TNvxBlobProvider& Provider() noexcept { return *provider_; }
  // The decoded picture; none while empty or when the bytes did not decode.
  const platform::ui::QtGraphic* Graphic() const noexcept;
  // Why no picture is shown although there are bytes; empty otherwise.
  QString Message() const;
  // Loads a picture file into the shown picture (not the column).
  void LoadPicture(const std::string& FileName);
  void ClearPicture();

  // ---- popup menu
  QMenu* PopupMenu() const noexcept { return menu_; }
  bool MenuAttached() const { return contextMenuPolicy() == Qt::CustomContextMenu; }
  QAction* CommandAction(TLmxImageCommand Command) const { return commands_.at(static_cast<size_t>(Command)); }
  // Sets every item's enabled and checked state by its rule.
  void UpdateCommands();
  void RunCommand(TLmxImageCommand Command);
  QWidget* InfoWindow() const noexcept { return infoWindow_.get(); }

  TInfoWindowMaker InfoWindowMaker;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  void BuildPopupMenu();
  void AttachPopupMenu(bool Attach);
  bool HasContent() const;
  bool HasWave() const;
  bool MayChangeData() const;
  platform::dataset::TDataSource* DataSource() const { return provider_->GetDataSource(); }
  void EditDataSet();
  void UpdateRecordOfDataSet();
  void StoreBytes(const std::vector<uint8_t>& Bytes);
  std::string ResolveLogoPath(const std::string& Name) const;
  int16_t WriteFileName(const std::string& Name);

  void CopyToClipboard();
  void PasteFromClipboard();
  void DeleteContent();
  void LoadFromFileDialog();
  void SaveToFileDialog();
  void ShowInfo();
  void PlaySound();

  void ReadPictureField(const nvx::forms::TLmxPictureField& Field);
  void ReadLogo(const nvx::forms::TLmxLogoField& Logo);

  platform::ui::TUiEditStyles styles_;
  forms::TBlobPicture picture_;
  std::unique_ptr<forms::TNvxBlobProvider> provider_;
  std::string fileName_;
  std::string formFolder_;
  nvx::forms::TLmxPicture embeddedPicture_; // an embedded logo's bytes as the form keeps them
  bool embedded_ = false;
  bool proportional_ = false;
  bool stretch_ = false;
  bool allowExport_ = false;
  TLmxActionType actionType_ = TLmxActionType::atMacro;
  bool enableNewOnly_ = false;
  std::string enableCondition_;
  std::string onChange_, onClick_, onDblClick_, onEnter_, onExit_;
  QString loadMessage_;
  QMenu* menu_ = nullptr;
  std::vector<QAction*> commands_;
  std::unique_ptr<QWidget> infoWindow_;
};

} // namespace controls
