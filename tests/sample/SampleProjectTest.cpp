// The sample project: its project file loads into the model, its forms load,
// its job and module compile with the runtime's compiler and its tables open
// through the engine with their records, whose memos and pictures the data
// set reads; a second run refuses unless asked to replace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "examples/sample/SampleProject.h"
#include "examples/sample/SampleReport.h"
#include "examples/sample/SampleTables.h"
#include "foundation/NvxCodePage.h"
#include "forms/model/LmxMask.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DataSource.h"
#include "runtime/host/NvxEasyApi.h"
#include "shell/project/LmxProject.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace sampletest {

// Gives each test its own freshly generated project in a temporary directory, already loaded into
// project_. A session of the engine exists only in tests that call OpenSession, and session_ tells
// TearDown whether there is one to close. Tests that go through the data set components build
// their own database object with DescribeDatabase and leave session_ at 0.
class SampleProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string message;
    // A failed assertion here returns from SetUp and gtest then skips the test body, so no test
    // runs on a half-made project. TearDown still runs, which is why session_ must be valid from
    // construction on.
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    // The model holds its paths in the ANSI code page while the temporary directory gives UTF-8,
    // hence the conversion here and the reverse one wherever a path of the model goes to a
    // function that takes UTF-8.
    project_.FileName = NvxUtf8ToAnsi(dir_.File("Beispiel/Beispiel.nvx"));
    project_.LoadFromFile();
  }
  void TearDown() override {
    // Releases in the reverse order of use: compilers first, then the database, then the session
    // that both belong to. A session_ of 0 means that OpenSession was not called or got no
    // session.
    if (session_ > 0) {
      NvxEasyFreeAllCompilers();
      NvxCloseDatabase(session_);
      NvxDeleteSession(session_);
    }
  }
  std::string Folder() const { return dir_.File("Beispiel"); }
  // The data-set components over the sample's database, as the forms use them.
  void DescribeDatabase(nvx::dataset::TNvxDatabase& Database) const {
    Database.SetDatabaseName("Beispiel");
    Database.SetLocation(Folder() + "/Daten");
    // The private directory stands beside the project folder, not inside it, so it adds nothing to
    // the generated project.
    Database.SetPrivateDir(dir_.File("privat"));
  }
  static void DescribeTable(nvx::dataset::TNvxTable& Table, const char* Name) {
    Table.SetDatabaseName("Beispiel");
    Table.SetTableName(Name);
  }
  // The table finds its database through the name "Beispiel" that both were given, and its Open is
  // enough without a call of Database.Open. Callers declare the database before the table, so the
  // table is destroyed first.
  void OpenCustomers(nvx::dataset::TNvxDatabase& Database, nvx::dataset::TNvxTable& Customers) const {
    DescribeDatabase(Database);
    DescribeTable(Customers, "Kunden");
    Customers.Open();
  }
  int16_t OpenSession() {
    // These checks are EXPECT and not ASSERT because gtest's fatal assertions work only in
    // functions that return void. A failure is recorded and the function goes on, so callers may
    // still get a handle that is not positive.
    EXPECT_GE(NvxEngStart(), 0);
    // Stored in the member before the database is opened, so TearDown deletes the session even
    // when the opening fails.
    session_ = NvxCreateSession("");
    EXPECT_GT(session_, 0);
    EXPECT_EQ(NvxOpenDatabase(session_, NvxAnsiToUtf8(project_.GetDatabasePath()).c_str(), u"", u"", 4096, 0), 0);
    return session_;
  }
  // Declared first and so destroyed last, after the project that was loaded from it.
  nvxtest::TempDir dir_;
  TLmxProject project_;
  int16_t session_ = 0;
};

TEST_F(SampleProjectTest, TheProjectFileNamesTheTablesAndTheirElements) {
  ASSERT_EQ(project_.FamilyCount(), 2);
  EXPECT_EQ(project_.Families(0).Name, "Kunden");
  EXPECT_EQ(project_.Families(1).Name, "Rechnungen");
  EXPECT_EQ(project_.Families(0).ElementCount(), 4);
  // The cast checks two things at once: casting a null pointer gives null, so both a missing
  // element and one of another type fail. The names are given with the family in front, or bare as
  // for "Kundenliste".
  EXPECT_NE(dynamic_cast<TLmxProjectForm*>(project_.FindElement("Kunden.Kundenformular")), nullptr);
  EXPECT_NE(dynamic_cast<TLmxProjectJob*>(project_.FindElement("Kundenliste")), nullptr);
  EXPECT_NE(dynamic_cast<TLmxProjectModule*>(project_.FindElement("Kunden.Kundenmodul")), nullptr);
  EXPECT_NE(dynamic_cast<TLmxProjectReport*>(project_.FindElement("Kunden.Kundenbericht")), nullptr);
  // The search takes the file name alone, without a folder.
  EXPECT_NE(project_.FindElementByFileName("Rechnungen-Formular.frm"), nullptr);
  EXPECT_EQ(project_.GetDatabasePath(), NvxUtf8ToAnsi(Folder() + "/Daten"));
  EXPECT_EQ(project_.TableLinks, nvxsample::kSampleLink);
  EXPECT_EQ(project_.Families(0).FileName, NvxUtf8ToAnsi(Folder() + "/Daten/Kunden.dat"));
  const std::string bytes = nvxtest::ReadText(Folder() + "/Beispiel.nvx");
  // The project file keeps its folder with a backslash whatever the platform, while the loaded
  // model gives the path joined with a slash, as checked above.
  EXPECT_NE(bytes.find("Daten\\"), std::string::npos) << "the database stored relative";
  EXPECT_EQ(bytes.find(Folder()), std::string::npos) << "no absolute path";
}

// The report designer shows each band where it stands on the design page.
TEST(SampleReport, ItsBandsStandOneBelowTheOther) {
  const nvx::report::TLmxReport report = nvxsample::CustomerReport();
  ASSERT_EQ(report.Pages.size(), 1u);
  const auto& bands = report.Pages.front().Bands;
  // With fewer than two bands the loop below would compare nothing and the test would pass without
  // having checked anything.
  ASSERT_GE(bands.size(), 2u);
  // Each band must begin at or below the lower edge of the one before it. If a band has top 10 and
  // height 20, the next may start at 30 but not at 29, so touching is allowed and overlapping is
  // not.
  for (size_t i = 1; i < bands.size(); ++i)
    EXPECT_GE(bands[i].Bounds.Top, bands[i - 1].Bounds.Top + bands[i - 1].Bounds.Height)
        << "band " << i << " overlaps the one above";
}

TEST_F(SampleProjectTest, FormsLoadAndProgramsCompile) {
  for (const char* name : {"Kunden.Kundenformular", "Rechnungen.Rechnungsformular"}) {
    SCOPED_TRACE(name);
    nvx::forms::TLmxMask form;
    // The loader returns the version it read, so this comparison also shows that the generated
    // forms are in the current format.
    EXPECT_EQ(nvx::forms::LoadFormFile(form, NvxAnsiToUtf8(project_.FindElement(name)->FileName)), nvx::forms::kFormVersion);
    EXPECT_GT(form.PageCount(), 0);
  }
  const int16_t session = OpenSession();
  const int16_t customers = NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0);
  ASSERT_GT(customers, 0);
  // The customer table is made the session's primary table before either program is compiled, so
  // both are compiled with it in place.
  ASSERT_EQ(NvxSetPrimaryTable(session, customers), 0);
  for (const char* name : {"Kunden.Kundenliste", "Kunden.Kundenmodul"}) {
    SCOPED_TRACE(name);
    const std::string file = NvxAnsiToUtf8(project_.FindElement(name)->FileName);
    const int16_t result = EasyCompileModuleFile(session, file, 0);
    // The error is fetched after every compile but shown only when the check fails. Both buffers
    // start zeroed and are passed with one character less than they hold (511 of 512, 255 of 256),
    // so the last one stays a terminating zero.
    char text[512] = {};
    int16_t number = 0;
    NvxGetLastError(session, &number, text, sizeof text - 1);
    char16_t source[256] = {};
    NvxGetErrorSource(session, source, 255);
    EXPECT_EQ(result, 0) << number << " " << text << " in " << NvxUtf16ToUtf8(source);
  }
}

TEST_F(SampleProjectTest, TablesOpenWithTheirRecords) {
  const int16_t session = OpenSession();
  struct TCase {
    const char16_t* Table;
    int32_t Records;
  };
  // The expected counts are the sample's own constants, so changing the amount of sample data
  // needs no change here.
  for (const TCase& c : {TCase{u"Kunden", nvxsample::kCustomerCount}, TCase{u"Rechnungen", nvxsample::kInvoiceCount}}) {
    const int16_t table = NvxOpenTable(session, c.Table, u"", NVX_TABLE_ALL_RIGHTS, 0, 0);
    ASSERT_GT(table, 0);
    EXPECT_EQ(NvxTableGetRecordCount(table), c.Records);
  }
  const int16_t customers = NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0);
  const int16_t cursor = NvxCursorOpen(customers, "Test");
  ASSERT_GT(cursor, 0);
  ASSERT_EQ(NvxCursorFirst(cursor), 1);
  // The cursor states how long a raw record is, so the buffer follows the table's layout instead
  // of repeating it here.
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
  ASSERT_EQ(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())), 0);
  NvxColumnInfo name{};
  // A raw record is only bytes; the column's description is what lets NvxFieldGetString find and
  // convert the field in it. The call fills the structure through a byte pointer, hence the cast.
  ASSERT_EQ(NvxCursorGetColumnInfo(cursor, 2, reinterpret_cast<uint8_t*>(&name)), 0);
  char text[64] = {};
  NvxFieldGetString(record.data(), &name, text, sizeof text);
  // The engine gives the text in the ANSI code page, where the umlaut is the single byte FC, so a
  // UTF-8 literal would not match.
  EXPECT_STREQ(text, "M\xFCller");
  // Column 6 is the memo and column 7 the picture. Only the start of each is compared: the memo's
  // opening words and the two letters that begin every bitmap file.
  for (const auto& [column, start] : {std::pair<int16_t, std::string>{6, "Kunde seit"}, {7, "BM"}}) {
    int16_t tag = 0;
    // The size must be asked for first, because the read needs a buffer of that length; the same
    // call delivers the tag that is checked below.
    const int32_t size = NvxCursorGetBlobSize(cursor, column, 0, &tag);
    ASSERT_GT(size, 0);
    std::string bytes(static_cast<size_t>(size), '\0');
    ASSERT_GE(NvxCursorReadBlob(cursor, reinterpret_cast<uint8_t*>(bytes.data()), size), 0);
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    EXPECT_EQ(tag, column == 7 ? 2 : 0) << "a bitmap held in the blob (an odd tag would link a file)";
  }
  NvxCursorClose(cursor);
}

// The data set the forms bind to reads every fifth customer's picture as the
// bitmap held in its blob, and the others' as empty; each memo whole.
TEST_F(SampleProjectTest, TheDataSetReadsTheCustomersPicturesAndNotes) {
  nvx::dataset::TNvxDatabase database;
  nvx::dataset::TNvxTable customers;
  OpenCustomers(database, customers);
  int32_t customer = 0;
  // The counter starts at 0 while record numbers start at 1, so the customers with pictures, 0, 5,
  // 10 and so on, are records 1, 6, 11. The increment stands in the loop header so that the
  // continue below does not skip it.
  for (customers.First(); !customers.Eof(); customers.Next(), ++customer) {
    SCOPED_TRACE(customer);
    const std::string note = customers.FieldByName("Notiz").AsString();
    EXPECT_TRUE(note.starts_with("Kunde seit ")) << note;
    EXPECT_TRUE(note.ends_with(". Zahlt p\xFCnktlich.")) << "the memo whole: " << note;
    // A cast to a reference throws when the field is of another type, so the test fails here
    // instead of going on with a null pointer.
    auto& picture = dynamic_cast<platform::dataset::TBlobField&>(customers.FieldByName("Bild"));
    if (customer % 5 != 0) {
      EXPECT_TRUE(picture.IsNull());
      continue;
    }
    nvx::dataset::TNvxBlobStream stream(picture, platform::dataset::TBlobStreamMode::bmRead);
    EXPECT_EQ(stream.MediaKind(), 1) << "a bitmap";
    EXPECT_TRUE(stream.Stored()) << "held in the blob, not a link to a file";
    const std::vector<uint8_t> bytes = picture.GetAsBytes();
    // Guards the reads of bytes 0 to 5 below, which would run past the end of a shorter picture.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "BM");
    // A bitmap file holds its own length in bytes 2 to 5, lowest byte first: 36 04 00 00 in
    // hexadecimal gives 0x436, which is 1078. The top byte is cast before the shift because as a
    // signed int a value of 128 or more would not fit.
    const uint32_t fileSize = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | static_cast<uint32_t>(bytes[5]) << 24;
    EXPECT_EQ(bytes.size(), fileSize) << "the bitmap whole";
  }
  EXPECT_EQ(customer, nvxsample::kCustomerCount);
}

// A customer may stay without a picture, a first name or a note, so a change
// of one without a picture is stored; the name alone is required.
TEST_F(SampleProjectTest, ACustomerWithoutAPictureTakesAChangeAndOnlyTheNameIsRequired) {
  nvx::dataset::TNvxDatabase database;
  nvx::dataset::TNvxTable customers;
  OpenCustomers(database, customers);
  // Record 2 is customer 1 of the counting from 0, which is not a multiple of 5 and so has no
  // picture.
  customers.GotoRecordNumber(2);
  ASSERT_TRUE(customers.FieldByName("Bild").IsNull()) << "record 2 has no picture";
  customers.Edit();
  customers.FieldByName("Name").SetAsString("Neumann");
  // Cleared in the same edit as the new name, so one Post must accept an empty picture, first name
  // and note together.
  for (const char* optional : {"Vorname", "Notiz"}) customers.FieldByName(optional).Clear();
  customers.Post();
  customers.GotoRecordNumber(2);
  EXPECT_EQ(customers.FieldByName("Name").AsString(), "Neumann");
  EXPECT_TRUE(customers.FieldByName("Vorname").IsNull());

  customers.Edit();
  try {
    customers.FieldByName("Name").Clear();
    // Reached only if Clear returns. The refusal is expected from Clear itself, before any Post,
    // and the caught message must name the field.
    ADD_FAILURE() << "a customer's name was cleared";
  } catch (const platform::dataset::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Feld 'Name' darf nicht leer sein");
  }
  // Ends the edit that the refused Clear left open, without storing anything.
  customers.Cancel();
}

// Through the project's table link, the invoices shown under a customer are
// exactly that customer's (the link finds them through their index).
TEST_F(SampleProjectTest, TheInvoicesUnderACustomerAreThatCustomersThroughTheTableLink) {
  nvx::dataset::TNvxDatabase database;
  DescribeDatabase(database);
  // Opened explicitly here, unlike in the other tests, because the link is added to the database's
  // session and needs its handle before any table is opened.
  database.Open();
  ASSERT_GE(NvxAddTableLink(database.SessionHandle(), nvxsample::kSampleLink), 0);
  nvx::dataset::TNvxTable customers;
  DescribeTable(customers, "Kunden");
  customers.Open();
  platform::dataset::TDataSource source;
  source.SetDataSet(&customers);
  nvx::dataset::TNvxTable invoices;
  DescribeTable(invoices, "Rechnungen");
  // Makes the invoices the detail side of the customers. The source is declared before the
  // invoices and after the customers, so each object is destroyed before the one it refers to.
  invoices.SetMasterSource(&source);
  invoices.Open();
  for (const int32_t customer : {1, 2, 200}) {
    SCOPED_TRACE(customer);
    // Only the master is moved; the invoices are never positioned or filtered by hand. The
    // comparison below relies on a customer's number being equal to its record number.
    customers.GotoRecordNumber(customer);
    int32_t shown = 0;
    for (invoices.First(); !invoices.Eof(); invoices.Next(), ++shown)
      EXPECT_EQ(invoices.FieldByName("KundenNr").AsInteger(), customer);
    // Without this count a link that showed no invoices would pass, since the loop above would
    // then compare nothing. Each customer must have the same share of the invoices.
    EXPECT_EQ(shown, nvxsample::kInvoiceCount / nvxsample::kCustomerCount);
  }
}

TEST_F(SampleProjectTest, ASecondRunRefusesUnlessAskedToReplace) {
  const std::string before = nvxtest::ReadText(Folder() + "/Beispiel.nvx");
  // The edited module serves as a marker: it must survive the refused run and be gone after the
  // replacing one.
  nvxtest::WriteText(Folder() + "/Kunden-Modul.mod", "geaendert");
  std::string message;
  EXPECT_FALSE(nvxsample::MakeSampleProject(Folder(), false, message));
  EXPECT_NE(message.find("bereits ein Beispielprojekt"), std::string::npos) << message;
  EXPECT_EQ(nvxtest::ReadText(Folder() + "/Kunden-Modul.mod"), "geaendert");
  ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), true, message)) << message;
  // The same bytes again mean that the generated project file depends on nothing that changes
  // between runs, such as the time.
  EXPECT_EQ(nvxtest::ReadText(Folder() + "/Beispiel.nvx"), before) << "made the same way again";
  EXPECT_NE(nvxtest::ReadText(Folder() + "/Kunden-Modul.mod"), "geaendert");
}

} // namespace sampletest
