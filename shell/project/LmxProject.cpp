/*
 * Holds the project tree in memory: a project owns families, a family owns elements, and a form
 * also owns one module that is not in the family's list. The finders walk this tree in list order
 * and return plain pointers that last only as long as the owner keeps the object. Paths are
 * resolved to full ones for work and made relative again for storage, table files against the
 * database folder and elements against the project folder. Passwords are held scrambled, and the
 * table keys depend on the master key, so both change together.
 */
#include "shell/project/LmxProject.h"

#include <algorithm>
#include <filesystem>

#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/PathResolve.h"
#include "shell/base/LmxStreamUtils.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Empty parts are skipped, so "/a//b/" gives "a" and "b". The leading separator is lost, so a
// caller has to check for a full path itself.
std::vector<std::string> PathParts(std::string_view Path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : Path) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      // Needed after the move too, since a moved-from string has no specified content.
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The engine's scramble of at most 40 characters of Text.
std::string Scrambled(std::string_view Text) {
  // The scramble works in place, hence the copy. Setters use it to store a password and getters to
  // read it back, so it has to be its own inverse.
  std::string buffer(Text.substr(0, kMaxPasswordLength));
  NvxScrambleText(buffer.data());
  return buffer;
}

bool FileExistsCp1252(std::string_view Path) {
  std::error_code error;
  return std::filesystem::is_regular_file(NvxAnsiToUtf8(Path), error);
}

template <class T>
T* Unowned(const std::unique_ptr<T>& Owned) {
  return Owned.get();
}

} // namespace

// ---------------------------------------------------------------------------
// Texts and paths


void LmxCheckPassword(std::string_view Plain) {
  // Tested on the plain text, because Scrambled would cut a longer password without a word.
  // Exactly 40 characters pass.
  if (Plain.size() > kMaxPasswordLength)
    throw ELmxProject("Ein Passwort darf höchstens 40 Zeichen lang sein.");
  if (Plain.find(';') != std::string_view::npos) throw ELmxProject("Ein Passwort darf kein \";\" enthalten.");
}

std::string LmxFolderOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  // Keeps the root: "/a.x" gives "/", while "/p/a.x" gives "/p" and "a.x" gives an empty folder.
  if (slash == 0) return std::string(Path.substr(0, 1));
  return std::string(Path.substr(0, slash));
}

std::string LmxNameOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

bool LmxHasExtension(std::string_view Path) {
  const std::string name = LmxNameOf(Path);
  const size_t dot = name.find_last_of('.');
  // A dot counts only inside the last name and with text on both sides: "/x.y/db", ".db" and "db."
  // have no extension, "db.x" has one.
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

std::string LmxResolvePath(std::string_view Folder, std::string_view Stored) {
  return hvExpandRelativePath(Folder, Stored);
}

std::string LmxMakeRelativePath(std::string_view Folder, std::string_view Path) {
  std::string result;
  if (Path.empty() || Path.front() != '/' || Folder.empty() || Folder.front() != '/') {
    // Relative already, or foreign (a drive): kept, with "\" separators.
    result = Path;
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
  }
  // From here both paths are full. Folder "/p/app" and Path "/p/db/k.x" share one part, "p"; the
  // one folder part left gives "..\" and the rest follows, so the result is "..\db\k.x". Parts are
  // compared with case, unlike the name searches below.
  const std::vector<std::string> base = PathParts(Folder);
  const std::vector<std::string> target = PathParts(Path);
  size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
  for (size_t i = common; i < base.size(); ++i) result += "..\\";
  for (size_t i = common; i < target.size(); ++i) {
    result += target[i];
    if (i + 1 < target.size()) result += '\\';
  }
  // PathParts dropped a closing separator, which marks a folder, so it is put back: "/p/db/" seen
  // from "/p" gives "db\". A path equal to the folder stays empty, as a lone "\" would mean the
  // root.
  if (IsSeparator(Path.back()) && !result.empty() && result.back() != '\\') result += '\\';
  return result;
}

// ---------------------------------------------------------------------------
// Elements

std::string TLmxProjectElement::GetCompleteName() const {
  // An element without a family gets a name that starts with the dot.
  return (family_ != nullptr ? family_->Name : std::string()) + "." + Name;
}

void TLmxProjectElement::ReadFromStream(platform::Stream& Stream, int16_t FileVersion) {
  (void)FileVersion;
  // The same order as in WriteToStream; the two must change together or stored projects become
  // unreadable.
  Name = ReadStreamString(Stream);
  FileName = ReadStreamString(Stream);
}

void TLmxProjectElement::WriteToStream(platform::Stream& Stream) const {
  WriteStreamString(Stream, Name);
  WriteStreamString(Stream, FileName);
}

void TLmxProjectElement::ResolvePath(std::string_view Folder) { FileName = LmxResolvePath(Folder, FileName); }

void TLmxProjectElement::MakePathRelative(std::string_view Folder) {
  FileName = LmxMakeRelativePath(Folder, FileName);
}

// The family is left out on purpose: each Clone sets it through the copy's constructor.
void TLmxProjectElement::AssignTo(TLmxProjectElement& Target) const {
  Target.Name = Name;
  Target.FileName = FileName;
  Target.ObjectId = ObjectId;
}

// A form's module is named through its form, as family.form.module; a module standing alone is
// named like other elements.
std::string TLmxProjectModule::GetCompleteName() const {
  if (OwnerForm == nullptr) return TLmxProjectElement::GetCompleteName();
  return OwnerForm->GetCompleteName() + "." + Name;
}

std::unique_ptr<TLmxProjectElement> TLmxProjectModule::Clone(TLmxProjectFamily* Family) const {
  auto copy = std::make_unique<TLmxProjectModule>(Family);
  AssignTo(*copy);
  return copy;
}

// The module exists from the start, even for a form without one, so the code here uses module_
// without a null check. Its OwnerForm points back without owning.
TLmxProjectForm::TLmxProjectForm(TLmxProjectFamily* Family)
    : TLmxProjectElement(Family), module_(std::make_unique<TLmxProjectModule>(Family)) {
  module_->OwnerForm = this;
}

void TLmxProjectForm::SetFamily(TLmxProjectFamily* Family) {
  TLmxProjectElement::SetFamily(Family);
  // The module keeps its own family pointer, which would go on naming the old family if it were
  // not moved along.
  module_->SetFamily(Family);
}

// An empty file name, or one that ends in a separator, stands for no module.
bool TLmxProjectForm::HasModule() const { return !LmxNameOf(module_->FileName).empty(); }

std::unique_ptr<TLmxProjectElement> TLmxProjectForm::Clone(TLmxProjectFamily* Family) const {
  auto copy = std::make_unique<TLmxProjectForm>(Family);
  AssignTo(*copy);
  copy->Flags = Flags;
  copy->FormClassId = FormClassId;
  // Copied field by field into the module the new form made for itself, so that its OwnerForm
  // keeps pointing at the copy and not at the source.
  copy->module_->Name = module_->Name;
  copy->module_->FileName = module_->FileName;
  copy->module_->ObjectId = module_->ObjectId;
  return copy;
}

void TLmxProjectForm::ResolvePath(std::string_view Folder) {
  TLmxProjectElement::ResolvePath(Folder);
  // An empty name means no module and has to stay empty, so it is not expanded against the folder.
  if (!module_->FileName.empty()) module_->ResolvePath(Folder);
}

void TLmxProjectForm::MakePathRelative(std::string_view Folder) {
  TLmxProjectElement::MakePathRelative(Folder);
  // Needs no such test, as LmxMakeRelativePath returns an empty path unchanged.
  module_->MakePathRelative(Folder);
}

std::unique_ptr<TLmxProjectElement> TLmxProjectReport::Clone(TLmxProjectFamily* Family) const {
  auto copy = std::make_unique<TLmxProjectReport>(Family);
  AssignTo(*copy);
  return copy;
}

std::unique_ptr<TLmxProjectElement> TLmxProjectJob::Clone(TLmxProjectFamily* Family) const {
  auto copy = std::make_unique<TLmxProjectJob>(Family);
  AssignTo(*copy);
  return copy;
}

// ---------------------------------------------------------------------------
// Families

TLmxProjectElement& TLmxProjectFamily::AddElement(std::unique_ptr<TLmxProjectElement> Element) {
  return InsertElement(ElementCount(), std::move(Element));
}

TLmxProjectElement& TLmxProjectFamily::InsertElement(int32_t Index, std::unique_ptr<TLmxProjectElement> Element) {
  // An Index equal to ElementCount appends, which is how AddElement uses it.
  hvPrecondition(Element != nullptr && Index >= 0 && Index <= ElementCount(), "Invalid element insertion");
  Element->SetFamily(this);
  // The reference is to the element and not to its slot, so it survives later growth of the list.
  return **elements_.insert(elements_.begin() + Index, std::move(Element));
}

// Destroys the element, so the caller's reference is dead afterwards. The match is by address; an
// element of another family is ignored.
void TLmxProjectFamily::RemoveElement(const TLmxProjectElement& Element) {
  const int32_t index = IndexOfElement(Element);
  if (index >= 0) elements_.erase(elements_.begin() + index);
}

int32_t TLmxProjectFamily::IndexOfElement(const TLmxProjectElement& Element) const {
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].get() == &Element) return static_cast<int32_t>(i);
  return -1;
}

TLmxProjectElement& TLmxProjectFamily::Elements(int32_t Index) const {
  if (Index < 0 || Index >= ElementCount()) throw platform::EListError(Index);
  return *elements_[static_cast<size_t>(Index)];
}

TLmxProjectElement* TLmxProjectFamily::FindElementByName(std::string_view Text) const {
  for (const auto& element : elements_)
    if (NvxSameText(element->Name, Text)) return Unowned(element);
  return nullptr;
}

// Compares last names only, ignoring case and folders. The result may be a form's own module, for
// which IndexOfElement returns -1 because it is not in elements_.
TLmxProjectElement* TLmxProjectFamily::FindElementByFileName(std::string_view Text) const {
  for (const auto& element : elements_) {
    if (NvxSameText(LmxNameOf(element->FileName), Text)) return Unowned(element);
    if (auto* form = dynamic_cast<TLmxProjectForm*>(element.get());
        form != nullptr && NvxSameText(LmxNameOf(form->Module().FileName), Text))
      return &form->Module();
  }
  return nullptr;
}

// Compares the whole path as text, ignoring case; two spellings of one file do not match here.
// FindElementOfFile covers that case.
TLmxProjectElement* TLmxProjectFamily::FindElementByPath(std::string_view Path) const {
  for (const auto& element : elements_) {
    if (NvxSameText(element->FileName, Path)) return Unowned(element);
    if (auto* form = dynamic_cast<TLmxProjectForm*>(element.get());
        form != nullptr && NvxSameText(form->Module().FileName, Path))
      return &form->Module();
  }
  return nullptr;
}

// Sees only modules that stand in the list themselves, not those owned by forms.
TLmxProjectModule* TLmxProjectFamily::FirstModule() const {
  for (const auto& element : elements_)
    if (auto* module = dynamic_cast<TLmxProjectModule*>(element.get())) return module;
  return nullptr;
}

TLmxProjectForm* TLmxProjectFamily::FirstUserModeForm() const {
  for (const auto& element : elements_)
    if (auto* form = dynamic_cast<TLmxProjectForm*>(element.get()); form != nullptr && (form->Flags & fuUserMode))
      return form;
  return nullptr;
}

TLmxProjectForm* TLmxProjectFamily::FirstLinkedRecordsForm() const {
  for (const auto& element : elements_)
    if (auto* form = dynamic_cast<TLmxProjectForm*>(element.get());
        form != nullptr && (form->Flags & fuLinkedRecords))
      return form;
  return nullptr;
}

std::string TLmxProjectFamily::TableFileName() const { return LmxNameOf(FileName); }

// TablePassword is held scrambled, so a second scramble yields the plain text.
std::string TLmxProjectFamily::GetTablePassword() const { return Scrambled(TablePassword); }

void TLmxProjectFamily::SetTablePassword(std::string_view Plain) {
  LmxCheckPassword(Plain);
  TablePassword = Scrambled(Plain);
}

int32_t TLmxProjectFamily::IndexObjects(int32_t Index) const {
  if (Index < 0 || Index >= IndexObjectCount()) throw platform::EListError(Index);
  return indexObjects_[static_cast<size_t>(Index)];
}

void TLmxProjectFamily::SetIndexObject(int32_t Index, int32_t Id) {
  hvPrecondition(Index >= 0 && Index < 65536, "Invalid index number");
  // Index numbers may arrive out of order. Setting number 3 in an empty list makes four entries,
  // 0, 0, 0 and Id, and the gaps can be filled later.
  if (Index >= IndexObjectCount()) indexObjects_.resize(static_cast<size_t>(Index) + 1, 0);
  indexObjects_[static_cast<size_t>(Index)] = Id;
}

int32_t TLmxProjectFamily::IndexOfIndexObject(int32_t Id) const {
  const auto it = std::find(indexObjects_.begin(), indexObjects_.end(), Id);
  return it == indexObjects_.end() ? -1 : static_cast<int32_t>(it - indexObjects_.begin());
}

// The two folders are separate because the tables may lie in a database folder away from the
// project.
void TLmxProjectFamily::ResolvePaths(std::string_view ProjectFolder, std::string_view DatabaseFolder) {
  FileName = LmxResolvePath(DatabaseFolder, FileName);
  for (const auto& element : elements_) element->ResolvePath(ProjectFolder);
}

void TLmxProjectFamily::MakePathsRelative(std::string_view ProjectFolder, std::string_view DatabaseFolder) {
  FileName = LmxMakeRelativePath(DatabaseFolder, FileName);
  for (const auto& element : elements_) element->MakePathRelative(ProjectFolder);
}

// ---------------------------------------------------------------------------
// Database record

TDatabaseType TLmxProjectDatabase::DatabaseType() const {
  // Decided from the text alone, without a look at the disk: "data.x" is a single file, "data" a
  // directory.
  return LmxHasExtension(Location) ? dtSingleFile : dtDirectory;
}

// Drops the closing separator that MakePathRelative adds to a directory, but keeps a lone "/"
// since that is the root.
void TLmxProjectDatabase::ResolvePath(std::string_view ProjectFolder) {
  Location = LmxResolvePath(ProjectFolder, Location);
  while (Location.size() > 1 && IsSeparator(Location.back())) Location.pop_back();
}

void TLmxProjectDatabase::MakePathRelative(std::string_view ProjectFolder) {
  // The separator marks a directory in the stored form: "/p/db" with the project in "/p" is stored
  // as "db\".
  if (!LmxHasExtension(Location) && !Location.empty() && !IsSeparator(Location.back())) Location += '/';
  Location = LmxMakeRelativePath(ProjectFolder, Location);
}

// ---------------------------------------------------------------------------
// Project

TLmxProject::TLmxProject() = default;
TLmxProject::~TLmxProject() = default;

TLmxProjectFamily& TLmxProject::AddFamily(std::unique_ptr<TLmxProjectFamily> Family) {
  hvPrecondition(Family != nullptr, "No family");
  families_.push_back(std::move(Family));
  return *families_.back();
}

TLmxProjectFamily& TLmxProject::AddTable(std::string_view TableFile) {
  auto family = std::make_unique<TLmxProjectFamily>(this);
  family->FileName = TableFile;
  family->Name = hvExtractBaseName(TableFile);
  return AddFamily(std::move(family));
}

void TLmxProject::RemoveFamily(const TLmxProjectFamily& Family) {
  const int32_t index = IndexOfFamily(Family);
  if (index >= 0) families_.erase(families_.begin() + index);
}

// To is the position after the move: taking 0 to 2 in A, B, C gives B, C, A. Only the owning
// pointers move, so references to families stay valid.
void TLmxProject::MoveFamily(int32_t From, int32_t To) {
  if (From < 0 || From >= FamilyCount()) throw platform::EListError(From);
  if (To < 0 || To >= FamilyCount()) throw platform::EListError(To);
  auto family = std::move(families_[static_cast<size_t>(From)]);
  families_.erase(families_.begin() + From);
  families_.insert(families_.begin() + To, std::move(family));
}

int32_t TLmxProject::IndexOfFamily(const TLmxProjectFamily& Family) const {
  for (size_t i = 0; i < families_.size(); ++i)
    if (families_[i].get() == &Family) return static_cast<int32_t>(i);
  return -1;
}

TLmxProjectFamily& TLmxProject::Families(int32_t Index) const {
  if (Index < 0 || Index >= FamilyCount()) throw platform::EListError(Index);
  return *families_[static_cast<size_t>(Index)];
}

// A text with an extension is taken as a file and compared by last name, so folders in it do not
// matter; other texts are compared with the family's name.
TLmxProjectFamily* TLmxProject::FindFamily(std::string_view Text) const {
  const bool byFile = LmxHasExtension(Text);
  const std::string name = LmxNameOf(Text);
  for (const auto& family : families_) {
    if (byFile ? NvxSameText(LmxNameOf(family->FileName), name) : NvxSameText(family->Name, Text))
      return Unowned(family);
  }
  return nullptr;
}

TLmxProjectFamily* TLmxProject::FindFamilyByPath(std::string_view Path) const {
  for (const auto& family : families_)
    if (NvxSameText(family->FileName, Path)) return Unowned(family);
  return nullptr;
}

TLmxProjectFamily* TLmxProject::FindFamilyByObjectId(int32_t Id) const {
  for (const auto& family : families_)
    if (family->ObjectId == Id) return Unowned(family);
  return nullptr;
}

// Checks the element's family against this project's own list, so an element with no family or one
// from another project gives null.
TLmxProjectFamily* TLmxProject::FamilyOfElement(const TLmxProjectElement& Element) const {
  for (const auto& family : families_)
    if (family.get() == Element.Family()) return Unowned(family);
  return nullptr;
}

TLmxProjectElement* TLmxProject::FindElementByQualifiedName(std::string_view Text) const {
  // Splits at the first dot, and the whole rest has to be one element's name: "A.B.C" looks for
  // "B.C" in family "A".
  const size_t dot = Text.find('.');
  if (dot == std::string_view::npos) return nullptr;
  TLmxProjectFamily* family = FindFamily(Text.substr(0, dot));
  return family == nullptr ? nullptr : family->FindElementByName(Text.substr(dot + 1));
}

// A qualified match wins; otherwise the first family holding an element of that name decides, so
// equal names in later families are reached only with the family in front.
TLmxProjectElement* TLmxProject::FindElement(std::string_view Text) const {
  if (TLmxProjectElement* element = FindElementByQualifiedName(Text)) return element;
  for (const auto& family : families_)
    if (TLmxProjectElement* element = family->FindElementByName(Text)) return element;
  return nullptr;
}

TLmxProjectElement* TLmxProject::FindElementByFileName(std::string_view Name) const {
  for (const auto& family : families_)
    if (TLmxProjectElement* element = family->FindElementByFileName(Name)) return element;
  return nullptr;
}

TLmxProjectElement* TLmxProject::FindElementByPath(std::string_view Path) const {
  for (const auto& family : families_)
    if (TLmxProjectElement* element = family->FindElementByPath(Path)) return element;
  return nullptr;
}

// Compares canonical paths, so different spellings of one file are meant to meet. It converts
// stored paths on each call, which costs more than FindElementByPath.
TLmxProjectElement* TLmxProject::FindElementOfFile(std::string_view Path) const {
  const auto fileOf = [](std::string_view File) { return platform::CanonicalPath(NvxAnsiToUtf8(File)); };
  const std::string file = fileOf(Path);
  // Without this, an empty result would equal that of any stored path that also gives none.
  if (file.empty()) return nullptr;
  const auto isFile = [&](const std::string& File) { return !File.empty() && fileOf(File) == file; };
  for (const auto& family : families_) {
    for (int32_t i = 0; i < family->ElementCount(); ++i) {
      TLmxProjectElement& element = family->Elements(i);
      if (isFile(element.FileName)) return &element;
      if (auto* form = dynamic_cast<TLmxProjectForm*>(&element); form != nullptr && isFile(form->Module().FileName))
        return &form->Module();
    }
  }
  return nullptr;
}

TLmxProjectElement* TLmxProject::FindElementByObjectId(int32_t Id) const {
  for (const auto& family : families_) {
    for (int32_t i = 0; i < family->ElementCount(); ++i) {
      TLmxProjectElement& element = family->Elements(i);
      if (element.ObjectId == Id) return &element;
    }
  }
  return nullptr;
}

// Family and IndexNumber are written only on success; IndexNumber counts from 0.
bool TLmxProject::FindIndexObject(int32_t Id, TLmxProjectFamily*& Family, int32_t& IndexNumber) const {
  for (const auto& family : families_) {
    const int32_t index = family->IndexOfIndexObject(Id);
    if (index >= 0) {
      Family = family.get();
      IndexNumber = index;
      return true;
    }
  }
  return false;
}

std::string TLmxProject::ProjectFolder() const { return LmxFolderOf(FileName); }

// A set Location wins. Otherwise project "/p/app.x" looks for the file "/p/app.nvxd" and, if there
// is none, uses the folder "/p".
std::string TLmxProject::GetDatabasePath() const {
  if (!Database.Location.empty()) return Database.Location;
  std::string singleFile = FileName;
  const size_t dot = singleFile.find_last_of('.');
  const size_t slash = singleFile.find_last_of("/\\");
  // Only a dot behind the last separator starts an extension; "/p.q/app" must not be cut to "/p".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) singleFile.resize(dot);
  singleFile += ".nvxd";
  if (FileExistsCp1252(singleFile)) return singleFile;
  return ProjectFolder();
}

std::string TLmxProject::GetMasterPassword() const { return Scrambled(MasterPassword); }

void TLmxProject::SetMasterPassword(std::string_view Plain, int32_t Key) {
  // Throws before anything changes, so a refused password leaves the old one and the keys intact.
  LmxCheckPassword(Plain);
  std::vector<int32_t> keys;
  // The table keys have to be read while MasterKey is still the old one, then written back under
  // the new Key. keys[i] belongs to families_[i], so the list must not change in between.
  for (const auto& family : families_) keys.push_back(family->GetTableKey(MasterKey));
  MasterPassword = Scrambled(Plain);
  for (size_t i = 0; i < families_.size(); ++i) families_[i]->SetTableKey(Key, keys[i]);
  MasterKey = Key;
}

std::string TLmxProject::GetAdministratorPassword() const { return Scrambled(AdministratorPassword); }

// No table key hangs on this password, so nothing else has to be rewritten.
void TLmxProject::SetAdministratorPassword(std::string_view Plain) {
  LmxCheckPassword(Plain);
  AdministratorPassword = Scrambled(Plain);
}
