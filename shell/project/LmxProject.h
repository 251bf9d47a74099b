#pragma once
// The project model: a project names its database, its table families and,
// per family, the forms, reports, jobs and modules that belong to it.
//
// TLmxProject owns its database record and its families; a family owns its
// elements; a form owns its form-bound module. In memory every path is
// absolute (code page 1252, "/" separators); the project file stores them
// relative (LmxProjectFile.cpp, doc/formats/project-file.md). Name and path
// lookups compare without regard to case (code page 1252 upper case), first
// match in project order, and answer nullptr when nothing matches.
//
// Passwords are held scrambled exactly as stored; a table's key is stored
// combined with the project's master key by XOR.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"
#include "shell/project/LmxInspectable.h"

class TLmxProject;
class TLmxProjectFamily;
class TLmxProjectModule;

// A failure of the project model or its file, with its message (UTF-8).
class ELmxProject : public platform::Exception {
public:
  using platform::Exception::Exception;
};

enum TApplicationType : int16_t { atMDI = 0, atSDI = 1 };
enum THelpLevel : int16_t { hlNone = 0, hlStandard = 1, hlContext = 2 };
enum TDatabaseType : uint8_t { dtDirectory = 0, dtSingleFile = 1 };
enum TTablePosition : uint8_t { tpLocal = 0, tpProject = 1, tpInstall = 2 };

// Rights word of a family.
inline constexpr uint16_t trAppend = 0x01, trEdit = 0x02, trDelete = 0x04, trIndex = 0x08;
inline constexpr uint16_t kFamilyExclusive = 0x10;
// Form flags word.
inline constexpr uint16_t frAppend = 0x0001, frEdit = 0x0002, frDelete = 0x0004;
inline constexpr uint16_t fuFormContext = 0x0100, fuUserMode = 0x1000, fuLinkedRecords = 0x2000;
inline constexpr uint16_t fuAllowClose = 0x4000, fuShowPanel = 0x8000;
inline constexpr uint16_t kFormRightsMask = frAppend | frEdit | frDelete;
inline constexpr uint16_t kFormUsageMask = fuFormContext | fuUserMode | fuLinkedRecords | fuAllowClose | fuShowPanel;
inline constexpr uint16_t kNewFormFlags = 0xFEFF;

// The longest password; longer ones are refused, as is ";".
inline constexpr size_t kMaxPasswordLength = 40;
// Throws ELmxProject for a password the project cannot keep.
void LmxCheckPassword(std::string_view Plain);

// Element kind codes in the project file.
enum class TLmxElementKind : int16_t { Form = 1, Report = 2, Job = 3, List = 4, Module = 5 };

class TLmxProjectElement : public ILmxInspectable {
public:
  explicit TLmxProjectElement(TLmxProjectFamily* Family) : family_(Family) {}
  ~TLmxProjectElement() override = default;

  virtual TLmxElementKind Kind() const = 0;
  TLmxProjectFamily* Family() const noexcept { return family_; }
  virtual void SetFamily(TLmxProjectFamily* Family) { family_ = Family; }
  virtual std::string GetCompleteName() const;
  // A copy of this element owned by Family (not yet in its list).
  virtual std::unique_ptr<TLmxProjectElement> Clone(TLmxProjectFamily* Family) const = 0;
  virtual void ReadFromStream(platform::Stream& Stream, int16_t FileVersion);
  virtual void WriteToStream(platform::Stream& Stream) const;
  virtual void ResolvePath(std::string_view Folder);
  virtual void MakePathRelative(std::string_view Folder);

  std::string Name;
  std::string FileName;
  int32_t ObjectId = 0; // run-time id; not stored

  // ILmxInspectable
  std::vector<std::string> PublishedProperties() const override;
  bool GetPropertyText(std::string_view Name, std::string& Text) const override;
  bool SetPropertyText(std::string_view Name, std::string_view Text) override;
  void GetEnableExternalEditor(std::string_view Name, bool& Enable) override;
  void GetDisplayName(std::string_view Name, std::string& Text) override;
  TButtonType GetButtonType(std::string_view Name) override;
  bool IsPropertyVisible(std::string_view Name) override;
  bool IsPropertyReadOnly(std::string_view Name) override;

protected:
  void AssignTo(TLmxProjectElement& Target) const;

private:
  TLmxProjectFamily* family_;
};

class TLmxProjectModule : public TLmxProjectElement {
public:
  using TLmxProjectElement::TLmxProjectElement;
  TLmxElementKind Kind() const override { return TLmxElementKind::Module; }
  std::string GetCompleteName() const override;
  std::unique_ptr<TLmxProjectElement> Clone(TLmxProjectFamily* Family) const override;
  class TLmxProjectForm* OwnerForm = nullptr; // the owning form of a form-bound module
};

class TLmxProjectForm : public TLmxProjectElement {
public:
  explicit TLmxProjectForm(TLmxProjectFamily* Family);
  TLmxElementKind Kind() const override { return TLmxElementKind::Form; }
  void SetFamily(TLmxProjectFamily* Family) override;
  std::unique_ptr<TLmxProjectElement> Clone(TLmxProjectFamily* Family) const override;
  void ReadFromStream(platform::Stream& Stream, int16_t FileVersion) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void ResolvePath(std::string_view Folder) override;
  void MakePathRelative(std::string_view Folder) override;

  TLmxProjectModule& Module() noexcept { return *module_; }
  const TLmxProjectModule& Module() const noexcept { return *module_; }
  bool HasModule() const;
  uint16_t Rights() const noexcept { return Flags & kFormRightsMask; }
  uint16_t Usage() const noexcept { return Flags & kFormUsageMask; }
  void SetRights(uint16_t Value) { Flags = static_cast<uint16_t>((Flags & ~kFormRightsMask) | (Value & kFormRightsMask)); }
  void SetUsage(uint16_t Value) { Flags = static_cast<uint16_t>((Flags & ~kFormUsageMask) | (Value & kFormUsageMask)); }

  uint16_t Flags = kNewFormFlags;
  int32_t FormClassId = 0; // run-time id; not stored

  std::vector<std::string> PublishedProperties() const override;
  bool GetPropertyText(std::string_view Name, std::string& Text) const override;
  bool SetPropertyText(std::string_view Name, std::string_view Text) override;
  void GetDisplayName(std::string_view Name, std::string& Text) override;

private:
  std::unique_ptr<TLmxProjectModule> module_;
};

class TLmxProjectReport : public TLmxProjectElement {
public:
  using TLmxProjectElement::TLmxProjectElement;
  TLmxElementKind Kind() const override { return TLmxElementKind::Report; }
  std::unique_ptr<TLmxProjectElement> Clone(TLmxProjectFamily* Family) const override;
};

class TLmxProjectJob : public TLmxProjectElement {
public:
  using TLmxProjectElement::TLmxProjectElement;
  TLmxElementKind Kind() const override { return TLmxElementKind::Job; }
  std::unique_ptr<TLmxProjectElement> Clone(TLmxProjectFamily* Family) const override;
};

class TLmxProjectFamily : public ILmxInspectable {
public:
  explicit TLmxProjectFamily(TLmxProject* Project) : project_(Project) {}

  TLmxProject* Project() const noexcept { return project_; }

  // Elements.
  TLmxProjectElement& AddElement(std::unique_ptr<TLmxProjectElement> Element);
  TLmxProjectElement& InsertElement(int32_t Index, std::unique_ptr<TLmxProjectElement> Element);
  void RemoveElement(const TLmxProjectElement& Element);
  int32_t IndexOfElement(const TLmxProjectElement& Element) const;
  int32_t ElementCount() const noexcept { return static_cast<int32_t>(elements_.size()); }
  TLmxProjectElement& Elements(int32_t Index) const;
  TLmxProjectElement* FindElementByName(std::string_view Name) const;
  TLmxProjectElement* FindElementByFileName(std::string_view Name) const;
  TLmxProjectElement* FindElementByPath(std::string_view Path) const;
  TLmxProjectModule* FirstModule() const;
  TLmxProjectForm* FirstUserModeForm() const;
  TLmxProjectForm* FirstLinkedRecordsForm() const;

  // The table file's name without folder.
  std::string TableFileName() const;
  std::string GetTablePassword() const;
  void SetTablePassword(std::string_view Plain);
  int32_t GetTableKey(int32_t MasterKey) const noexcept { return StoredTableKey ^ MasterKey; }
  void SetTableKey(int32_t MasterKey, int32_t Key) noexcept { StoredTableKey = Key ^ MasterKey; }

  // Run-time ids of the table's index objects, by index number.
  int32_t IndexObjectCount() const noexcept { return static_cast<int32_t>(indexObjects_.size()); }
  int32_t IndexObjects(int32_t Index) const;
  void SetIndexObject(int32_t Index, int32_t Id);
  int32_t IndexOfIndexObject(int32_t Id) const;

  void ResolvePaths(std::string_view ProjectFolder, std::string_view DatabaseFolder);
  void MakePathsRelative(std::string_view ProjectFolder, std::string_view DatabaseFolder);
  void ReadFromStream(platform::Stream& Stream, int16_t FileVersion, bool WithPassword);
  void WriteToStream(platform::Stream& Stream, bool WithPassword) const;

  std::string Name;
  std::string FileName;
  uint16_t Position = tpProject;
  uint16_t RightsWord = trAppend | trEdit | trDelete | trIndex;
  std::string TablePassword; // scrambled
  int32_t StoredTableKey = 0;
  int32_t ClassId = 0;
  int32_t ObjectId = 0;

  // ILmxInspectable
  std::vector<std::string> PublishedProperties() const override;
  bool GetPropertyText(std::string_view Name, std::string& Text) const override;
  bool SetPropertyText(std::string_view Name, std::string_view Text) override;
  void GetEnableExternalEditor(std::string_view Name, bool& Enable) override;
  void GetDisplayName(std::string_view Name, std::string& Text) override;
  TButtonType GetButtonType(std::string_view Name) override;
  void GetDisplayValue(std::string_view Name, std::string& Value) override;
  std::optional<std::vector<std::string>> GetValuesList(std::string_view Name) override;
  bool IsPropertyVisible(std::string_view Name) override;
  bool IsPropertyReadOnly(std::string_view Name) override;
  bool SetValue(std::string_view Name, std::string_view DisplayValue) override;

private:
  TLmxProject* project_;
  std::vector<std::unique_ptr<TLmxProjectElement>> elements_;
  std::vector<int32_t> indexObjects_;
};

class TLmxProjectDatabase : public ILmxInspectable {
public:
  TDatabaseType DatabaseType() const;
  void ResolvePath(std::string_view ProjectFolder);
  void MakePathRelative(std::string_view ProjectFolder);
  void ReadFromStream(platform::Stream& Stream);
  void WriteToStream(platform::Stream& Stream) const;

  std::string Name;
  std::string Location;

  std::vector<std::string> PublishedProperties() const override;
  bool GetPropertyText(std::string_view Name, std::string& Text) const override;
  bool SetPropertyText(std::string_view Name, std::string_view Text) override;
  void GetDisplayName(std::string_view Name, std::string& Text) override;
  bool IsPropertyVisible(std::string_view Name) override;
  bool IsPropertyReadOnly(std::string_view Name) override;
};

// What SaveToFile had to change to write the file.
struct TLmxProjectSaveNotes {
  bool IconPathCut = false; // the icon path was longer than 80 characters
};

class TLmxProject : public ILmxInspectable {
public:
  static constexpr int16_t kCurrentFileVersion = 20;

  TLmxProject();
  ~TLmxProject() override;

  // Families.
  TLmxProjectFamily& AddFamily(std::unique_ptr<TLmxProjectFamily> Family);
  // A new family for a table file (position tpProject, the four rights).
  TLmxProjectFamily& AddTable(std::string_view TableFile);
  void RemoveFamily(const TLmxProjectFamily& Family);
  void MoveFamily(int32_t From, int32_t To);
  int32_t IndexOfFamily(const TLmxProjectFamily& Family) const;
  int32_t FamilyCount() const noexcept { return static_cast<int32_t>(families_.size()); }
  TLmxProjectFamily& Families(int32_t Index) const;
  void ClearFamilies() { families_.clear(); }

  // Lookups.
  TLmxProjectFamily* FindFamily(std::string_view Text) const;
  TLmxProjectFamily* FindFamilyByPath(std::string_view Path) const;
  TLmxProjectFamily* FindFamilyByObjectId(int32_t Id) const;
  TLmxProjectFamily* FamilyOfElement(const TLmxProjectElement& Element) const;
  TLmxProjectElement* FindElement(std::string_view Text) const;
  TLmxProjectElement* FindElementByQualifiedName(std::string_view Text) const;
  TLmxProjectElement* FindElementByFileName(std::string_view Name) const;
  TLmxProjectElement* FindElementByPath(std::string_view Path) const;
  TLmxProjectElement* FindElementByObjectId(int32_t Id) const;
  // The element (a form's module included) whose file is the file Path names,
  // however either path spells it: both are taken to the file's one name on the
  // file system (platform::CanonicalPath), so case counts as the file system has it.
  TLmxProjectElement* FindElementOfFile(std::string_view Path) const;
  bool FindIndexObject(int32_t Id, TLmxProjectFamily*& Family, int32_t& IndexNumber) const;

  std::string GetDatabasePath() const;
  void SetDatabaseLocation(std::string_view Location) { Database.Location = Location; }
  // The project file's folder, without trailing separator.
  std::string ProjectFolder() const;

  // Passwords in plain text; setting one refuses over 40 characters and ";".
  std::string GetMasterPassword() const;
  void SetMasterPassword(std::string_view Plain, int32_t Key);
  std::string GetAdministratorPassword() const;
  void SetAdministratorPassword(std::string_view Plain);
  bool HasMasterPassword() const noexcept { return !MasterPassword.empty(); }

  // The project file (LmxProjectFile.cpp).
  void LoadFromFile();
  TLmxProjectSaveNotes SaveToFile();
  // The same over bytes; FileName gives the folder the paths are relative to.
  void LoadFromBytes(std::string_view Bytes);
  std::string SaveToBytes(TLmxProjectSaveNotes& Notes);

  std::string FileName;
  std::string Name;
  std::string MasterPassword;        // scrambled
  int32_t MasterKey = 0;             // never stored
  std::string AdministratorPassword; // scrambled
  std::string Copyright;
  std::string Edition;
  std::string Authors;
  int16_t Version = 1;
  int16_t Revision = 1;
  std::string Description;
  std::string ReservedText;
  int16_t ApplicationType = atMDI;
  int16_t IncludePassword = 0;
  std::string IconFile;
  int16_t HelpLevel = hlNone;
  TLmxProjectDatabase Database;
  std::string TableLinks;
  int16_t FileVersion = kCurrentFileVersion;

  // ILmxInspectable
  std::vector<std::string> PublishedProperties() const override;
  bool GetPropertyText(std::string_view Name, std::string& Text) const override;
  bool SetPropertyText(std::string_view Name, std::string_view Text) override;
  void GetEnableExternalEditor(std::string_view Name, bool& Enable) override;
  void GetDisplayName(std::string_view Name, std::string& Text) override;
  TButtonType GetButtonType(std::string_view Name) override;
  void GetDisplayValue(std::string_view Name, std::string& Value) override;
  std::optional<std::vector<std::string>> GetValuesList(std::string_view Name) override;
  bool IsPropertyVisible(std::string_view Name) override;
  bool IsPropertyReadOnly(std::string_view Name) override;
  // Version, Revision, ApplicationType, HelpLevel and IconFile; an invalid
  // text leaves the value as it was. A rejected icon is cleared and the
  // message kept in LastMessage (UTF-8) for the caller to show.
  bool SetValue(std::string_view Name, std::string_view DisplayValue) override;
  std::string LastMessage;

private:
  std::vector<std::unique_ptr<TLmxProjectFamily>> families_;
};

// Path helpers of the project files: resolve a stored path against a folder,
// and make an absolute path relative with "\" separators where it can.
std::string LmxResolvePath(std::string_view Folder, std::string_view Stored);
std::string LmxMakeRelativePath(std::string_view Folder, std::string_view Path);
// The path's folder without trailing separator; the name without folder.
std::string LmxFolderOf(std::string_view Path);
std::string LmxNameOf(std::string_view Path);
bool LmxHasExtension(std::string_view Path);
