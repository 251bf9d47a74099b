#pragma once
// TLmxReportForm: the report editor, a child window of the main window in
// which one report file of the project is laid out. Its design area
// (ThvReportDesigner) shows the report's bands and views on the design
// surface; the selection appears in the project window's inspector through
// the report object adapters; fields are dragged from the "Datenfelder" list;
// preview, print and debug runs go to the main window through OnRun.
//
// Opening (the main window, in this order): construct (or OpenReportEditor),
// SetProjectTables, SetPrimaryTable, LoadReport, SetScripting, OnRun; then
// the caption, ElementKind and ElementName. Whenever the window becomes the
// active child the main window calls SetInspector.
//
// Files are written through the report adapter (forms/reporting): a
// temporary file in the same folder renamed over the old one; a failed save
// leaves the old file.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QString>

#include "designers/reporteditor/LmxReportDesigner.h"
#include "forms/report/LmxReportModel.h"
#include "forms/reporting/LmxReport.h"
#include "platform/ui/ActionList.h"
#include "shell/base/LmxStdFrm.h"

class QComboBox;
class QDockWidget;
class QListWidget;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QToolBar;
class TNvxEasyModule;
class TNvxEasyScripting;

namespace designers {

class TLmxComponentInspector;
class TLmxReportExpressionDialog;

inline constexpr const char* kMsgReportSaveQuestion = "Änderungen an %s speichern?";
inline constexpr const char* kMsgReportRunQuestion =
    "Der Bericht wurde geändert und muss vor dem Ausführen gespeichert werden. Fortfahren?";
inline constexpr const char* kMsgPictureLoadFailed = "Fehler beim Laden des Bildes.\r\n";
inline constexpr const char* kMsgReportOpenFailed = "Der Bericht %s kann nicht geöffnet werden.\r\n";
inline constexpr const char* kPictureFilter = "All (*.gif *.bmp *.wmf *.jpg *.jpeg)";

class TLmxReportForm : public TLmxStandardForm {
  Q_OBJECT

public:
  using TRunEvent = std::function<void(TLmxReportForm& Sender, bool Preview, bool Debug)>;

  explicit TLmxReportForm(QWidget* Owner = nullptr);
  ~TLmxReportForm() override;

  // ---- what the main window calls
  void SetProjectTables(std::vector<nvx::dataset::TNvxTable*> Tables);
  void SetPrimaryTable(std::string_view Name);
  // Loads the file (refusals raise the reader's exception; nothing is written).
  void LoadReport(std::string_view FileName);
  // Builds the report's module over the scripting host (null: none).
  void SetScripting(TNvxEasyScripting* Scripting);
  void SetInspector(TLmxComponentInspector* Inspector) override;
  void SaveReport(std::string_view FileName);
  TRunEvent OnRun;

  // ---- TLmxStandardForm
  QToolBar* GetToolBar() override;
  QMenuBar* GetMainMenu() override;
  bool IsModified() override;
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;
  void Save() override;
  void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) override;

  // ---- commands (the actions call these)
  void Run(bool Preview, bool Debug);
  void EditReportOptions();
  void EditEditorOptions();
  void ShowFieldList(bool Show);
  void EditDataField(TfrViewAsInspectable& Sender, bool& Changed);
  void EditGroupCondition(TfrBandViewAsInspectable& Sender, bool& Changed);
  void EditColor(TfrViewAsInspectable& Sender, bool Fill, bool& Changed);
  // The display format of every selected memo, typed in the input box "Format".
  void EditDisplayFormat(TfrViewAsInspectable& Sender, bool& Changed);
  // Loads a picture file into the picture view; a failure shows
  // "Fehler beim Laden des Bildes." with the cause and keeps the old picture.
  bool LoadPictureFile(TfrViewAsInspectable& Sender, const QString& FileName);
  void CopySelection();
  void PasteSelection();

  // ---- parts (for the main window and tests)
  ThvReportDesigner& Designer() const { return *designer_; }
  nvx::reporting::ThvReport& Adapter() noexcept { return adapter_; }
  nvx::report::TLmxReport& Report() noexcept { return report_; }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  QAction* Action(const char* Name) const;
  QMainWindow& Body() const { return *body_; }
  QDockWidget& FieldListWindow() const { return *fieldDock_; }
  QComboBox& FieldTables() const { return *fieldTables_; }
  QListWidget& FieldList() const { return *fieldList_; }
  QToolBar& ObjectToolBar() const { return *objectToolBar_; }
  TNvxEasyModule* Module() const { return module_.get(); }
  // The element name as shown in the close question.
  QString ElementText() const;

protected:
  void FormCloseQuery(bool& CanClose) override;
  void FormClose(TLmxCloseAction& Action) override;

private:
  void CreateActions();
  void CreateMenusAndToolBars();
  void CreateFieldList();
  void FillFieldList();
  void FieldTableChosen(int Index);
  void RefreshInspector();
  void BindDesigner();
  bool HandleKey(QKeyEvent& Event);
  // The inspector's line edit when it has the focus.
  QLineEdit* InspectorEdit() const;
  TLmxReportExpressionDialog& ExpressionDialog();

  nvx::report::TLmxReport report_;
  nvx::reporting::ThvReport adapter_;
  std::unique_ptr<TNvxEasyModule> module_;
  platform::ui::ActionList actions_;
  QMainWindow* body_;
  ThvReportDesigner* designer_;
  QToolBar* toolBar_ = nullptr;
  QToolBar* objectToolBar_ = nullptr;
  QDockWidget* fieldDock_ = nullptr;
  QComboBox* fieldTables_ = nullptr;
  QListWidget* fieldList_ = nullptr;
  QPointer<TLmxComponentInspector> inspector_;
  QPointer<TLmxReportExpressionDialog> expressionDialog_;
  std::vector<std::pair<int, nvx::report::TLmxReportView>> clipboard_;
};

// Makes a report editor over a file: the tables, the primary table and the
// scripting host are given before the file loads. A file that cannot be
// opened (damaged, or written by another program) gives no editor: the
// reason is shown ("Fehler") and nothing is written.
std::unique_ptr<TLmxReportForm> OpenReportEditor(QWidget* Owner, std::string_view FileName,
                                                 std::vector<nvx::dataset::TNvxTable*> Tables,
                                                 std::string_view PrimaryTable, TNvxEasyScripting* Scripting);

} // namespace designers
