/*
 * Turns an open project into classes and numbered members of a scripting host and answers the
 * calls on those members. Register collects member records family by family, and RegisterFamily
 * also feeds the list from which the "Project" class is made after the loop. A call then travels
 * by handle: ProjectCall returns a family object, FamilyCall an element or index object, and
 * ProjectElementCall that object's file or complete name. Both halves meet in families_ and
 * projectMembers_, whose positions give the member numbers. RemoveRegistration undoes finished and
 * half-made registrations alike, using classes_, handles and class numbers to tell what exists.
 */
#include "shell/frame/LmxObjectModel.h"

#include <algorithm>
#include <span>
#include <utility>

#include <QApplication>

#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/grid/LmxRecordCommands.h"
#include "controls/layout/LmxControlsPages.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndEasy.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "shell/project/LmxProject.h"

namespace {

// The hourglass for the whole registration, also when it raises.
class TLmxObjectModelBusyCursor {
public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; the deleted
  // copies prevent a second one.
  TLmxObjectModelBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TLmxObjectModelBusyCursor() { QApplication::restoreOverrideCursor(); }
  TLmxObjectModelBusyCursor(const TLmxObjectModelBusyCursor&) = delete;
  TLmxObjectModelBusyCursor& operator=(const TLmxObjectModelBusyCursor&) = delete;
};

// Appends one fixed-size record to the byte list that RegisterEasyClass takes. The span is formed
// after the resize because growing the vector can move its buffer; with two records present, the
// third starts at 2 * kHostMemberRecordSize.
void AppendObjectModelRecord(std::vector<uint8_t>& Records, int32_t Id, const std::string& Name,
                             const std::string& ResultType) {
  THostMemberRecord record;
  record.Number = static_cast<uint16_t>(Id);
  record.Name = Name;
  record.ResultType = ResultType;
  const size_t at = Records.size();
  Records.resize(at + kHostMemberRecordSize);
  WriteHostMemberRecord(record, std::span<uint8_t, kHostMemberRecordSize>(Records.data() + at, kHostMemberRecordSize));
}

// Puts the text into Stack[0], the result slot, whose Value is treated here as a wide string
// pointer. The converted text is a named local so that its buffer lives through the call.
void SetObjectModelText(TUserStack& Stack, std::string_view AnsiText) {
  const std::u16string text = NvxAnsiToWide(AnsiText);
  (void)NvxSetWideString(reinterpret_cast<char16_t**>(&Stack[0].Value), text.c_str());
}

// Accepts both kinds of slash: "data\Kunden.dat" and "data/Kunden.dat" both give "Kunden.dat". The
// result is a view into Path and must not outlive it.
std::string_view ObjectModelFileNameOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

QString ObjectModelQText(std::string_view AnsiText) { return QString::fromStdString(NvxAnsiToUtf8(AnsiText)); }

} // namespace

// ---- names

std::optional<std::string> LmxObjectModelName(std::string_view Name) {
  // Empty and all-blank names end here. "  Offene Posten " becomes "Offene_Posten" before the
  // identifier check, which runs last so that it judges the final form.
  const size_t first = Name.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::string name(Name.substr(first, Name.find_last_not_of(' ') - first + 1));
  std::replace(name.begin(), name.end(), ' ', '_');
  if (nvx::dataset::NvxCheckIdentifier(name) != nvx::dataset::TNvxIdentifierCheck::Valid) return std::nullopt;
  return name;
}

std::string LmxFamilyClassName(std::string_view FamilyName) {
  // The prefix takes 12 of the 40 characters, so family names that agree in their first 28
  // characters yield the same class name. RegisterFamily tests for that clash.
  std::string name = "FamilyClass_" + std::string(FamilyName);
  if (name.size() > kLmxFamilyClassNameLength) name.resize(kLmxFamilyClassNameLength);
  return name;
}

std::string LmxFormClassName(const TLmxProjectForm& Form) {
  // A form without a family leaves the middle part empty, as in "FormClass__Liste". Unlike family
  // class names, the result is not cut.
  const std::string family = Form.Family() != nullptr ? Form.Family()->Name : std::string();
  return "FormClass_" + family + "_" + Form.Name;
}

std::string LmxIndexMemberName(std::string_view IndexFile) {
  const std::string_view file = ObjectModelFileNameOf(IndexFile);
  const size_t dot = file.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  // From level 4 on the same two indexes are "sys_Inr" and "sys_Id".
  if (NvxSameText(extension, ".inr") || NvxSameText(file, "sys_Inr")) return "Index_RecordId";
  if (NvxSameText(extension, ".id") || NvxSameText(file, "sys_Id")) return "Index_Standard";
  // Without a dot, npos makes substr return the whole name, so "Ort.idx" and "Ort" both give
  // "Index_Ort".
  return "Index_" + std::string(file.substr(0, dot));
}

nvx::dataset::TNvxTable* LmxFindOpenTable(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables,
                                          std::string_view Name) {
  const std::string name(Name);
  for (const auto& table : Tables) {
    const std::string_view file = ObjectModelFileNameOf(table->TableName());
    if (NvxSameText(file, name) || NvxSameText(file, name + ".dat") || NvxSameText(file, name + ".rel"))
      return table.get();
  }
  return nullptr;
}

TLmxFamilyTableProbe LmxOpenTableProbe(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables) {
  // The probe holds Tables by reference, so the vector must live as long as the probe, and each
  // call sees the tables open at that moment. An open table without indexes gives an empty list,
  // which still earns the family a class, while nullopt does not.
  return [&Tables](const TLmxProjectFamily& Family) -> std::optional<std::vector<std::string>> {
    nvx::dataset::TNvxTable* table = LmxFindOpenTable(Tables, Family.Name);
    if (table == nullptr || !table->Active()) return std::nullopt;
    // Refreshed before reading, since the order found here fixes the index member numbers of the
    // family class.
    table->IndexDefs().Update();
    std::vector<std::string> files;
    for (int32_t i = 0; i < table->IndexDefs().Count(); ++i) files.push_back(table->IndexDefs().Items(i).Name());
    return files;
  };
}

TLmxFormClassDeclarer LmxWindowFormClassDeclarer(TNvxEasyScripting& Host, TLmxFormTableFactory TableFor) {
  // Host is captured by reference and has to outlive the declarer, while TableFor is copied. The
  // window lives only for one call: it gets its table, host and class name before the form file is
  // read, and the class is declared last, from the form just built.
  return [&Host, TableFor](const TLmxProjectForm& Form, const std::string& ClassName) -> int16_t {
    nvx::forms::TLmxDataWindow window;
    std::unique_ptr<nvx::dataset::TNvxTable> table;
    if (TableFor && Form.Family() != nullptr) table = TableFor(*Form.Family());
    window.SetTable(table != nullptr ? std::move(table) : std::make_unique<nvx::dataset::TNvxTable>());
    window.setWindowTitle(ObjectModelQText(Form.Name));
    window.Module().Scripting = &Host;
    window.Language().ClassName = ClassName;
    window.LoadAndBuildForm(NvxAnsiToUtf8(Form.FileName));
    return window.Language().DeclareFormClass(Host);
  };
}

// ---- registration

struct TLmxObjectModel::TFamilyEntry {
  TLmxProjectFamily* Family = nullptr;
  std::string ClassName;  // registered when ClassId > 0
  int32_t ClassId = 0;
  int32_t Object = 0;
  std::vector<int32_t> ElementObjects; // by element position, 0: none
  std::vector<int32_t> IndexObjects;   // by index position, 0: none
  std::vector<std::string> IndexFiles;
  std::vector<std::string> FormClasses; // registered
};

TLmxObjectModel::TLmxObjectModel() = default;

// The handlers given to the host capture this, so they have to be withdrawn before the object
// goes.
TLmxObjectModel::~TLmxObjectModel() { RemoveRegistration(); }

void TLmxObjectModel::Message(platform::ui::TMessageKind Kind, const QString& Text) const {
  if (OnMessage)
    OnMessage(Kind, Text);
  else
    platform::ui::DialogService::Message(nullptr, Kind, Text);
}

int32_t TLmxObjectModel::NewObject(const std::string& ClassName, TEasyObjectCallEvent Handler) {
  return host_->RegisterEasyObject(ClassName, std::move(Handler));
}

void TLmxObjectModel::Register(TLmxProject& Project, TNvxEasyScripting& Host, TLmxObjectModelSources Sources) {
  if (Registered()) Unregister();
  TLmxObjectModelBusyCursor busy;
  // Set before the first registration because RemoveRegistration returns at once while host_ is
  // null; the catch below depends on it.
  host_ = &Host;
  project_ = &Project;
  sources_ = std::move(Sources);
  if (!sources_.FormClass) sources_.FormClass = LmxWindowFormClassDeclarer(Host);
  controlHost_ = sources_.ControlHost;
  if (controlHost_ == nullptr) {
    ownControlHost_ = std::make_unique<controls::TLmxEasyScriptingHost>(Host);
    controlHost_ = ownControlHost_.get();
  }
  try {
    std::vector<uint8_t> elementRecords;
    AppendObjectModelRecord(elementRecords, 1, "FileName", "String");
    AppendObjectModelRecord(elementRecords, 2, "CompleteName", "String");
    Host.RegisterEasyClass(kLmxProjectElementClass, "", elementRecords);
    // A name enters classes_ only after its registration succeeded, so a removal after an
    // exception leaves out classes that were not made.
    classes_.push_back(kLmxProjectElementClass);
    controls::DeclareControlClasses(*controlHost_);
    controlsDeclared_ = true;
    // The common table gives these two only the members a property can
    // carry: programs get their commands with parameters and aliases.
    controls::DeclareDataGridClass(*controlHost_);
    controls::DeclarePageControlClass(*controlHost_);
    nvx::forms::DeclareDataWindowBaseClass(Host);
    classes_.push_back(nvx::forms::kDataWindowClassName);
    Host.RegisterEasyClass(kLmxReportClass, "", {});
    classes_.push_back(kLmxReportClass);

    std::vector<uint8_t> projectRecords;
    for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
      TLmxProjectFamily& family = Project.Families(f);
      const std::optional<std::vector<std::string>> indexFiles =
          sources_.FamilyTable ? sources_.FamilyTable(family) : std::nullopt;
      // A family without an open table is skipped altogether, its form classes included.
      if (indexFiles) RegisterFamily(family, *indexFiles, projectRecords);
    }
    // Registered after the loop because RegisterFamily fills these records, whose result types are
    // the family classes.
    Host.RegisterEasyClass(kLmxProjectClass, "", projectRecords);
    classes_.push_back(kLmxProjectClass);
    RegisterGlobalClass();
  } catch (...) {
    RemoveRegistration();
    throw;
  }
}

void TLmxObjectModel::RegisterFamily(TLmxProjectFamily& Family, const std::vector<std::string>& IndexFiles,
                                     std::vector<uint8_t>& ProjectRecords) {
  // The reference stays valid because families_ does not grow again within this call.
  TFamilyEntry& entry = families_.emplace_back();
  entry.Family = &Family;
  entry.ClassName = LmxFamilyClassName(Family.Name);
  const bool taken = std::any_of(families_.begin(), families_.end() - 1, [&](const TFamilyEntry& Other) {
    return Other.ClassId > 0 && NvxSameText(Other.ClassName, entry.ClassName);
  });
  // The entry stays in families_ even on a clash, so that its form classes are found again at
  // removal. Its ClassId and Object remain 0, and "Project" gets no member for it.
  if (taken) {
    Message(platform::ui::TMessageKind::Information,
            QString::fromUtf8("Die Klasse %1 der Tabellenfamilie %2 gibt es bereits.\r\n"
                              "Programme erreichen die Tabellenfamilie %2 nicht.")
                .arg(ObjectModelQText(entry.ClassName), ObjectModelQText(Family.Name)));
    RegisterFormClasses(Family, entry);
    return;
  }

  std::vector<uint8_t> records;
  entry.ElementObjects.assign(static_cast<size_t>(Family.ElementCount()), 0);
  for (int32_t e = 0; e < std::min(Family.ElementCount(), kLmxMaxFamilyElements); ++e) {
    TLmxProjectElement& element = Family.Elements(e);
    const std::optional<std::string> name = LmxObjectModelName(element.Name);
    // A skipped element keeps its number: if the second of three names does not pass, the records
    // carry 1 and 3, and FamilyCall answers 2 with handle 0.
    if (!name) continue;
    // The handler does not know which element it belongs to; ProjectElementCall finds that out
    // from the handle on the stack.
    const int32_t handle = NewObject(kLmxProjectElementClass, [this](int16_t, int16_t CommandId, int16_t& Error,
                                                                     TUserStack& Stack, bool) {
      ProjectElementCall(CommandId, Error, Stack);
    });
    element.ObjectId = handle;
    entry.ElementObjects[static_cast<size_t>(e)] = handle;
    AppendObjectModelRecord(records, e + 1, *name, kLmxProjectElementClass);
  }
  if (Family.ElementCount() > kLmxMaxFamilyElements)
    Message(platform::ui::TMessageKind::Information,
            QString::fromUtf8("Die Tabellenfamilie %1 hat %2 Elemente.\r\nProgramme erreichen nur die ersten %3.")
                .arg(ObjectModelQText(Family.Name))
                .arg(Family.ElementCount())
                .arg(kLmxMaxFamilyElements));
  RegisterFormClasses(Family, entry);

  entry.IndexFiles = IndexFiles;
  entry.IndexObjects.assign(IndexFiles.size(), 0);
  for (size_t i = 0; i < IndexFiles.size(); ++i) {
    const std::optional<std::string> name = LmxObjectModelName(LmxIndexMemberName(IndexFiles[i]));
    if (!name) continue;
    const int32_t handle = NewObject(kLmxProjectElementClass, [this](int16_t, int16_t CommandId, int16_t& Error,
                                                                     TUserStack& Stack, bool) {
      ProjectElementCall(CommandId, Error, Stack);
    });
    Family.SetIndexObject(static_cast<int32_t>(i), handle);
    entry.IndexObjects[i] = handle;
    // Index position 0 becomes member 50 and position 2 member 52; FamilyCall subtracts the same
    // base. The limit of 49 elements keeps the two number ranges apart.
    AppendObjectModelRecord(records, kLmxFirstIndexMember + static_cast<int32_t>(i), *name, kLmxProjectElementClass);
  }

  // The class waits until the records hold both elements and indexes, and the family's object
  // follows because it is made from this class.
  entry.ClassId = host_->RegisterEasyClass(entry.ClassName, "", records);
  Family.ClassId = entry.ClassId;
  const size_t position = families_.size() - 1;
  entry.Object = NewObject(entry.ClassName, [this](int16_t, int16_t CommandId, int16_t& Error, TUserStack& Stack,
                                                   bool) { FamilyCall(CommandId, Error, Stack); });
  Family.ObjectId = entry.Object;
  if (const std::optional<std::string> name = LmxObjectModelName(Family.Name)) {
    // Members are numbered without gaps: if entries 0 and 2 qualify and entry 1 does not,
    // projectMembers_ holds 0 and 2, and member 2 leads to families_[2]. Pushing first makes the
    // new size the member number. A family whose name does not pass keeps its class and object but
    // is no member.
    projectMembers_.push_back(position);
    AppendObjectModelRecord(ProjectRecords, static_cast<int32_t>(projectMembers_.size()), *name, entry.ClassName);
  }
}

void TLmxObjectModel::RegisterFormClasses(TLmxProjectFamily& Family, TFamilyEntry& Entry) {
  for (int32_t e = 0; e < Family.ElementCount(); ++e) {
    auto* form = dynamic_cast<TLmxProjectForm*>(&Family.Elements(e));
    if (form == nullptr) continue;
    const std::string className = LmxFormClassName(*form);
    // An error is confined to its form so that the loop goes on. Only std::exception is caught;
    // anything else reaches the catch in Register and undoes the whole registration.
    try {
      form->FormClassId = sources_.FormClass(*form, className);
    } catch (const std::exception& Error) {
      form->FormClassId = 0;
      Message(platform::ui::TMessageKind::Error,
              QString::fromUtf8("Fehler beim Registrieren der Formularklasse %1\r\n%2.")
                  .arg(ObjectModelQText(className), QString::fromUtf8(Error.what())));
    }
    // Only names with a positive class number are kept, since these are the ones
    // RemoveRegistration unregisters.
    if (form->FormClassId > 0) Entry.FormClasses.push_back(className);
  }
}

void TLmxObjectModel::RegisterGlobalClass() {
  host_->RegisterEasyClass(kLmxGlobalClass, "", sources_.GlobalRecords);
  classes_.push_back(kLmxGlobalClass);
  TEasyObjectCallEvent global = sources_.GlobalCall;
  // The global object is registered even when the sources bring no handler; its calls then do
  // nothing.
  if (!global) global = [](int16_t, int16_t, int16_t&, TUserStack&, bool) {};
  globalObject_ = NewObject(kLmxGlobalClass, std::move(global));
  projectObject_ = NewObject(kLmxProjectClass, [this](int16_t, int16_t CommandId, int16_t& Error, TUserStack& Stack,
                                                      bool) { ProjectCall(CommandId, Error, Stack); });
}

// ---- removal

void TLmxObjectModel::Unregister() {
  if (host_ == nullptr) return;
  // Unloading comes first so that no loaded program is left using the handles and classes removed
  // next.
  host_->UnloadProgram();
  RemoveRegistration();
}

void TLmxObjectModel::RemoveRegistration() noexcept {
  if (host_ == nullptr) return;
  // Passes over handles of 0 and sets a removed one to 0, so that no handle is given back twice.
  auto removeObject = [this](int32_t& Handle) {
    if (Handle > 0) host_->UnregisterEasyObject(static_cast<int16_t>(Handle));
    Handle = 0;
  };
  auto classRegistered = [this](std::string_view Name) {
    return std::any_of(classes_.begin(), classes_.end(), [&](const std::string& Class) { return Class == Name; });
  };
  // Objects are removed before the classes they were made from.
  removeObject(globalObject_);
  removeObject(projectObject_);
  for (TFamilyEntry& entry : families_) {
    for (int32_t& handle : entry.IndexObjects) removeObject(handle);
    for (int32_t& handle : entry.ElementObjects) removeObject(handle);
    removeObject(entry.Object);
  }
  for (const char* name : {kLmxGlobalClass, kLmxProjectClass, kLmxProjectElementClass})
    if (classRegistered(name)) (void)host_->UnregisterEasyClass(name);
  // The exchange clears the flag as it is read. Since this function is noexcept, an exception
  // leaving the block would end the program.
  if (std::exchange(controlsDeclared_, false)) {
    try {
      controls::UndeclareControlClasses(*controlHost_);
    } catch (...) { // a class that is gone already
    }
  }
  for (const char* name : {nvx::forms::kDataWindowClassName, kLmxReportClass})
    if (classRegistered(name)) (void)host_->UnregisterEasyClass(name);
  for (TFamilyEntry& entry : families_) {
    if (entry.ClassId > 0) (void)host_->UnregisterEasyClass(entry.ClassName);
    for (const std::string& form : entry.FormClasses) (void)host_->UnregisterEasyClass(form);
  }

  // The project model's numbers of this registration.
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    // Walks the whole project rather than families_, so the project must still exist here, also
    // when the destructor makes the call.
    TLmxProjectFamily& family = project_->Families(f);
    family.ClassId = 0;
    family.ObjectId = 0;
    for (int32_t i = 0; i < family.IndexObjectCount(); ++i) family.SetIndexObject(i, 0);
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      TLmxProjectElement& element = family.Elements(e);
      element.ObjectId = 0;
      if (auto* form = dynamic_cast<TLmxProjectForm*>(&element)) form->FormClassId = 0;
    }
  }
  classes_.clear();
  families_.clear();
  projectMembers_.clear();
  // Dropped only now because UndeclareControlClasses above may work through this host.
  ownControlHost_.reset();
  controlHost_ = nullptr;
  sources_ = {};
  // A null host_ is what makes Registered return false.
  host_ = nullptr;
  project_ = nullptr;
}

// ---- member calls

void TLmxObjectModel::WriteHostErrorText(TUserStack& Stack) const {
  const std::u16string text = HostErrorText ? HostErrorText() : std::u16string();
  (void)NvxSetWideString(reinterpret_cast<char16_t**>(&Stack[0].Value), text.c_str());
}

void TLmxObjectModel::ProjectCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const {
  Error = 0;
  // Member 0 is answered before the clearing below; otherwise the query would erase the very text
  // it asks for.
  if (CommandId == 0) return WriteHostErrorText(Stack);
  if (ClearHostError) ClearHostError();
  const size_t member = static_cast<size_t>(CommandId);
  // Member numbers start at 1, hence the subtraction. A number outside the list yields handle 0
  // and leaves Error at 0.
  Stack[0].SetInt64(CommandId > 0 && member <= projectMembers_.size() ? families_[projectMembers_[member - 1]].Object
                                                                      : 0);
}

const TLmxObjectModel::TFamilyEntry* TLmxObjectModel::FamilyOfObject(int32_t Handle) const {
  for (const TFamilyEntry& entry : families_)
    if (entry.Object == Handle) return &entry;
  return nullptr;
}

void TLmxObjectModel::FamilyCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const {
  Error = 0;
  if (CommandId == 0) return WriteHostErrorText(Stack);
  // Stack[1] carries the handle of the called object, which tells the families apart although they
  // share this method.
  const TFamilyEntry* entry = FamilyOfObject(static_cast<int32_t>(Stack[1].Int64()));
  int32_t handle = 0;
  if (entry != nullptr) {
    const auto& objects = CommandId >= kLmxFirstIndexMember ? entry->IndexObjects : entry->ElementObjects;
    // Both ranges become positions from 0: member 3 reads ElementObjects[2], member 52 reads
    // IndexObjects[2]. A number past the end, or a position without an object, gives handle 0.
    const int32_t number = CommandId >= kLmxFirstIndexMember ? CommandId - kLmxFirstIndexMember : CommandId - 1;
    if (number >= 0 && static_cast<size_t>(number) < objects.size()) handle = objects[static_cast<size_t>(number)];
  }
  Stack[0].SetInt64(handle);
}

std::optional<TLmxObjectModel::TElementObject> TLmxObjectModel::DescribeObject(int32_t Handle) const {
  // Index positions without an object store 0, so a search for 0 could hit one of them; the guard
  // rules that out.
  if (Handle <= 0 || project_ == nullptr) return std::nullopt;
  if (const TLmxProjectElement* element = project_->FindElementByObjectId(Handle))
    return TElementObject{true, element->FileName, element->GetCompleteName()};
  for (const TFamilyEntry& entry : families_) {
    const auto found = std::find(entry.IndexObjects.begin(), entry.IndexObjects.end(), Handle);
    if (found == entry.IndexObjects.end()) continue;
    // IndexObjects and IndexFiles run in parallel, so the offset of the handle picks its file.
    const std::string& file = entry.IndexFiles[static_cast<size_t>(found - entry.IndexObjects.begin())];
    return TElementObject{false, file, entry.Family->Name + "." + LmxIndexMemberName(file)};
  }
  return std::nullopt;
}

void TLmxObjectModel::ProjectElementCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const {
  Error = 0;
  if (CommandId == 0) return WriteHostErrorText(Stack);
  const std::optional<TElementObject> object = DescribeObject(static_cast<int32_t>(Stack[1].Int64()));
  if (!object) {
    // Unlike the project and family calls, which answer with handle 0, an unknown object is
    // reported here as an error.
    Error = -1;
    return;
  }
  // Numbers other than 1 and 2 leave Stack[0] as it was and Error at 0.
  if (CommandId == 1) SetObjectModelText(Stack, object->FileName);
  if (CommandId == 2) SetObjectModelText(Stack, object->CompleteName);
}
