/*
 * Puts the report design area into a window with menus, a field list and an inspector, and carries
 * out loading, saving, closing, picture import and runs. Selection changes come from the designer
 * through callbacks and end in RefreshInspector, which lends the inspector plain pointers to the
 * designer's adapters; these must be withdrawn before the adapters go. Loading detaches the
 * designer, replaces the model's contents and attaches it again. The designer's modified flag
 * links the rest: saving clears it, closing asks about it, and a run starts only when it is clear.
 */
#include "designers/reporteditor/LmxReportFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>

#include "api/dataset/NvxTable.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/reporteditor/LmxReportDesignerSettings.h"
#include "designers/reporteditor/LmxReportWidgets.h"
#include "foundation/NvxCodePage.h"
#include "forms/reporting/LmxReportFile.h"
#include "platform/Exception.h"
#include "platform/RegistryIni.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"

namespace designers {

using platform::ui::DialogService;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

QString Wide(std::string_view Ansi) { return QString::fromStdU16String(NvxAnsiToWide(Ansi)); }

// The grid and unit stored in the registry; defaults when it cannot be read.
TLmxReportGridOptions StoredGridOptions() {
  try {
    const platform::RegistryIni registry;
    return LmxReadReportGridOptions(registry);
  } catch (const platform::Exception&) {
    return {};
  }
}

// 32 << 20 is 33,554,432 bytes (32 MiB); a file of exactly this size is still accepted.
constexpr qint64 kLmxMaxPictureFileBytes = 32 << 20;
constexpr uint8_t kLmxMetafileMagic[] = {0xD7, 0xCD, 0xC6, 0x9A};

// The bytes of a picture file, or the cause why they are none.
std::vector<uint8_t> ReadPictureFile(const QString& FileName, QString& Cause) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Cause = file.errorString();
    return {};
  }
  if (file.size() > kLmxMaxPictureFileBytes) {
    Cause = u"Die Datei ist zu groß."_qs;
    return {};
  }
  // The read has a bound of its own, so memory use stays limited even if the file delivers more
  // than size() announced.
  const QByteArray bytes = file.read(kLmxMaxPictureFileBytes + 1);
  // A file that starts with the metafile bytes and has at least one more is taken without a
  // decoding test; every other file must be an image that QImage can decode.
  const bool metafile = bytes.size() > 4 && std::equal(std::begin(kLmxMetafileMagic), std::end(kLmxMetafileMagic),
                                                       reinterpret_cast<const uint8_t*>(bytes.constData()));
  // An empty file needs a cause too, because the caller recognises failure by the empty vector.
  if (bytes.isEmpty() || (!metafile && QImage::fromData(bytes).isNull())) {
    Cause = u"Die Datei enthält kein lesbares Bild."_qs;
    return {};
  }
  return {bytes.begin(), bytes.end()};
}

} // namespace

TLmxReportForm::TLmxReportForm(QWidget* Owner) : TLmxStandardForm(Owner), actions_(this) {
  setObjectName(u"LmxReportForm"_qs);
  setWindowTitle(u"Bericht"_qs);
  body_ = new QMainWindow;
  // A QMainWindow is a top-level window by default; the plain widget flag lets it sit inside this
  // form while keeping its own menu bar, tool bars and docks.
  body_->setWindowFlags(Qt::Widget);
  designer_ = new ThvReportDesigner(body_);
  body_->setCentralWidget(designer_);
  adapter_.AttachReport(&report_);
  CreateActions();
  CreateMenusAndToolBars();
  CreateFieldList();
  // The callbacks are in place before the report is set, so whatever the designer announces while
  // showing it already reaches this form. RefreshInspector reads the field list's widgets, so the
  // list is created earlier.
  BindDesigner();
  designer_->SetGridOptions(StoredGridOptions());
  designer_->SetReport(report_, adapter_);
  setWidget(body_);
  resize(900, 640);
}

// The inspector lets go of the adapters first, then the designer loses its callbacks, so that
// deleting its widgets cannot call back into this form. The body is deleted by hand because C++
// destroys this class's members before the base class, and Qt's parent cleanup would come only
// then.
TLmxReportForm::~TLmxReportForm() {
  if (inspector_) inspector_->Clear();
  // The body goes before the report it shows and the actions it calls.
  designer_->Unbind();
  delete body_;
}

void TLmxReportForm::BindDesigner() {
  designer_->OnSelectionChanged = [this] { RefreshInspector(); };
  designer_->OnClearSelection = [this] {
    if (inspector_) inspector_->Clear();
  };
  designer_->OnChanged = [this] {
    if (inspector_) inspector_->Refresh();
  };
  designer_->OnModified = [this] { actions_.Update(); };
  designer_->OnKey = [this](QKeyEvent& Event) { return HandleKey(Event); };
  designer_->OnMemoDoubleClick = [this](TfrViewAsInspectable& Memo) {
    bool changed = false;
    EditDataField(Memo, changed);
  };
  designer_->EditDataField = [this](TfrViewAsInspectable& Sender, bool& Changed) { EditDataField(Sender, Changed); };
  designer_->EditGroupCondition = [this](TfrBandViewAsInspectable& Sender, bool& Changed) {
    EditGroupCondition(Sender, Changed);
  };
  designer_->EditFillColor = [this](TfrViewAsInspectable& Sender, bool& Changed) { EditColor(Sender, true, Changed); };
  designer_->EditFrameColor = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    EditColor(Sender, false, Changed);
  };
  designer_->EditDisplayFormat = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    EditDisplayFormat(Sender, Changed);
  };
  designer_->LoadPicture = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    const auto file = DialogService::OpenFileName(this, u"Bild laden"_qs, QString::fromUtf8(kPictureFilter), 1, {});
    // A cancelled file dialog gives no name; the && then skips loading and Changed becomes false.
    Changed = file && LoadPictureFile(Sender, *file);
  };
}

// ---- opening and files

void TLmxReportForm::SetProjectTables(std::vector<nvx::dataset::TNvxTable*> Tables) {
  adapter_.SetTables(std::move(Tables));
  FillFieldList();
}

void TLmxReportForm::SetPrimaryTable(std::string_view Name) {
  adapter_.SetPrimaryTable(Name);
  FillFieldList();
}

void TLmxReportForm::LoadReport(std::string_view FileName) {
  // Widgets and adapters point into the model, so they must be gone before the file adapter
  // overwrites it.
  designer_->DetachReport();
  try {
    adapter_.LoadFromFile(FileName);
  } catch (...) {
    // The designer was detached, so it gets the model back in whatever state the failed load left
    // it; the error still goes to the caller.
    designer_->SetReport(report_, adapter_);
    throw;
  }
  designer_->SetReport(report_, adapter_);
  designer_->SetModified(false);
  actions_.Update();
}

void TLmxReportForm::SaveReport(std::string_view FileName) {
  // If this throws, the modified flag stays set; FormCloseQuery and Run rely on that.
  adapter_.SaveToFile(FileName);
  designer_->SetModified(false);
  actions_.Update();
}

// Call this after the tables and the primary table are set, since both are read here. The primary
// table is opened if necessary and its handle added first; the others follow only if already open.
// With primary A and tables A, B (closed) and C (open), the module gets the handles of A and C.
void TLmxReportForm::SetScripting(TNvxEasyScripting* Scripting) {
  module_ = std::make_unique<TNvxEasyModule>();
  module_->Scripting = Scripting;
  nvx::dataset::TNvxTable* primary = adapter_.GetPrimaryTable();
  module_->PrimaryTable = primary;
  module_->ClearTableHandles();
  if (primary != nullptr) {
    module_->PrimaryTableName = primary->Name();
    if (!primary->Active()) primary->Open();
    module_->AddTableHandle(primary->CursorHandle());
  }
  for (nvx::dataset::TNvxTable* table : adapter_.Tables()) {
    if (table != nullptr && table != primary && table->Active()) module_->AddTableHandle(table->CursorHandle());
  }
  adapter_.SetModule(module_.get());
}

void TLmxReportForm::SetInspector(TLmxComponentInspector* Inspector) {
  inspector_ = Inspector;
  if (Inspector == nullptr) return;
  // DataField gets the editor button on any object, DataSet and GroupCondition only on bands.
  // Enable is never set to false here.
  Inspector->OnGetEnableExternalEditor = [](const TLmxInspectorRow& Row, bool& Enable) {
    const bool band = dynamic_cast<TfrBandViewAsInspectable*>(Row.Object) != nullptr;
    if (Row.Name == u"DataField"_qs || (band && (Row.Name == u"DataSet"_qs || Row.Name == u"GroupCondition"_qs)))
      Enable = true;
  };
  Inspector->OnCallEditor = [](const TLmxInspectorRow&, bool&) { return false; };
  Inspector->OnChangeValue = {};
  RefreshInspector();
}

void TLmxReportForm::RefreshInspector() {
  // A band's data set is shown in the field list.
  for (const auto& adapter : designer_->Adapters()) {
    auto* band = dynamic_cast<TfrBandViewAsInspectable*>(adapter.get());
    if (band == nullptr || fieldDock_->isHidden()) continue;
    // The match ignores case, and a name not in the list leaves the current table showing. With
    // several bands selected, the last one found decides.
    const int index = fieldTables_->findText(band->GetPropertyText(u"DataSet"_qs), Qt::MatchFixedString);
    if (index >= 0) fieldTables_->setCurrentIndex(index);
  }
  if (!inspector_) return;
  std::vector<TLmxInspected> shown;
  for (const auto& adapter : designer_->Adapters()) shown.push_back({adapter.get(), adapter.get()});
  inspector_->SetInstances(shown);
}

// ---- the base's operations

QToolBar* TLmxReportForm::GetToolBar() { return toolBar_; }

QMenuBar* TLmxReportForm::GetMainMenu() { return body_->menuBar(); }

bool TLmxReportForm::IsModified() { return designer_->Modified(); }

bool TLmxReportForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(&DataSet);
  return table != nullptr && adapter_.UsesTable(table);
}

void TLmxReportForm::Save() {
  TLmxStandardForm::Save();
  SaveReport(adapter_.FileName());
}

void TLmxReportForm::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  // The base fills the configuration first, so the design flag set afterwards is the value that
  // remains.
  TLmxStandardForm::SavePlacement(Configuration, OpenAtClose);
  Configuration.DesignFlag = 1;
}

QString TLmxReportForm::ElementText() const {
  return Wide(ElementName.empty() ? adapter_.FileName() : ElementName);
}

void TLmxReportForm::FormCloseQuery(bool& CanClose) {
  // CanClose is only ever set to false in this method; an unmodified report leaves the caller's
  // value.
  if (!designer_->Modified()) return;
  const QString question = QString::fromUtf8(kMsgReportSaveQuestion).replace(u"%s"_qs, ElementText());
  switch (DialogService::Message(this, TMessageKind::Confirmation, question, TMessageButtons::YesNoCancel)) {
  case platform::ui::IdYes:
    try {
      Save();
    } catch (const std::exception& Error) {
      DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
      // A failed save keeps the window open, so the changes are not lost.
      CanClose = false;
    }
    break;
  // With the flag cleared, a further close query does not ask again.
  case platform::ui::IdNo: designer_->SetModified(false); break;
  default: CanClose = false; break;
  }
}

void TLmxReportForm::FormClose(TLmxCloseAction&) {
  if (inspector_) inspector_->Clear();
}

// ---- runs

void TLmxReportForm::Run(bool Preview, bool Debug) {
  if (designer_->Modified()) {
    const int answer = DialogService::Message(this, TMessageKind::Confirmation,
                                              QString::fromUtf8(kMsgReportRunQuestion), TMessageButtons::YesNo);
    if (answer == platform::ui::IdYes) {
      try {
        SaveReport(adapter_.FileName());
      } catch (const std::exception& Error) {
        DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
      }
    }
  }
  // The flag is tested again instead of the answer: after No or a failed save it is still set, and
  // nothing runs.
  if (!designer_->Modified() && OnRun) OnRun(*this, Preview, Debug);
}

// ---- pictures

bool TLmxReportForm::LoadPictureFile(TfrViewAsInspectable& Sender, const QString& FileName) {
  QString cause;
  std::vector<uint8_t> bytes = ReadPictureFile(FileName, cause);
  if (bytes.empty()) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(kMsgPictureLoadFailed) + cause);
    return false;
  }
  // The view is touched only once the bytes have passed the checks, so a failed load keeps the old
  // picture.
  Sender.View->PictureData = std::move(bytes);
  designer_->MarkModified();
  designer_->RedrawPage();
  return true;
}

// ---- opening an editor

std::unique_ptr<TLmxReportForm> OpenReportEditor(QWidget* Owner, std::string_view FileName,
                                                 std::vector<nvx::dataset::TNvxTable*> Tables,
                                                 std::string_view PrimaryTable, TNvxEasyScripting* Scripting) {
  // The caller owns the returned form; null means that opening failed and the user has been told.
  // Scripting comes last because it reads the tables and the primary table set before.
  auto form = std::make_unique<TLmxReportForm>(Owner);
  try {
    form->SetProjectTables(std::move(Tables));
    form->SetPrimaryTable(PrimaryTable);
    form->LoadReport(FileName);
    form->SetScripting(Scripting);
  } catch (const std::exception& Error) {
    const QString text = QString::fromUtf8(kMsgReportOpenFailed).replace(u"%s"_qs, QString::fromUtf8(FileName)) +
                         QString::fromUtf8(Error.what());
    // The half-opened form goes before the message appears, which is why the message belongs to
    // Owner.
    form.reset();
    DialogService::Message(Owner, TMessageKind::Error, text);
    return nullptr;
  }
  return form;
}

} // namespace designers
