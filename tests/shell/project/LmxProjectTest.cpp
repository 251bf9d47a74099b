// The project model: lookups, complete names, new objects, the database path,
// passwords and keys, and the inspector's answers.
#include <gtest/gtest.h>

#include <random>

#include "shell/project/LmxProject.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace projectmodeltest {

// Creates the element with the family as its constructor argument and hands ownership over through
// AddElement. The cast back to T relies on AddElement returning the very object passed in, so
// callers get a typed reference to what the family now holds.
template <class T>
T& AddElement(TLmxProjectFamily& Family, const std::string& Name, const std::string& FileName) {
  auto element = std::make_unique<T>(&Family);
  element->Name = Name;
  element->FileName = FileName;
  return static_cast<T&>(Family.AddElement(std::move(element)));
}

// Lieferanten (with an element Liste) before Kunden (with Liste and Adressen).
void FillProject(TLmxProject& Project) {
  Project.FileName = "/daten/app/kunden.nvx";
  TLmxProjectFamily& suppliers = Project.AddTable("/daten/app/Lieferanten.dat");
  AddElement<TLmxProjectJob>(suppliers, "Liste", "/daten/app/Lieferanten-Liste.job");
  TLmxProjectFamily& customers = Project.AddTable("/daten/app/KUNDEN.dat");
  customers.Name = "Kunden"; // as written in the project file
  AddElement<TLmxProjectReport>(customers, "Liste", "/daten/app/Kunden-Liste.ber");
  auto& form = AddElement<TLmxProjectForm>(customers, "Adressen", "/daten/app/Adressen.frm");
  form.Module().Name = "Modul_Adressen";
  form.Module().FileName = "/daten/app/Modul_Adressen.mod";
}

TEST(LmxProjectTest, LookupsFindTheFirstMatchInProjectOrder) {
  TLmxProject project;
  FillProject(project);
  TLmxProjectFamily& suppliers = project.Families(0);
  TLmxProjectFamily& customers = project.Families(1);
  auto& form = dynamic_cast<TLmxProjectForm&>(customers.Elements(1));

  EXPECT_EQ(project.FindFamily("Kunden"), &customers);
  EXPECT_EQ(project.FindFamily("kunden.DAT"), &customers) << "by the table file's name";
  // The query uses backslashes and a drive although the stored path has slashes; only the last
  // part, kunden.dat, is left to match KUNDEN.dat.
  EXPECT_EQ(project.FindFamily("C:\\Anderswo\\kunden.dat"), &customers) << "the folder is ignored";
  // Cutting the extension off first would leave Kunden and find the family, so a text with an
  // extension is compared with the table's file name alone.
  EXPECT_EQ(project.FindFamily("Kunden.frm"), nullptr) << "a text with an extension is no family name";
  EXPECT_EQ(project.FindFamily("Rechnungen"), nullptr);

  EXPECT_EQ(project.FindElement("Kunden.Liste"), &customers.Elements(0));
  // Without a family the search goes through the families in order, so Liste of Lieferanten at
  // index 0 wins over the one in Kunden.
  EXPECT_EQ(project.FindElement("Liste"), &suppliers.Elements(0));
  EXPECT_EQ(project.FindElement("kunden.adressen"), &form);
  // GetCompleteName returns exactly this three-part text below, yet the lookup answers null: a
  // form's module is found by file name or path, not by qualified name.
  EXPECT_EQ(project.FindElementByQualifiedName("Kunden.Adressen.Modul_Adressen"), nullptr);
  EXPECT_EQ(project.FindElementByFileName("modul_adressen.MOD"), &form.Module()) << "the form's module";
  EXPECT_EQ(project.FindElementByFileName("Adressen.frm"), &form);
  EXPECT_EQ(project.FindElementByPath("/daten/app/Modul_Adressen.mod"), &form.Module());

  EXPECT_EQ(form.Module().GetCompleteName(), "Kunden.Adressen.Modul_Adressen");
  EXPECT_EQ(form.GetCompleteName(), "Kunden.Adressen");
  EXPECT_EQ(project.FamilyOfElement(form.Module()), &customers);
}

TEST(LmxProjectTest, NewObjectsAndTheirClones) {
  TLmxProject project;
  FillProject(project);
  TLmxProjectFamily& family = project.Families(0);
  EXPECT_EQ(family.Position, tpProject);
  EXPECT_EQ(family.RightsWord, 15);
  EXPECT_EQ(family.Name, "Lieferanten");
  EXPECT_EQ(project.Version, 1);
  EXPECT_EQ(project.Revision, 1);

  auto& form = dynamic_cast<TLmxProjectForm&>(project.Families(1).Elements(1));
  // A form built without being added already has its default: 0xFEFF is all sixteen bits except
  // 0x0100.
  EXPECT_EQ(TLmxProjectForm(&family).Flags, 0xFEFF);
  form.SetUsage(fuUserMode);
  EXPECT_EQ(form.Flags, (0xFEFF & ~kFormUsageMask) | fuUserMode) << "usage rewrites only its own bits";
  EXPECT_EQ(project.Families(1).FirstUserModeForm(), &form);

  TLmxProjectElement& copy = family.AddElement(form.Clone(&family));
  auto& copiedForm = dynamic_cast<TLmxProjectForm&>(copy);
  // The clone needs its module to point at itself. With the source form's pointer kept, the
  // complete name would still be built from Kunden instead of Lieferanten.
  EXPECT_EQ(copiedForm.Module().OwnerForm, &copiedForm);
  EXPECT_EQ(copiedForm.Module().GetCompleteName(), "Lieferanten.Adressen.Modul_Adressen");
  EXPECT_EQ(copiedForm.Flags, form.Flags);
}

// Three rules in rising rank: the project's folder, then a .nvxd file beside the project with the
// same base name (kunden.nvx gives kunden.nvxd), then a location set explicitly. The project is
// the same throughout, so the answer is worked out anew at each call.
TEST(LmxProjectTest, DatabasePathRule) {
  nvxtest::TempDir dir;
  TLmxProject project;
  project.FileName = dir.File("kunden.nvx");
  EXPECT_EQ(project.GetDatabasePath(), dir.Path().string()) << "the project folder, no trailing separator";
  nvxtest::WriteText(dir.File("kunden.nvxd"), "x");
  EXPECT_EQ(project.GetDatabasePath(), dir.File("kunden.nvxd"));
  project.SetDatabaseLocation("/elsewhere/db");
  EXPECT_EQ(project.GetDatabasePath(), "/elsewhere/db");
  EXPECT_EQ(project.Database.DatabaseType(), dtDirectory);
  project.SetDatabaseLocation("/elsewhere/db.nvxd");
  EXPECT_EQ(project.Database.DatabaseType(), dtSingleFile);
}

// SetTableKey and GetTableKey both need the master key, so a family's stored value is tied to it.
// SetMasterPassword therefore has to convert the value of each family from the old key to the new
// one; otherwise reading with the new key gives a wrong table key.
TEST(LmxProjectTest, ChangingTheMasterKeyKeepsEveryTableKey) {
  std::mt19937 random(4711);
  for (int round = 0; round < 200; ++round) {
    TLmxProject project;
    FillProject(project);
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < project.FamilyCount(); ++i) {
      keys.push_back(static_cast<int32_t>(random()));
      project.Families(i).SetTableKey(project.MasterKey, keys.back());
    }
    for (int change = 0; change < 3; ++change) {
      project.SetMasterPassword("pw" + std::to_string(change), static_cast<int32_t>(random()));
      for (int32_t i = 0; i < project.FamilyCount(); ++i)
        ASSERT_EQ(project.Families(i).GetTableKey(project.MasterKey), keys[static_cast<size_t>(i)]);
    }
  }
}

TEST(LmxProjectTest, PasswordsOverFortyCharactersOrWithSemicolonAreRefused) {
  TLmxProject project;
  project.SetMasterPassword(std::string(40, 'm'), 7);
  EXPECT_EQ(project.GetMasterPassword(), std::string(40, 'm'));
  EXPECT_NE(project.MasterPassword, project.GetMasterPassword()) << "held scrambled";
  EXPECT_THROW(project.SetMasterPassword(std::string(41, 'm'), 8), ELmxProject);
  // Six characters are well within the limit, which leaves the semicolon as the reason.
  EXPECT_THROW(project.SetAdministratorPassword("pass;1"), ELmxProject);
  // Needs the check to come before any assignment: the refused call passed key 8, and MasterKey is
  // still 7.
  EXPECT_EQ(project.GetMasterPassword(), std::string(40, 'm')) << "a refused password changes nothing";
  EXPECT_EQ(project.MasterKey, 7);
}

TEST(LmxProjectTest, InspectorAnswersOfTheProject) {
  TLmxProject project;
  project.Version = 3;
  project.Revision = 4;
  struct TCase {
    const char* Property;
    const char* Text;
    int16_t Version;
    int16_t Revision;
  };
  // An invalid text keeps the old value.
  const TCase cases[] = {{"Version", "12", 12, 4},  {"Version", "0", 12, 4},   {"Version", "abc", 12, 4},
                         {"Version", "40000", 12, 4}, {"Revision", "0", 12, 0}, {"Revision", "-1", 12, 0},
                         {"Revision", "32767", 12, 32767}};
  // The rows share one project, so each expects what the rows before it left: 3 and 4 become 12
  // and 4, then Version refuses 0, abc and 40000, which is above the int16_t limit of 32767.
  // Revision takes 0 but not -1.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Property) + " " + c.Text);
    // True even for a refused number, so only the fields tell whether the value was taken;
    // HelpLevel below does answer false for an unknown word.
    EXPECT_TRUE(project.SetValue(c.Property, c.Text));
    EXPECT_EQ(project.Version, c.Version);
    EXPECT_EQ(project.Revision, c.Revision);
  }
  EXPECT_TRUE(project.SetValue("ApplicationType", "Einfensteranwendung"));
  EXPECT_EQ(project.ApplicationType, atSDI);
  EXPECT_FALSE(project.SetValue("HelpLevel", "Viel"));
  std::string value, label;
  project.GetDisplayValue("ApplicationType", value);
  EXPECT_EQ(value, "Einfensteranwendung");
  project.GetDisplayName("IncludePassword", label);
  EXPECT_EQ(label, "Password einbinden");
  EXPECT_EQ(project.GetButtonType("IconFile"), TButtonType::btDialog);
  EXPECT_TRUE(project.IsPropertyReadOnly("FileName"));

  EXPECT_TRUE(project.SetValue("IconFile", "/nirgends/app.ico"));
  EXPECT_EQ(project.IconFile, "");
  EXPECT_NE(project.LastMessage.find("existiert nicht oder weist nicht das unterstützte Format"), std::string::npos);

  const std::vector<std::string> names = project.PublishedProperties();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ASSERT_TRUE(project.SetPropertyText("IncludePassword", "True"));
  EXPECT_EQ(project.IncludePassword, -1);
  EXPECT_FALSE(project.SetPropertyText("FileName", "/x.nvx")) << "read-only";
}

TEST(LmxProjectTest, InspectorAnswersOfFamiliesAndForms) {
  TLmxProject project;
  FillProject(project);
  TLmxProjectFamily& family = project.Families(1);
  std::string rights;
  ASSERT_TRUE(family.GetPropertyText("Rights", rights));
  EXPECT_EQ(rights, "[trAppend,trEdit,trDelete,trIndex]");
  family.GetDisplayValue("Rights", rights);
  EXPECT_EQ(rights, "[Neueingabe,Editieren,L\xF6schen,Indizieren]");
  EXPECT_TRUE(family.SetValue("Position", "Resident"));
  EXPECT_EQ(family.Position, tpInstall);
  EXPECT_FALSE(family.SetValue("Position", "Irgendwo"));
  EXPECT_EQ(family.GetValuesList("Rights")->size(), 0u);
  // The text replaces the whole set: RightsWord goes from 15 to trEdit alone.
  ASSERT_TRUE(family.SetPropertyText("Rights", "[trEdit]"));
  EXPECT_EQ(family.RightsWord, trEdit);

  auto& form = dynamic_cast<TLmxProjectForm&>(family.Elements(1));
  std::string label;
  form.GetDisplayName("fuAllowClose", label);
  // The literal is split because the e after \xDF would be read as a further hex digit.
  EXPECT_EQ(label, "Schlie\xDF" "enZulassen");
  form.GetDisplayName("FileName", label);
  EXPECT_EQ(label, "Pfad");
  ASSERT_TRUE(form.SetPropertyText("Rights", "[frAppend]"));
  // Only the rights bits follow the text: frAppend stays, frEdit and frDelete go, and the other
  // bits of 0xFEFF are kept.
  EXPECT_EQ(form.Flags, 0xFEFF & ~(frEdit | frDelete));
  EXPECT_FALSE(form.IsPropertyVisible("CompleteName"));
  std::string complete;
  ASSERT_TRUE(form.Module().GetPropertyText("CompleteName", complete));
  EXPECT_EQ(complete, "Kunden.Adressen.Modul_Adressen");
}

} // namespace projectmodeltest
