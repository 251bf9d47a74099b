// Table passwords: the requester answers the data-set layer's question with
// the password dialog, scripted by the modal driver, for a table protected
// by a key; also from another thread. The project password dialogs.

#include "shell/dialogs/LmxPasswordDlgs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using platform::ui::DialogService;
using platform::ui::ModalDriver;

// Types a password and a key into the next password dialog and confirms
// (Confirm) or cancels it; records the table name shown and the thread.
ModalDriver::TDialogScript TypePassword(const char* Password, const char* Key, bool Confirm,
                                        std::vector<std::string>* Tables = nullptr, bool* OnGuiThread = nullptr) {
  // The arguments are captured by value, so the script may run after this function has returned.
  // What Tables and OnGuiThread point to must live until then.
  return [=](QDialog& Shown) {
    // The cast holds as long as the script is queued for a password dialog; the driver passes on
    // whatever dialog comes next.
    auto& dialog = static_cast<TNvxPasswordDlg&>(Shown);
    if (Tables != nullptr) Tables->push_back(dialog.TableNameEdit->text().toStdString());
    if (OnGuiThread != nullptr) *OnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A new question must not show what was typed for an earlier one.
    EXPECT_TRUE(dialog.PasswordEdit->text().isEmpty() && dialog.KeyEdit->text().isEmpty());
    dialog.PasswordEdit->setText(Password);
    dialog.KeyEdit->setText(Key);
    if (Confirm) dialog.accept();
    else dialog.reject();
    return Shown.result();
  };
}

TEST(TablePasswordDialogTest, TheAnswerIsThePasswordWithTheKeyAfterASemicolon) {
  struct TCase {
    const char* Password;
    const char* Key;
    bool Confirm;
    const char* Answer;
  };
  // The semicolon appears just when a key was typed. An empty password that is confirmed counts as
  // an answer, the empty text; a cancelled dialog returns false and leaves the caller's text
  // alone.
  for (const TCase& c : {TCase{"geheim", "", true, "geheim"}, TCase{"geheim", "123", true, "geheim;123"},
                         TCase{"", "", true, ""}, TCase{"geheim", "1", false, "unverändert"}}) {
    SCOPED_TRACE(c.Answer);
    ModalDriver driver;
    std::vector<std::string> tables;
    driver.AnswerDialog(TypePassword(c.Password, c.Key, c.Confirm, &tables));
    // Preset to a text no dialog produces, so an answer left untouched can be told from an empty
    // one.
    QString answer = QString::fromUtf8("unverändert");
    EXPECT_EQ(AskTablePassword(QString::fromUtf8("Kasse"), answer), c.Confirm);
    EXPECT_EQ(answer, QString::fromUtf8(c.Answer));
    EXPECT_EQ(tables, std::vector<std::string>{"Kasse"});
    ASSERT_EQ(driver.Records().size(), 1U);
    EXPECT_EQ(driver.Records()[0].Caption, "Norvex Password");
  }
}

// A folder database with the table "Kasse" protected by the key "sesam".
class ProtectedTableTest : public ::testing::Test {
protected:
  // The body runs after all members are constructed, requester_ included. The table key has to be
  // set before CreateTable, and the database is closed at the end so that the tests open the table
  // from a closed state.
  ProtectedTableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
    database_.SetDatabaseName("Tresor");
    database_.SetLocation(dir_.File("db"));
    database_.SetPrivateDir(dir_.File("private"));
    database_.CatalogueFlag = 1;
    database_.CatalogueKind = 1;
    database_.CreateDatabase();
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName("Tresor");
    table.SetTableName("Kasse");
    table.SetTableLevel(5);
    table.TableKey = u"sesam";
    table.EncryptionByte = 5;
    table.FieldDefsNvx().Add("Betrag", nvx::dataset::TNvxDataType::dtString, false, 20);
    table.CreateTable();
    database_.Close();
  }
  // Here, too, the engine stops before the old page manager returns. requester_ is still alive in
  // this body, because members are destroyed after it.
  ~ProtectedTableTest() override {
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Opens Kasse without a key: the failure's message, or "" when it opened.
  std::string OpenKasse() {
    // A new table object without TableKey is used on each call, so a key cannot come from an
    // earlier attempt through the object itself.
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName("Tresor");
    table.SetTableName("Kasse");
    try {
      table.Open();
    } catch (const platform::Exception& error) {
      return error.Message();
    }
    // Read before Close, which would make it false in any case. "not active" covers an Open that
    // neither threw nor opened the table.
    const bool active = table.Active();
    table.Close();
    return active ? "" : "not active";
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  nvx::dataset::TNvxDatabase database_;
  // No test calls the requester by name: as long as it exists, it puts the question of the
  // data-set layer to the user. Without it no password dialog would appear here.
  TPasswordRequester requester_;
};

TEST_F(ProtectedTableTest, TheTableOpensWithThePasswordTypedAndAWrongOneAsksAgainUntilCancel) {
  {
    ModalDriver driver;
    std::vector<std::string> tables;
    driver.AnswerDialog(TypePassword("sesam", "", true, &tables));
    EXPECT_EQ(OpenKasse(), "");
    EXPECT_EQ(tables, std::vector<std::string>{"Kasse"});
    EXPECT_EQ(driver.Unanswered(), 0);
  }
  // The table opened above may still be held by the engine. It has to be let go, or the second
  // half might open it without asking for a password.
  ASSERT_EQ(NvxCloseUnusedTables(database_.SessionHandle()), 0);
  {
    ModalDriver driver;
    // A wrong password does not fail the Open but brings up the dialog again. The cancel in the
    // third dialog ends the questions, and only then does Open throw "Falsches Passwort", so three
    // dialogs are recorded.
    driver.AnswerDialog(TypePassword("falsch", "", true));
    driver.AnswerDialog(TypePassword("", "", true)); // an empty password is tried too
    driver.AnswerDialog(TypePassword("", "", false));
    const std::string failure = OpenKasse();
    EXPECT_NE(failure.find("Falsches Passwort"), std::string::npos) << failure;
    EXPECT_EQ(driver.Records().size(), 3U);
    EXPECT_EQ(driver.Unanswered(), 0);
  }
}

TEST_F(ProtectedTableTest, AQuestionFromAnotherThreadIsAnsweredOnTheGuiThread) {
  ModalDriver driver;
  bool onGuiThread = false;
  driver.AnswerDialog(TypePassword("sesam", "", true, nullptr, &onGuiThread));
  // A worker that never ran the function would leave this text and fail the comparison below.
  std::string failure = "not run";
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] { failure = OpenKasse(); }));
  // Connected before the start, since a worker that finished earlier would have its signal missed
  // and the loop would never quit.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  // The question can be answered on the GUI thread because this loop keeps handling its events. A
  // plain wait() here would block the thread the worker needs.
  loop.exec();
  // The signal comes shortly before the thread has really ended; a QThread must not be destroyed
  // while it is still running.
  worker->wait();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(driver.Records().size(), 1U);
}

TEST(ProjectPasswordDialogsTest, TheInputDialogStartsEmptyEachTime) {
  TLmxPasswordInputDialog dialog;
  ModalDriver driver;
  std::vector<bool> empty;
  // The same dialog object is shown twice, with the edits filled in the first round. They are
  // emptied on showing, not on closing, because the caller reads them after Exec.
  for (int i = 0; i < 2; ++i) {
    driver.AnswerDialog([&](QDialog& Shown) {
      empty.push_back(dialog.PasswordEdit->text().isEmpty() && dialog.KeyEdit->text().isEmpty());
      dialog.PasswordEdit->setText("geheim");
      dialog.KeyEdit->setText("9");
      dialog.accept();
      return Shown.result();
    });
    EXPECT_EQ(DialogService::Exec(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.PasswordEdit->text(), "geheim") << "the frame reads the edits afterwards";
  }
  EXPECT_EQ(empty, (std::vector<bool>{true, true}));
  EXPECT_EQ(driver.Records()[0].Caption, "Passwort eingeben");
  TLmxAdministratorPasswordDialog admin;
  EXPECT_EQ(admin.windowTitle(), "Administrator-Passwort");
}

} // namespace
} // namespace shell::dialogs
