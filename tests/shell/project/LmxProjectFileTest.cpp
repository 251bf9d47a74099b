// The project file: the bytes of an empty project, byte-identical round
// trips, the older versions, passwords, refusals and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/Exception.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/project/ProjectBytes.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace projectfiletest {

using projecttest::TProjectBytes;

// A version-20 project with paths inside and outside the project folder.
std::string Version20Fixture() {
  // Writes two families with the element kinds 1, 3, 5 and 2, and ends with the database record.
  // The last number of each family's row is its count of elements, 3 and 1 here. The byte order
  // and the backslashes matter, since the round trip compares the saved file with exactly these
  // bytes.
  TProjectBytes b;
  b.Header(20, "Rechnungswesen", "Bilder\\app.ico").I16(2);
  b.Str("Kunden").Str("Kunden.dat").I16(15).I16(1).I16(3);
  b.I16(1).Str("Adressen").Str("Formulare\\Adressen.frm").I16(0xFEFF).Str("Modul_Adressen").Str(
      "..\\Gemeinsam\\Modul_Adressen.mod");
  b.I16(3).Str("Liste").Str("Liste.job");
  b.I16(5).Str("Kundenmodul").Str("Kunden.mod");
  // Table files are relative to the database folder, not to the project folder: from Daten this
  // leads to proj/Archiv.
  b.Str("Rechnungen").Str("..\\Archiv\\Rechnungen.dat").I16(31).I16(2).I16(1);
  b.I16(2).Str("Monat").Str("..\\Berichte\\Monat.ber");
  b.Str("Datenbank").Str("Daten\\");
  return b.Bytes();
}

// Load puts given bytes on disk as the project file and opens it, and Saved writes a project and
// returns the bytes of the result. Most tests build their bytes with TProjectBytes, so the format
// is checked against a description that does not come from the project's own writer.
class ProjectFileTest : public ::testing::Test {
protected:
  // One level below the temporary folder, so that paths starting with ".." still end inside it.
  std::string Folder() const { return dir_.File("proj"); }
  std::string ProjectPath() const { return dir_.File("proj/app.nvx"); }
  void SetUp() override { ::mkdir(Folder().c_str(), 0755); }
  void Load(TLmxProject& Project, const std::string& Bytes) {
    nvxtest::WriteText(ProjectPath(), Bytes);
    Project.FileName = ProjectPath();
    Project.LoadFromFile();
  }
  // Reads ProjectPath() whatever the project's FileName is, so the two have to be the same when
  // this is called.
  std::string Saved(TLmxProject& Project) {
    Project.SaveToFile();
    return nvxtest::ReadText(ProjectPath());
  }
  nvxtest::TempDir dir_;
};

TEST_F(ProjectFileTest, EmptyProjectIsTheFixedHeaderThenTheDatabaseRecord) {
  TLmxProject project;
  project.FileName = ProjectPath();
  // A location inside the project folder is stored relative to it, which gives the "Daten\" at the
  // end of the expected bytes.
  project.SetDatabaseLocation(Folder() + "/Daten");
  TProjectBytes expected;
  expected.Raw("WNVXPJ").I16(20);
  for (int i = 0; i < 6; ++i) expected.Str("");
  expected.I16(1).I16(1).Str("").Str("").I16(0).I16(0).Fixed("", 80).I16(0).Str("").I16(0);
  // An empty string is just its 2-byte length and the fixed text takes 81 bytes: 8 for magic and
  // version, 12 for six strings, 12 up to the fixed text, 81, and 6 after it make 119.
  ASSERT_EQ(expected.Bytes().size(), 119u);
  expected.Str("").Str("Daten\\");
  EXPECT_EQ(Saved(project), expected.Bytes());
}

// Loading makes full paths with forward slashes from the stored ones, and saving has to turn them
// back into the same relative ones.
TEST_F(ProjectFileTest, Version20RoundTripsByteForByte) {
  const std::string fixture = Version20Fixture();
  TLmxProject project;
  Load(project, fixture);
  EXPECT_EQ(project.Database.Location, Folder() + "/Daten");
  EXPECT_EQ(project.Families(0).FileName, Folder() + "/Daten/Kunden.dat");
  // "..\Archiv" starts at the database folder proj/Daten and so stays inside the project folder,
  // while the same ".." of an element or module starts at proj and leaves it.
  EXPECT_EQ(project.Families(1).FileName, Folder() + "/Archiv/Rechnungen.dat");
  EXPECT_EQ(project.Families(1).Elements(0).FileName, dir_.File("Berichte/Monat.ber"));
  EXPECT_EQ(project.IconFile, Folder() + "/Bilder/app.ico");
  // A cast to a reference throws std::bad_cast if the element was read as another kind, so the
  // test cannot go on with a wrong one.
  auto& form = dynamic_cast<TLmxProjectForm&>(project.Families(0).Elements(0));
  EXPECT_EQ(form.Module().FileName, dir_.File("Gemeinsam/Modul_Adressen.mod"));
  EXPECT_EQ(Saved(project), fixture);
}

TEST_F(ProjectFileTest, OlderVersionsReadAsTheirRulesSay) {
  // Version 18: no module record, no database record, flags 0 kept.
  TProjectBytes v18;
  v18.Header(18, "Alt").I16(1).Str("Kunden").Str("Kunden.dat").I16(15).I16(1).I16(1);
  v18.I16(1).Str("Adressen").Str("Adressen.frm").I16(0);
  TLmxProject old;
  Load(old, v18.Bytes());
  EXPECT_EQ(old.FileVersion, 18);
  EXPECT_EQ(dynamic_cast<TLmxProjectForm&>(old.Families(0).Elements(0)).Flags, 0);
  // Without a database record the project's own folder takes its place.
  EXPECT_EQ(old.GetDatabasePath(), Folder());

  TProjectBytes upgraded;
  // Saving always writes version 20, so the form gains an empty module name and file, and the
  // database record follows as two empty strings.
  upgraded.Header(20, "Alt").I16(1).Str("Kunden").Str("Kunden.dat").I16(15).I16(1).I16(1);
  upgraded.I16(1).Str("Adressen").Str("Adressen.frm").I16(0).Str("").Str("");
  upgraded.Str("").Str("");
  EXPECT_EQ(Saved(old), upgraded.Bytes());

  // Version 19: a flags word 0 means every right and usage.
  TProjectBytes v19;
  // Laid out like version 20, with module and database records; only the version number changes
  // how the 0 is read.
  v19.Header(19, "Neu").I16(1).Str("Kunden").Str("Kunden.dat").I16(15).I16(1).I16(1);
  v19.I16(1).Str("Adressen").Str("Adressen.frm").I16(0).Str("M").Str("M.mod").Str("").Str("");
  TLmxProject newer;
  Load(newer, v19.Bytes());
  EXPECT_EQ(dynamic_cast<TLmxProjectForm&>(newer.Families(0).Elements(0)).Flags, 0xFFFF);
}

// The version-19 rule (flags 0 = every right and usage) is not one of
// version 20: there 0 means none.
TEST_F(ProjectFileTest, AVersion20FormFlagsWordOfZeroStaysZero) {
  TProjectBytes v20;
  v20.Header(20, "Neu").I16(1).Str("Kunden").Str("Kunden.dat").I16(15).I16(1).I16(1);
  v20.I16(1).Str("Adressen").Str("Adressen.frm").I16(0).Str("M").Str("M.mod").Str("").Str("");
  TLmxProject project;
  Load(project, v20.Bytes());
  EXPECT_EQ(dynamic_cast<TLmxProjectForm&>(project.Families(0).Elements(0)).Flags, 0);
}

// A fixed field of 81 bytes without a zero byte is all text.
TEST_F(ProjectFileTest, AnIconFieldWithoutAZeroByteReadsAll81Characters) {
  // Fills the field to its last byte, so the reader has to stop at the field's length and not look
  // for a zero byte beyond it.
  const std::string icon(81, 'i');
  TProjectBytes b;
  b.Header(20, "Bild", icon).I16(0).Str("").Str("Daten\\");
  TLmxProject project;
  Load(project, b.Bytes());
  EXPECT_EQ(project.IconFile, Folder() + "/" + icon);
}

// What a killed save left beside the project file goes when it is opened.
TEST_F(ProjectFileTest, WhatAKilledSaveLeftGoesAtTheNextOpen) {
  // The project file's name with ".~nvx" and six more characters, as a temporary file of a save is
  // called.
  const std::string killed = ProjectPath() + ".~nvxAb12Cd";
  nvxtest::WriteText(killed, "halb");
  TLmxProject project;
  Load(project, Version20Fixture());
  EXPECT_FALSE(std::filesystem::exists(killed));
}

// Keys set without a master password leave the saved file unchanged. Once there is one, passwords
// and keys are both stored, and a second project reads them back.
TEST_F(ProjectFileTest, TablePasswordsAndKeysAreWrittenOnlyWithAMasterPassword) {
  TLmxProject project;
  Load(project, Version20Fixture());
  project.Families(0).SetTableKey(project.MasterKey, 1234);
  project.Families(1).SetTableKey(project.MasterKey, -99);
  const std::string without = Saved(project);
  EXPECT_EQ(without, Version20Fixture());

  project.Families(0).SetTablePassword("kunden");
  project.Families(1).SetTablePassword("rechnung");
  // The table keys were set under the former MasterKey. The values read back below hold only if
  // the stored keys are combined anew with this one.
  project.SetMasterPassword("meister", 0x5A5A1234);
  // The master password adds only its 7 letters, as its length was already there for the empty
  // string. With 12 and 14 bytes for the families the file grows by 33.
  const std::string with = Saved(project);
  // Each family record grows by its password string and its 4-byte key.
  EXPECT_EQ(with.size(), without.size() + 7 /* master */ + (2 + 6 + 4) + (2 + 8 + 4));
  EXPECT_EQ(with.find("meister"), std::string::npos) << "passwords are stored scrambled";

  TLmxProject again;
  Load(again, with);
  again.MasterKey = 0x5A5A1234; // given by whoever opens with the master password
  EXPECT_EQ(again.GetMasterPassword(), "meister");
  EXPECT_EQ(again.Families(0).GetTablePassword(), "kunden");
  EXPECT_EQ(again.Families(0).GetTableKey(again.MasterKey), 1234);
  EXPECT_EQ(again.Families(1).GetTableKey(again.MasterKey), -99);
  // XOR undoes itself, so combining the stored value with the same key again gives -99. A wrong
  // MasterKey would give another number and no error.
  EXPECT_EQ(again.Families(1).StoredTableKey, -99 ^ 0x5A5A1234) << "the key is combined by XOR";
}

TEST_F(ProjectFileTest, RefusedFilesSayWhy) {
  const std::string fixture = Version20Fixture();
  std::string listKind = fixture;
  // The first element kind (the form) becomes 4, with elements after it.
  const size_t kindAt = fixture.find(std::string("\x08\x00" "Adressen", 10)) - 2;
  listKind[kindAt] = 4;
  std::string unknownKind = fixture;
  unknownKind[kindAt] = 9;
  std::string lowerMagic = fixture;
  lowerMagic.replace(0, 6, "wnvxpj");
  std::string v21 = fixture;
  // The version follows the six bytes of the magic, low byte first, so changing this one byte is
  // enough.
  v21[6] = 21;
  std::string v17 = fixture;
  v17[6] = 17;
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string MessageStart;
  };
  const TCase cases[] = {
      {"a list element", listKind, "Im Projekt ist eine Liste enthalten.\r\nListen werden nicht mehr unterstützt."},
      {"an unknown element", unknownKind, "Im Projekt ist ein unbekanntes Element enthalten."},
      {"a lower-case magic", lowerMagic, "Diese Datei ist keine gültige Norvex Studio Projektdatei"},
      {"version 21", v21, "Diese Projektdatei wurde mit einer neueren Version"},
      {"version 17", v17, "Diese Projektdatei hat ein altes Format."},
      {"too short for the magic", "WNV", "Diese Datei ist keine gültige Norvex Studio Projektdatei"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Only ELmxProject is caught: a refusal with another exception type fails the test as well.
    try {
      TLmxProject project;
      Load(project, c.Bytes);
      ADD_FAILURE() << "loaded";
    } catch (const ELmxProject& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.MessageStart, 0), 0u) << error.what();
    }
  }
}

// Inside the project folder only the part below it counts: 90 + 4 = 94 characters are over 80,
// while "app.ico" fits however long the temporary folder's path is. The second save shows that the
// report belongs to one save and is not kept.
TEST_F(ProjectFileTest, AnIconPathOverEightyCharactersIsCutAndReported) {
  TLmxProject project;
  project.FileName = ProjectPath();
  project.IconFile = Folder() + "/" + std::string(90, 'i') + ".ico";
  EXPECT_TRUE(project.SaveToFile().IconPathCut);
  project.IconFile = Folder() + "/app.ico";
  EXPECT_FALSE(project.SaveToFile().IconPathCut);
}

TEST_F(ProjectFileTest, CutAndFuzzedFilesGiveAnErrorNeverACrash) {
  const std::string fixture = Version20Fixture();
  // Tries every shorter length, from no bytes at all to one byte missing. The database record ends
  // the file, so even the last cut has to be noticed.
  for (size_t length = 0; length < fixture.size(); ++length) {
    TLmxProject project;
    project.FileName = ProjectPath();
    EXPECT_THROW(project.LoadFromBytes(std::string_view(fixture).substr(0, length)), platform::Exception)
        << "cut at " << length;
  }
  // A fixed seed gives the same 2000 damaged files in each run, so a failure can be repeated.
  std::mt19937 random(68);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = fixture;
    // Overwrites one to four bytes at random places.
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    TLmxProject project;
    project.FileName = ProjectPath();
    try {
      // Damage may leave a readable file, as in the letters of a name, so loading and a
      // platform::Exception are both accepted. Any other exception leaves the loop and fails the
      // test.
      project.LoadFromBytes(bytes);
    } catch (const platform::Exception&) {
    }
  }
}

TEST_F(ProjectFileTest, AWriteThatCannotStartLeavesTheOldFile) {
  const std::string fixture = Version20Fixture();
  TLmxProject project;
  Load(project, fixture);
  // Makes the project differ from the file, so that a save that did get through would show in the
  // comparison.
  project.Name = "Neu";
  // A name so long that no temporary file beside it can be made.
  const std::string longName = Folder() + "/" + std::string(250, 'p') + ".nvx";
  nvxtest::WriteText(longName, fixture);
  project.FileName = longName;
  // The name has 254 characters and just fits the usual limit of 255; a temporary name with 11
  // more does not.
  EXPECT_THROW(project.SaveToFile(), platform::EInOutError);
  EXPECT_EQ(nvxtest::ReadText(longName), fixture);
}

TEST_F(ProjectFileTest, AWriteIntoAReadOnlyFolderFailsAndLeavesTheOldFile) {
  const std::string fixture = Version20Fixture();
  TLmxProject project;
  Load(project, fixture);
  project.Name = "Neu";
  project.FileName = ProjectPath();
  // Without write permission on the folder no new file can be made in it, even though the project
  // file itself stays writable.
  ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
  // Run without privileges because root may write whatever the permission bits say. The result is
  // 0 for an error that names the file and the reason, 2 for an error with another text and 1 for
  // a save that went through.
  const int saved = nvxtest::RunUnprivileged([&] {
    try {
      project.SaveToFile();
    } catch (const platform::EInOutError& error) {
      // Which file and why, in the user's words.
      const std::string text = error.what();
      return text.find(ProjectPath()) != std::string::npos && text.find("Zugriff verweigert") != std::string::npos ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(saved, 0) << "the save into a read-only folder must fail naming the file and the reason";
  ::chmod(Folder().c_str(), 0755);
  EXPECT_EQ(nvxtest::ReadText(ProjectPath()), fixture);
}

} // namespace projectfiletest
