// The project's object model over a copy of the sample project, seen through
// the language: the classes and their members as the registry holds them,
// and Norscript programs that walk Project.<family>.<element>.
#include "shell/frame/LmxObjectModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/project/LmxProject.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

// A stand-in for the frame's global class: "Projekt" gives the project's
// object, "Merke" keeps a text.
constexpr uint16_t kStandInProject = 1;
// Both numbers are written into the member records and come back as CommandId in GlobalCall, so
// the two places have to agree.
constexpr uint16_t kStandInKeep = 2;

// Packs the two members into one block of fixed-size records, record i starting at i times the
// record size, which is the form the registration takes for the global class.
std::vector<uint8_t> StandInGlobalRecords() {
  std::vector<THostMemberRecord> members(2);
  members[0].Number = kStandInProject;
  members[0].Name = "Projekt";
  members[0].GermanName = "Project";
  // The result type names the class that the model registers, which lets a program go on from here
  // to a family and its elements.
  members[0].ResultType = "Project";
  members[1].Number = kStandInKeep;
  members[1].Name = "Merke";
  members[1].Parameters = "S: String";
  members[1].RequiredArgCount = 1;
  std::vector<uint8_t> bytes(members.size() * kHostMemberRecordSize);
  for (size_t i = 0; i < members.size(); ++i)
    WriteHostMemberRecord(members[i], std::span<uint8_t, kHostMemberRecordSize>(
                                          bytes.data() + i * kHostMemberRecordSize, kHostMemberRecordSize));
  return bytes;
}

struct TShownMessage {
  platform::ui::TMessageKind Kind;
  std::string Text;
};

// Each test gets its own copy of the sample project, an open database with two tables and a script
// session. Tests change the project first and then call Register themselves, because the classes
// are built from the project as it stands at that moment.
class ObjectModelTest : public ::testing::Test {
protected:
  ObjectModelTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  // Runs after TearDown, which has already released the session, the tables and the database. The
  // engine stops before the former page manager comes back.
  ~ObjectModelTest() override {
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    project.FileName = NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName);
    project.LoadFromFile();
    database = std::make_unique<nvx::dataset::TNvxDatabase>();
    database->SetDatabaseName("Beispiel");
    database->SetLocation(Folder() + "/Daten");
    database->SetPrivateDir(dir.File("private"));
    database->SetConnected(true);
    // The order is used later: tables[0] is "Kunden" and tables[1] is "Rechnungen".
    for (const char* name : {"Kunden", "Rechnungen"}) {
      auto& table = *tables.emplace_back(std::make_unique<nvx::dataset::TNvxTable>());
      table.SetDatabaseName("Beispiel");
      table.SetTableName(name);
      table.Open();
    }
    host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = "Beispiel";
    host->SearchPaths = Folder();
    host->Open();
    module.Scripting = host.get();
    module.PrimaryTable = tables[0].get();
    module.TableHandles = {tables[0]->CursorHandle()};
    // Collects what the model reports instead of showing it. TearDown checks that no message box
    // was opened past this callback.
    model.OnMessage = [this](platform::ui::TMessageKind Kind, const QString& Text) {
      messages.push_back({Kind, Text.toStdString()});
    };
  }

  // The order follows the dependencies: the model takes its classes out while the session still
  // exists, the session goes before the compilers and system classes, and the tables close before
  // their database.
  void TearDown() override {
    EXPECT_EQ(driver.Unanswered(), 0) << "a message box of its own";
    model.Unregister();
    host.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    hvResetPictureDecoder();
    tables.clear();
    database.reset();
  }

  std::string Folder() const { return dir.File("Beispiel"); }
  // Dereferences the search result unchecked, so the name must be a family of the project.
  TLmxProjectFamily& Family(const char* Name) const { return *project.FindFamily(Name); }

  // The sources of a registration: the stand-in global class, the tables
  // opened above (or Probe), the forms through hidden data windows.
  TLmxObjectModelSources Sources(TLmxFamilyTableProbe Probe = {}) {
    TLmxObjectModelSources sources;
    sources.GlobalRecords = StandInGlobalRecords();
    // Position 0 of the stack takes the result and position 2 holds the argument of "Merke". Calls
    // without ExtMode are ignored.
    sources.GlobalCall = [this](int16_t, int16_t CommandId, int16_t&, TUserStack& Stack, bool ExtMode) {
      if (!ExtMode) return;
      if (CommandId == kStandInProject) Stack[0].SetInt64(model.ProjectObject());
      if (CommandId == kStandInKeep) kept.push_back(NvxUtf16ToUtf8(Stack.Text(2)));
    };
    // An empty Probe means the real tables count: a family is then open only if its table in this
    // fixture is.
    sources.FamilyTable = Probe ? std::move(Probe) : LmxOpenTableProbe(tables);
    // Hands out a new table that is named but not opened, and gives up its ownership to the
    // caller.
    sources.FormClass = LmxWindowFormClassDeclarer(*host, [](const TLmxProjectFamily& Family) {
      auto table = std::make_unique<nvx::dataset::TNvxTable>();
      table->SetDatabaseName("Beispiel");
      table->SetTableName(Family.Name);
      return table;
    });
    return sources;
  }

  // A probe that calls every family open, with the index files given per family name.
  static TLmxFamilyTableProbe IndexProbe(std::map<std::string, std::vector<std::string>> Files) {
    // The map is captured by value, since the probe lives on after this function returns. A family
    // missing from the map gets an empty list, meaning open without indexes; an empty optional
    // would mean that its table is not open.
    return [Files](const TLmxProjectFamily& Family) -> std::optional<std::vector<std::string>> {
      const auto found = Files.find(Family.Name);
      return found != Files.end() ? found->second : std::vector<std::string>();
    };
  }

  // Runs module text as the program "m.mod"; the texts it kept.
  std::vector<std::string> Run(const std::string& Text) {
    // Starts empty, so the result holds only the texts of this run.
    kept.clear();
    const std::string file = dir.File("m.mod");
    nvxtest::WriteText(file, Text);
    // A test may call Run several times; without this the earlier module would still be in the
    // list when the new one is added.
    host->ClearModules();
    host->AddModule("Kunden", "", file);
    host->CompileProgram(dir.File("app.prg"));
    host->LoadProgram(dir.File("app.prg"));
    // Names the same file that was added to the program, so that the module finds its compiled
    // procedure.
    module.FileName = file;
    // A runtime error leaves here as an exception, and the texts kept up to then are not returned.
    module.RunProcedure(1, dir.File("out.txt"), false);
    return kept;
  }

  // The record id of a class's member, 0 when the class has no such member.
  static int32_t MemberId(const std::string& ClassName, const std::string& Member) {
    // Goes from class name to class id, then to the member's place in the class, then to its
    // record id. Place and record id differ once there are gaps: with the ids 1, 2, 4, 50 the
    // member "Index_RecordId" has place 4 and record id 50.
    const uint16_t classId = ClassIdOfName(ClassName);
    const int32_t number = classId != 0 ? FindMemberNumber(classId, Member) : 0;
    const TMemberAttributes* attributes = number > 0 ? GetMemberAttributes(classId, number) : nullptr;
    return attributes != nullptr ? attributes->MemberNumber : 0;
  }

  // The record ids of a class's own members, in order.
  static std::vector<int32_t> MemberIds(const std::string& ClassName) {
    std::vector<int32_t> ids;
    // An unknown class gives an empty list. Members count from 1, up to and including MemberCount.
    if (const TEasyObjectClass* found = EasyObjectClasses().GetClass(ClassIdOfName(ClassName)))
      for (int32_t m = 1; m <= found->MemberCount(); ++m) ids.push_back(found->GetMember(m).MemberNumber);
    return ids;
  }

  // Declared first and so destroyed last: the folder outlasts the objects that have files in it.
  nvxtest::TempDir dir;
  std::unique_ptr<TNvxPageManager> savedManager_;
  TLmxProject project;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database;
  std::vector<std::unique_ptr<nvx::dataset::TNvxTable>> tables;
  std::unique_ptr<TNvxEasyScripting> host;
  TNvxEasyModule module;
  platform::ui::ModalDriver driver;
  TLmxObjectModel model;
  std::vector<TShownMessage> messages;
  std::vector<std::string> kept;
};

TEST_F(ObjectModelTest, ClassesAreRegisteredInTheirOrderAndRemovedAgain) {
  model.Register(project, *host, Sources());
  // The registry numbers classes in the order they come.
  const std::vector<std::string> order = {"ProjectElement",
                                          "Control",
                                          "DataWnd",
                                          "Report",
                                          "FormClass_Kunden_Kundenformular",
                                          "FamilyClass_Kunden",
                                          "FormClass_Rechnungen_Rechnungsformular",
                                          "FamilyClass_Rechnungen",
                                          "Project",
                                          ":LmxGlobal"};
  // Starting at 0 also catches a missing class, because an unknown name has the id 0 and fails the
  // comparison.
  uint16_t previous = 0;
  for (const std::string& name : order) {
    const uint16_t id = ClassIdOfName(name);
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
  EXPECT_EQ(ParentClassId(ClassIdOfName("FormClass_Kunden_Kundenformular")), ClassIdOfName("DataWnd"));
  EXPECT_EQ(MemberId("ProjectElement", "FileName"), 1);
  EXPECT_EQ(MemberId("ProjectElement", "CompleteName"), 2);
  EXPECT_EQ(MemberId("Project", "Kunden"), 1);
  EXPECT_EQ(MemberId("Project", "Rechnungen"), 2);
  EXPECT_EQ(Family("Kunden").ClassId, ClassIdOfName("FamilyClass_Kunden"));
  EXPECT_GT(Family("Kunden").ObjectId, 0);
  EXPECT_GT(model.ProjectObject(), 0);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : messages[0].Text);

  // Unregistering has to clear both sides, the registry's classes and the ids the model wrote into
  // the project's families and elements.
  model.Unregister();
  for (const std::string& name : order) EXPECT_EQ(ClassIdOfName(name), 0) << name;
  EXPECT_EQ(Family("Kunden").ClassId, 0);
  EXPECT_EQ(Family("Kunden").Elements(0).ObjectId, 0);
  EXPECT_EQ(model.ProjectObject(), 0);
}

TEST_F(ObjectModelTest, ElementsAndIndexesBecomeFamilyMembersByPosition) {
  TLmxProjectFamily& kunden = Family("Kunden");
  // The outer blanks are dropped and the inner one becomes an underscore in the member name,
  // giving "Kunden_Liste". The element itself keeps its name, as the CompleteName below shows with
  // all its blanks.
  kunden.Elements(1).Name = " Kunden Liste ";
  // Begins with a digit and so is no identifier. The element gets no member, but its position
  // stays used up.
  kunden.Elements(2).Name = "1x";
  model.Register(project, *host,
                 Sources(IndexProbe({{"Kunden", {"Kunden.inr", "Kunden.ID", "kund2.in1"}},
                                     {"Rechnungen", {"Name", "SYS_INR", "sys_Id", "Rechnungen!sys_In1.ind"}}})));

  struct TMemberCase {
    std::string Member;
    int32_t Id; // 0: not a member
  };
  // An element's id is its position counted from 1, and an index's id is 50 plus its position
  // counted from 0. "1x" at position 3 is left out without moving the others, so "Kundenbericht"
  // keeps 4.
  const std::vector<TMemberCase> cases = {
      {"Kundenformular", 1}, {"Kunden_Liste", 2},   {"1x", 0},          {"Kundenbericht", 4},
      {"Index_RecordId", 50}, {"Index_Standard", 51}, {"Index_kund2", 52},
  };
  for (const TMemberCase& c : cases) EXPECT_EQ(MemberId("FamilyClass_Kunden", c.Member), c.Id) << c.Member;
  // The names a table of level 4 or 5 gives its indexes.
  const std::vector<TMemberCase> levelFiveCases = {
      {"Index_Name", 50}, {"Index_RecordId", 51}, {"Index_Standard", 52}};
  // Four index files went in and three members come out: "Name" is 50, "SYS_INR" is 51 and
  // "sys_Id" is 52. The fourth, "Rechnungen!sys_In1.ind", gets none, which the complete id list
  // below confirms.
  for (const TMemberCase& c : levelFiveCases)
    EXPECT_EQ(MemberId("FamilyClass_Rechnungen", c.Member), c.Id) << c.Member;
  // Nothing else: a name that is no identifier gives no member.
  EXPECT_EQ(MemberIds("FamilyClass_Kunden"), (std::vector<int32_t>{1, 2, 4, 50, 51, 52}));
  EXPECT_EQ(MemberIds("FamilyClass_Rechnungen"), (std::vector<int32_t>{1, 50, 51, 52}));
  EXPECT_EQ(kunden.Elements(2).ObjectId, 0) << "no object for a name that is no identifier";

  // The report after the skipped element is reached as element 4.
  const std::vector<std::string> texts =
      Run("Merke(Project.Kunden.Kunden_Liste.CompleteName)\n"
          "Merke(Project.Kunden.Kundenbericht.CompleteName)\n"
          "Merke(Project.Kunden.Index_kund2.FileName)\n");
  const std::vector<std::string> expected = {"Kunden. Kunden Liste ", "Kunden.Kundenbericht", "kund2.in1"};
  EXPECT_EQ(texts, expected);
  // The same answers for the global calls that name an object.
  const auto index = model.DescribeObject(kunden.IndexObjects(2));
  ASSERT_TRUE(index.has_value());
  EXPECT_FALSE(index->IsElement);
  EXPECT_EQ(index->CompleteName, "Kunden.Index_kund2");
  // Elements counts from 0, so this is the fourth element, "Kundenbericht". The call to value
  // throws if the object is not known.
  EXPECT_TRUE(model.DescribeObject(kunden.Elements(3).ObjectId).value().IsElement);
  EXPECT_FALSE(model.DescribeObject(kunden.ObjectId).has_value()) << "a family is no element";
}

TEST_F(ObjectModelTest, AProgramReadsAnElementsPathAndNamesThroughTheProject) {
  // Added before Register, since only elements present at that moment become members. The family
  // takes over the ownership.
  auto job = std::make_unique<TLmxProjectJob>(&Family("Kunden"));
  job->Name = "Liste";
  job->FileName = NvxUtf8ToAnsi(Folder() + "/Kunden-Datenbankjob.job");
  Family("Kunden").AddElement(std::move(job));
  model.Register(project, *host, Sources());
  const std::vector<std::string> texts = Run("Merke(Project.Kunden.Liste.FileName)\n"
                                             "Merke(Project.Rechnungen.Rechnungsformular.CompleteName)\n");
  const std::vector<std::string> expected = {Folder() + "/Kunden-Datenbankjob.job", "Rechnungen.Rechnungsformular"};
  EXPECT_EQ(texts, expected);
}

TEST_F(ObjectModelTest, AnElementRemovedWhileRegisteredFailsWithTheHostsErrorText) {
  // Supplies the text that a failing member call reports in place of a result.
  model.HostErrorText = [] { return std::u16string(u"Kein Projektelement"); };
  model.Register(project, *host, Sources());
  TLmxProjectFamily& kunden = Family("Kunden");
  // Removed from the project but not from the registered class: the program still compiles, and
  // the missing element is noticed only when it runs.
  kunden.RemoveElement(*kunden.FindElementByName("Kundenliste"));
  try {
    Run("Merke(Project.Kunden.Kundenliste.FileName)\n");
    FAIL() << "the element that is gone answered";
  } catch (const EEasyRuntime& Error) {
    // Error 1 with the host's text as its argument.
    EXPECT_EQ(Error.ErrorCode, -1);
    EXPECT_NE(Error.Reason.find("Kein Projektelement"), std::string::npos) << Error.Reason;
  }
  // The element after it keeps its member and answers as itself.
  EXPECT_EQ(Run("Merke(Project.Kunden.Kundenmodul.CompleteName)\n"), std::vector<std::string>{"Kunden.Kundenmodul"});
}

TEST_F(ObjectModelTest, AFamilyWithoutAnOpenTableGetsNoClassAndTheOthersKeepTheirMembers) {
  // The module moves to the second table before the first is closed, so the program below runs
  // with a table that is open.
  module.PrimaryTable = tables[1].get();
  module.TableHandles = {tables[1]->CursorHandle()};
  tables[0]->Close();
  model.Register(project, *host, Sources());
  EXPECT_EQ(ClassIdOfName("FamilyClass_Kunden"), 0);
  EXPECT_EQ(Family("Kunden").ObjectId, 0);
  EXPECT_EQ(MemberId("Project", "Kunden"), 0);
  // The numbers follow the registered families without gaps: "Rechnungen" is second in the project
  // but gets 1 here, unlike the elements of a family, which keep their positions.
  EXPECT_EQ(MemberId("Project", "Rechnungen"), 1);
  // Member 1 of "Project" is the family registered first, not the project's first family.
  EXPECT_EQ(Run("Merke(Project.Rechnungen.Rechnungsformular.CompleteName)\n"),
            std::vector<std::string>{"Rechnungen.Rechnungsformular"});
}

TEST_F(ObjectModelTest, AFamilyNameWithABlankIsReachedWithAnUnderscore) {
  // The family takes its name from the table's file name without the ending, here "Alte Kunden".
  // It comes third, after the two of the sample project.
  TLmxProjectFamily& family = project.AddTable(Folder() + "/Daten/Alte Kunden.dat");
  auto job = std::make_unique<TLmxProjectJob>(&family);
  job->Name = "Liste";
  job->FileName = Folder() + "/Alt.job";
  family.AddElement(std::move(job));
  // No table was opened for the new family, so the probe has to call it open; otherwise it would
  // get no class.
  model.Register(project, *host, Sources(IndexProbe({})));
  // The class name keeps the blank; only the member name of "Project" gets the underscore.
  EXPECT_GT(ClassIdOfName("FamilyClass_Alte Kunden"), 0);
  EXPECT_EQ(MemberId("Project", "Alte_Kunden"), 3);
  EXPECT_EQ(Run("Merke(Project.Alte_Kunden.Liste.CompleteName)\n"), std::vector<std::string>{"Alte Kunden.Liste"});
}

TEST_F(ObjectModelTest, ALongFamilyNameIsCutInItsClassNameAndExactlyThatClassGoes) {
  TLmxProjectFamily& family = project.AddTable(Folder() + "/Daten/Kundenstammdaten_der_Filiale12.dat");
  ASSERT_EQ(family.Name.size(), 30u);
  // "FamilyClass_" has 12 characters, so 28 of the 30 in the family's name fit into the 40 that a
  // class name keeps. The final "12" is lost.
  const std::string cut = "FamilyClass_" + family.Name.substr(0, 28);
  const std::string uncut = "FamilyClass_" + family.Name;
  // A class of the uncut name that is not the model's.
  ASSERT_GT(host->RegisterEasyClass(uncut, "", {}), 0);

  model.Register(project, *host, Sources(IndexProbe({})));
  EXPECT_GT(ClassIdOfName(cut), 0);
  EXPECT_EQ(ClassIdOfName(cut), family.ClassId);
  // The member name is not cut: the family is still reached under all its 30 characters.
  EXPECT_EQ(MemberId("Project", family.Name), 3);
  model.Unregister();
  EXPECT_EQ(ClassIdOfName(cut), 0);
  EXPECT_GT(ClassIdOfName(uncut), 0) << "the class of the uncut name stays";
  (void)host->UnregisterEasyClass(uncut);
}

TEST_F(ObjectModelTest, KnownLimitsAreReportedAndRegistrationGoesOn) {
  // Two families whose class names agree in their first 40 characters.
  const std::string stem = "Kundenstammdaten_der_Filiale";
  // The stem has 28 characters and fills the class name up to 40 together with "FamilyClass_".
  // "Nord" and "Sued" both fall away, so the two families ask for the same class; the first gets
  // it and the second is left out with a message.
  TLmxProjectFamily& first = project.AddTable(Folder() + "/Daten/" + stem + "Nord.dat");
  TLmxProjectFamily& second = project.AddTable(Folder() + "/Daten/" + stem + "Sued.dat");
  // A family with more elements than its class can number.
  TLmxProjectFamily& large = project.AddTable(Folder() + "/Daten/Gross.dat");
  // Index members start at 50, which leaves 1 to 49 for elements. Of the 52 jobs the last three
  // therefore get no member.
  for (int i = 1; i <= 52; ++i) {
    auto job = std::make_unique<TLmxProjectJob>(&large);
    job->Name = "Job" + std::to_string(i);
    job->FileName = Folder() + "/Job" + std::to_string(i) + ".job";
    large.AddElement(std::move(job));
  }
  model.Register(project, *host, Sources(IndexProbe({{"Gross", {"Gross.inr"}}})));

  // Two limits, two messages: one names the second family with the clashing class name, the other
  // the family with too many elements. An ASSERT, because both entries are read next.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].Text.find(second.Name), std::string::npos) << messages[0].Text;
  EXPECT_NE(messages[1].Text.find("Gross"), std::string::npos) << messages[1].Text;
  EXPECT_GT(first.ClassId, 0);
  EXPECT_EQ(second.ClassId, 0);
  EXPECT_EQ(second.ObjectId, 0);
  EXPECT_EQ(MemberId("Project", second.Name), 0);

  EXPECT_EQ(MemberId("FamilyClass_Gross", "Job49"), 49);
  EXPECT_EQ(MemberId("FamilyClass_Gross", "Job50"), 0);
  EXPECT_EQ(MemberId("FamilyClass_Gross", "Index_RecordId"), 50);
  // Counted from 0 this is "Job50", the first one past the limit; it gets no object either.
  EXPECT_EQ(large.Elements(49).ObjectId, 0);
  EXPECT_GT(ClassIdOfName(":LmxGlobal"), 0) << "the registration went on to its end";
}

TEST_F(ObjectModelTest, ReRegistrationFreesTheOldObjectsFirst) {
  model.Register(project, *host, Sources());
  // The handles are saved here because Unregister sets them to 0 in the project.
  const int32_t oldElement = Family("Kunden").Elements(0).ObjectId;
  const int32_t oldFamily = Family("Kunden").ObjectId;
  const int32_t oldProject = model.ProjectObject();
  ASSERT_GT(oldElement, 0);

  model.Unregister();
  // Calls a member through each old handle. A negative result means the session no longer knows
  // the object, so a handle kept by a program cannot reach a freed one.
  for (int32_t handle : {oldElement, oldFamily, oldProject}) {
    TUserStackBuilder builder;
    builder.Begin();
    // The stack is built as for a member call: first the place for the result, then the object's
    // handle.
    ASSERT_EQ(builder.PushInt64(0), 0);
    ASSERT_EQ(builder.PushInt64(handle), 0);
    TUserStack stack = builder.Stack();
    EXPECT_LT(host->DispatchMemberCall(handle, kHostGroupRead, 1, true, stack), 0) << handle;
  }
  auto renamed = std::make_unique<TLmxProjectJob>(&Family("Kunden"));
  renamed->Name = "Neu";
  renamed->FileName = Folder() + "/Neu.job";
  // Inserted in front, so the positions move: after the new registration "Neu" has the id 1 and
  // "Kundenformular" goes from 1 to 2.
  Family("Kunden").InsertElement(0, std::move(renamed));
  model.Register(project, *host, Sources());
  // Registering again takes the former registration away first.
  model.Register(project, *host, Sources());
  EXPECT_GT(Family("Kunden").Elements(0).ObjectId, 0);
  EXPECT_EQ(MemberId("FamilyClass_Kunden", "Neu"), 1);
  EXPECT_EQ(MemberId("FamilyClass_Kunden", "Kundenformular"), 2);
  EXPECT_EQ(Run("Merke(Project.Kunden.Neu.FileName)\nMerke(Project.Kunden.Kundenformular.CompleteName)\n"),
            (std::vector<std::string>{Folder() + "/Neu.job", "Kunden.Kundenformular"}));
}

TEST_F(ObjectModelTest, ADamagedFormIsReportedByNameAndEverythingElseIsRegistered) {
  // Written before Register, because registering the form's class reads this file.
  nvxtest::WriteText(Folder() + "/Kunden-Formular.frm", "kein Formular");
  model.Register(project, *host, Sources());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Kind, platform::ui::TMessageKind::Error);
  // Searching backwards from 0 checks the beginning only; what follows the line break is the cause
  // and is not compared.
  EXPECT_EQ(messages[0].Text.rfind("Fehler beim Registrieren der Formularklasse FormClass_Kunden_Kundenformular\r\n", 0),
            0u)
      << messages[0].Text;
  EXPECT_EQ(Family("Kunden").Elements(0).ObjectId > 0, true) << "the form is still an element";
  // The form loses only its own class. It stays an element with an object, so its CompleteName can
  // still be read below.
  EXPECT_EQ(static_cast<TLmxProjectForm&>(Family("Kunden").Elements(0)).FormClassId, 0);
  EXPECT_EQ(ClassIdOfName("FormClass_Kunden_Kundenformular"), 0);
  for (const char* name : {"ProjectElement", "Control", "DataWnd", "Report", "FamilyClass_Kunden",
                           "FormClass_Rechnungen_Rechnungsformular", "FamilyClass_Rechnungen", "Project",
                           ":LmxGlobal"})
    EXPECT_GT(ClassIdOfName(name), 0) << name;
  EXPECT_EQ(Run("Merke(Project.Kunden.Kundenformular.CompleteName)\n"),
            std::vector<std::string>{"Kunden.Kundenformular"});
}

TEST_F(ObjectModelTest, AFailingClassRegistrationRaisesAndLeavesNothingBehind) {
  // The model registers "ProjectElement", "Control" and "DataWnd" before it comes to "Report", so
  // the failure hits halfway and those three have to be taken back again.
  ASSERT_GT(host->RegisterEasyClass("Report", "", {}), 0); // taken by someone else
  EXPECT_THROW(model.Register(project, *host, Sources()), std::exception);
  // After the exception the model counts as not registered, and the project holds no object ids
  // from the attempt.
  EXPECT_FALSE(model.Registered());
  for (const char* name : {"ProjectElement", "Control", "DataWnd", "FamilyClass_Kunden"})
    EXPECT_EQ(ClassIdOfName(name), 0) << name;
  EXPECT_GT(ClassIdOfName("Report"), 0) << "the class the model did not make stays";
  EXPECT_EQ(Family("Kunden").Elements(0).ObjectId, 0);
  (void)host->UnregisterEasyClass("Report");
}

// A folder database with the table "Offen" and the table "Kasse", whose key
// is the text a family with password "geheim" and key 1234 gives.
class FamilyTableOpenTest : public ::testing::Test {
protected:
  // The tables are created first and the database is connected afterwards. The password handler is
  // set last, so it counts only what happens once a test runs.
  FamilyTableOpenTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
    database.SetDatabaseName("Tresor");
    database.SetLocation(dir.File("db"));
    database.SetPrivateDir(dir.File("private"));
    database.CatalogueFlag = 1;
    database.CatalogueKind = 1;
    database.CreateDatabase();
    // The key text is the password, a semicolon and the key number. The same text has to result
    // from the family's settings in the test, or "Kasse" does not open.
    for (const auto& [name, key] : {std::pair{"Offen", u""}, std::pair{"Kasse", u"geheim;1234"}}) {
      nvx::dataset::TNvxTable table;
      table.SetDatabaseName("Tresor");
      table.SetTableName(name);
      table.SetTableLevel(5);
      table.TableKey = key;
      table.EncryptionByte = table.TableKey.empty() ? 0 : 5;
      table.FieldDefsNvx().Add("Betrag", nvx::dataset::TNvxDataType::dtString, false, 20);
      table.CreateTable();
    }
    database.SetConnected(true);
    // The frame's own handler, which the open must neither ask nor lose.
    database.OnPassword = [this](platform::Component*, const std::string&, std::u16string&, bool& Retry) {
      ++usualAsks;
      // Declines without giving a key, so a table can never open through this handler.
      Retry = false;
    };
  }
  ~FamilyTableOpenTest() override {
    // The database is a member and is destroyed only after this body, so it has to be closed here
    // while the engine still runs.
    database.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  nvxtest::TempDir dir;
  std::unique_ptr<TNvxPageManager> savedManager_;
  nvx::dataset::TNvxDatabase database;
  int usualAsks = 0;
};

TEST_F(FamilyTableOpenTest, AProtectedTableOpensWithTheFamilysKeyTextAndNeverPrompts) {
  // The same value goes into SetTableKey and into the open call, so the family's key number is
  // stored and read back under one master key.
  constexpr int32_t kMasterKey = 77;
  struct TOpenCase {
    const char* Table;
    const char* Password;
    uint16_t Rights;
    bool ReadOnly;
    bool Opens;
    bool ExpectReadOnly;
    bool ExpectExclusive;
  };
  // The four rights to change a table. The exclusive flag is left out, because rows add it on
  // their own.
  const uint16_t all = trAppend | trEdit | trDelete | trIndex;
  // Read-only comes from either side: the fourth row asks for it despite full rights, and the last
  // gets it without asking, because its rights word holds only the exclusive flag. The third row
  // differs from the second in the password and must fail without a prompt.
  const std::vector<TOpenCase> cases = {
      {"Offen", "", all, false, true, false, false},
      {"Kasse", "geheim", all | kFamilyExclusive, false, true, false, true},
      {"Kasse", "falsch", all, false, false, false, false},
      {"Offen", "", all, true, true, true, false},
      {"Offen", "", kFamilyExclusive, false, true, true, true},
  };
  for (const TOpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Password);
    TLmxProjectFamily family(nullptr);
    family.SetTablePassword(c.Password);
    family.SetTableKey(kMasterKey, 1234);
    family.RightsWord = c.Rights;
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName("Tresor");
    table.SetTableName(c.Table);
    if (c.Opens) {
      ASSERT_NO_THROW(LmxOpenFamilyTable(database, table, family, kMasterKey, c.ReadOnly));
      EXPECT_TRUE(table.Active());
      EXPECT_EQ(table.ReadOnly(), c.ExpectReadOnly);
      EXPECT_EQ(table.Exclusive(), c.ExpectExclusive);
      EXPECT_TRUE(table.TableKey.empty()) << "the key text is kept nowhere";
      table.Close();
    } else {
      EXPECT_THROW(LmxOpenFamilyTable(database, table, family, kMasterKey, c.ReadOnly), std::exception);
    }
    // Makes the engine let go of the closed table. "Kasse" is opened with the right password just
    // before the wrong one, and a table still held open could hide that the second key does not
    // fit.
    ASSERT_EQ(NvxCloseUnusedTables(database.SessionHandle()), 0);
    EXPECT_EQ(usualAsks, 0) << "the user was asked";
    ASSERT_TRUE(database.OnPassword);
    std::u16string key;
    bool retry = true;
    // Called by hand to prove that the handler in place is the one set in the constructor: only
    // that one raises the counter.
    database.OnPassword(&database, c.Table, key, retry);
    EXPECT_EQ(usualAsks, 1) << "the database's own handler is back";
    // The call by hand has raised the counter to 1, and the next row expects to start from 0.
    usualAsks = 0;
  }
}

} // namespace
