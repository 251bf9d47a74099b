#pragma once
// The project as objects of its programs. While a project is open its
// programs reach "Project" (one member per table family), each family's
// class "FamilyClass_<name>" (one member per element and per index of the
// family's table), every element's "FileName" and "CompleteName", the data
// windows' and forms' classes, "Report", the controls' classes and the
// global class ":LmxGlobal".
//
// TLmxObjectModel registers all of that with the frame's scripting host and
// removes it again, each in one fixed order; it answers the member calls of
// "Project", the family objects and the elements. The global class's records
// and handler are the frame's (LmxGlobalCalls); the object model only
// registers them. Object handles and class numbers also go into the project
// model (element and family ObjectId, family ClassId and index objects, form
// FormClassId) and are valid only while the model is registered.
//
// Main thread only. The host and the project must outlive the registration:
// the frame unregisters before it closes the project or the host, and before
// it registers again after a change of the data model.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"

class TLmxProject;
class TLmxProjectElement;
class TLmxProjectFamily;
class TLmxProjectForm;
namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset
namespace controls {
class ILmxScriptHost;
}

// Class names of the object model.
inline constexpr const char* kLmxProjectElementClass = "ProjectElement";
inline constexpr const char* kLmxReportClass = "Report";
inline constexpr const char* kLmxProjectClass = "Project";
inline constexpr const char* kLmxGlobalClass = ":LmxGlobal";
// A family class numbers its elements from 1 and its indexes from this on.
inline constexpr int32_t kLmxFirstIndexMember = 50;
inline constexpr int32_t kLmxMaxFamilyElements = kLmxFirstIndexMember - 1;
// Family class names are cut to this length.
inline constexpr size_t kLmxFamilyClassNameLength = 40;

// The identifier under which programs reach an element, index or family:
// outer blanks removed, inner ones "_", then an identifier of 1 to 39
// characters that starts with a letter; none when the name does not pass.
std::optional<std::string> LmxObjectModelName(std::string_view Name);
// "FamilyClass_" + the family's name, cut to 40 characters.
std::string LmxFamilyClassName(std::string_view FamilyName);
// "FormClass_" + family name + "_" + form name.
std::string LmxFormClassName(const TLmxProjectForm& Form);
// The family-class member of an index file: "Index_RecordId" for ".inr",
// "Index_Standard" for ".id" (either case; from table level 4 on these are
// the indexes "sys_Inr" and "sys_Id"), else "Index_" + the file's name
// without folder and extension.
std::string LmxIndexMemberName(std::string_view IndexFile);
// The first of Tables whose table file (no folder) is Name, Name + ".dat" or
// Name + ".rel", without regard to case; null when none.
nvx::dataset::TNvxTable* LmxFindOpenTable(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables,
                                          std::string_view Name);

// Opens a family's table at project start (LmxObjectModelTables.cpp):
// exclusive when the family is marked so, read-only when ReadOnly or when
// the family grants no right. While it opens, Database answers every key
// request with none, so that a protected table fails instead of asking the
// user; it is then opened with the family's key text, its table password +
// ";" + its key in decimal (MasterKey: the project's). Database's own key
// handler is back afterwards in every case. Raises the last attempt's error.
void LmxOpenFamilyTable(nvx::dataset::TNvxDatabase& Database, nvx::dataset::TNvxTable& Table,
                        const TLmxProjectFamily& Family, int32_t MasterKey, bool ReadOnly);

// What the object model asks about a family's table: none when the table is
// not open (the family then gets no class), else its index files in the
// order of the table's index definitions.
using TLmxFamilyTableProbe =
    std::function<std::optional<std::vector<std::string>>(const TLmxProjectFamily& Family)>;
// The probe over the frame's open tables: the family's is found by the
// family's name (LmxFindOpenTable) and must be active.
TLmxFamilyTableProbe LmxOpenTableProbe(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables);

// Registers the class of a form from its form file under ClassName: the
// class number, 0 when the form's own declaration failed (and said so). A
// form file that cannot be read raises.
using TLmxFormClassDeclarer = std::function<int16_t(const TLmxProjectForm& Form, const std::string& ClassName)>;
// The family's table for a window that only reads its form (not opened).
using TLmxFormTableFactory = std::function<std::unique_ptr<nvx::dataset::TNvxTable>(const TLmxProjectFamily& Family)>;
// The declarer of the frame: a data window that is never shown, over the
// table TableFor makes (none: a table without a name), reads the form file
// and declares the class on Host.
TLmxFormClassDeclarer LmxWindowFormClassDeclarer(TNvxEasyScripting& Host, TLmxFormTableFactory TableFor = {});

// What a registration takes besides the project and the host.
struct TLmxObjectModelSources {
  // The ":LmxGlobal" member records (642 bytes each) and their handler.
  std::vector<uint8_t> GlobalRecords;
  TEasyObjectCallEvent GlobalCall;
  // The families' tables; none: no family is open.
  TLmxFamilyTableProbe FamilyTable;
  // The forms' classes; none: the window declarer on the host, over a table
  // without a name.
  TLmxFormClassDeclarer FormClass;
  // The controls' classes go through this host; none: one over the host.
  controls::ILmxScriptHost* ControlHost = nullptr;
};

class TLmxObjectModel {
public:
  TLmxObjectModel();
  // Removes a registration that is still there (the program stays loaded).
  ~TLmxObjectModel();
  TLmxObjectModel(const TLmxObjectModel&) = delete;
  TLmxObjectModel& operator=(const TLmxObjectModel&) = delete;

  // A message for the user (UTF-8 parts joined by CR LF): a form whose class
  // cannot be registered, a family over 49 elements, a family class name
  // taken. None: a message box through the dialog service.
  std::function<void(platform::ui::TMessageKind Kind, const QString& Text)> OnMessage;
  // The text the global calls keep for the query of a failed call's message
  // (member 0 of "Project", the families and the elements), and the clearing
  // of it that every other call of "Project" does first. None: empty, nothing.
  std::function<std::u16string()> HostErrorText;
  std::function<void()> ClearHostError;

  // Registers the object model of Project on Host (Unregister first when
  // registered). A failing class or object registration raises the host's
  // error after the classes and objects made so far are removed again; a
  // form whose class cannot be registered is reported and the rest goes on.
  void Register(TLmxProject& Project, TNvxEasyScripting& Host, TLmxObjectModelSources Sources);
  // Unloads the host's program, then removes the objects and classes when
  // registered and clears the project model's numbers.
  void Unregister();
  bool Registered() const noexcept { return host_ != nullptr; }
  // The handle of the object "Project", the result of the global "Projekt"; 0
  // when not registered.
  int32_t ProjectObject() const noexcept { return projectObject_; }

  // What an object of "ProjectElement" stands for: an element (its file and
  // complete name) or an index of a family (its file as the table lists it,
  // and family name + "." + its member name); none for another handle.
  struct TElementObject {
    bool IsElement = false;
    std::string FileName;     // code page 1252
    std::string CompleteName; // code page 1252
  };
  std::optional<TElementObject> DescribeObject(int32_t Handle) const;

private:
  struct TFamilyEntry;
  void RegisterFamily(TLmxProjectFamily& Family, const std::vector<std::string>& IndexFiles,
                      std::vector<uint8_t>& ProjectRecords);
  void RegisterFormClasses(TLmxProjectFamily& Family, TFamilyEntry& Entry);
  void RegisterGlobalClass();
  int32_t NewObject(const std::string& ClassName, TEasyObjectCallEvent Handler);
  void RemoveRegistration() noexcept;
  void Message(platform::ui::TMessageKind Kind, const QString& Text) const;

  void ProjectCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const;
  void FamilyCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const;
  void ProjectElementCall(int16_t CommandId, int16_t& Error, TUserStack& Stack) const;
  void WriteHostErrorText(TUserStack& Stack) const;
  const TFamilyEntry* FamilyOfObject(int32_t Handle) const;

  TNvxEasyScripting* host_ = nullptr;
  TLmxProject* project_ = nullptr;
  TLmxObjectModelSources sources_;
  std::unique_ptr<controls::ILmxScriptHost> ownControlHost_;
  controls::ILmxScriptHost* controlHost_ = nullptr;
  std::vector<std::string> classes_; // registered by this model, in order
  bool controlsDeclared_ = false;
  std::vector<TFamilyEntry> families_;
  std::vector<size_t> projectMembers_; // "Project" member n: families_[projectMembers_[n - 1]]
  int32_t globalObject_ = 0;
  int32_t projectObject_ = 0;
};
