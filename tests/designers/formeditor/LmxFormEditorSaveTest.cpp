// Saving and closing the form editor, a form file the reader refuses, and a
// grab of the editor kept as an artefact.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include "tests/designers/formeditor/FormEditorTestSupport.h"

namespace formeditortest {
namespace {

// Drives the form editor's save, close and open paths against a real form file and judges them by
// the bytes on disk, the form the reader loads back and the messages the driver records. Answers
// to message boxes are queued before the call that raises them, and the record count taken
// beforehand tells the new messages from older ones. Failure cases compare the folder's file names
// before and after, while TSaveBlocker makes writing fail for the length of a scope. The last test
// checks single pixels of a grab of the whole editor.
std::set<std::string> FolderNames(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.insert(entry.path().filename().string());
  return names;
}

// The element names and bounds of every page, in order.
std::vector<std::string> ElementSummary(const nvx::forms::TLmxMask& Form) {
  std::vector<std::string> summary;
  for (const auto& page : Form.Pages)
    for (const auto& element : page->Elements)
      summary.push_back(element->Name + " " + std::to_string(element->TypeCode) + " " + std::to_string(element->Left) +
                        "," + std::to_string(element->Top) + "," + std::to_string(element->Right) + "," +
                        std::to_string(element->Bottom));
  return summary;
}

class FormEditorSaveTest : public FormEditorTest {};

TEST_F(FormEditorSaveTest, SaveWritesAFormFileTheReaderLoadsEquallyAndAgainByteForByte) {
  OpenEditor();
  Surface().SelectOnly(&Control("Drei"));
  ASSERT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Up, Qt::ControlModifier));
  ASSERT_TRUE(editor->IsModified());
  int saved = 0;
  editor->OnSaveForm = [&saved](designers::TLmxFormEditorForm&) { ++saved; };
  ASSERT_TRUE(editor->SaveForm());
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(saved, 1);
  ASSERT_EQ(formClass.declared.size(), 1u) << "the form class declared again";
  EXPECT_EQ(formClass.declared.front(), editor->DataWindow());

  const std::vector<uint8_t> first = nvxtest::ReadAllBytes(formFile);
  // Fatal, because the checks below read bytes 0 to 7 without looking at the size again.
  ASSERT_GE(first.size(), 8u);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 6), "WNVXMS");
  EXPECT_EQ(first[6], 0x3B);
  EXPECT_EQ(first[7], 0x00);
  nvx::forms::TLmxMask loaded;
  nvx::forms::LoadFormFile(loaded, formFile);
  EXPECT_EQ(ElementSummary(loaded), ElementSummary(editor->FormModel()));
  // 8 px at 2.5 units each take 20 units off Top.
  EXPECT_EQ(loaded.FindElement("Drei")->Top, 380) << "moved up by 8 px";
  // Writing the loaded form again must give the same bytes, which also covers what ElementSummary
  // leaves out, as it compares only name, type code and bounds.
  EXPECT_EQ(nvx::forms::FormFileBytes(loaded, database.dir.Path().string()), first);

  ASSERT_TRUE(editor->SaveForm());
  EXPECT_EQ(nvxtest::ReadAllBytes(formFile), first) << "a second save is byte-identical";
  EXPECT_EQ(formClass.declared.size(), 2u);
  EXPECT_TRUE(driver.Records().empty());
}

// Saved, saved again, reopened and saved, the page keeps its size: the
// designed window's hidden status bar gives its room to nobody.
TEST_F(FormEditorSaveTest, SavingAndReopeningKeepsThePageSize) {
  // The second round opens the file the first one wrote, so a page that grew or shrank a little
  // with each save would show up.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    OpenEditor();
    for (int save = 0; save < 2; ++save) { // the window is fitted again after each
      editor->SetModified(true);
      ASSERT_TRUE(editor->SaveForm());
      // No event loop runs between the saves, so the events posted by one save are delivered by
      // hand before the next.
      QCoreApplication::sendPostedEvents();
    }
    delete editor.data();
    nvx::forms::TLmxMask loaded;
    nvx::forms::LoadFormFile(loaded, formFile);
    ASSERT_EQ(loaded.PageCount(), 1);
    EXPECT_EQ(loaded.Pages.front()->Width, 1500);
    EXPECT_EQ(loaded.Pages.front()->Height, 1000);
  }
}

TEST_F(FormEditorSaveTest, CloseQuestionYesNoAndCancel) {
  struct Case {
    const char* name;
    int answer;
    bool closed;
    bool written;
  };
  const Case cases[] = {{"Yes saves and closes", platform::ui::IdYes, true, true},
                        {"No closes without saving", platform::ui::IdNo, true, false},
                        {"Cancel keeps the window", platform::ui::IdCancel, false, false}};
  const std::vector<uint8_t> unchanged = nvxtest::ReadAllBytes(formFile);
  for (const Case& c : cases) {
    // Yes rewrites the file, so each case puts the original bytes back first; the comparison with
    // unchanged depends on it.
    nvxtest::WriteAllBytes(formFile, unchanged);
    OpenEditor();
    Surface().SelectOnly(&Control("Eins"));
    ASSERT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Right, Qt::ControlModifier));
    const size_t before = driver.Records().size();
    driver.AnswerMessage(c.answer);
    EXPECT_EQ(editor->close(), c.closed) << c.name;
    // Outside an event loop Qt delivers a posted DeferredDelete only when that type is asked for.
    // Without this call a window that closes through deleteLater would still exist at the isNull
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(driver.Records().size(), before + 1) << c.name;
    EXPECT_EQ(driver.Records().back().Text,
              u"Sollen die am Formular Maske durchgeführten Änderungen gespeichert werden?"_qs);
    EXPECT_EQ(driver.Records().back().Caption, u"Bestätigen"_qs);
    EXPECT_EQ(editor.isNull(), c.closed) << c.name;
    EXPECT_EQ(nvxtest::ReadAllBytes(formFile) != unchanged, c.written) << c.name;
    if (!c.closed) {
      EXPECT_TRUE(editor->IsModified()) << c.name;
    }
    // After Yes and No the pointer is already null and the delete does nothing; after Cancel it
    // frees the window that stayed.
    delete editor.data();
  }
  // Unmodified, it closes without a question.
  OpenEditor();
  const size_t before = driver.Records().size();
  EXPECT_TRUE(editor->close());
  EXPECT_EQ(driver.Records().size(), before);
}

// Makes saving into the form's folder fail while it lives: the folder
// read-only, or (where permissions do not bind, as for root) no file may
// grow past a few bytes.
class TSaveBlocker {
public:
  // The size limit binds the whole process and not just the folder, so the object should live only
  // around the saves under test.
  TSaveBlocker(const std::filesystem::path& Folder, bool ReadOnlyFolder) : folder_(Folder), readOnly_(ReadOnlyFolder) {
    if (readOnly_) {
      ::chmod(folder_.c_str(), 0555);
    } else {
      ::getrlimit(RLIMIT_FSIZE, &limit_);
      // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal
      // ignored the write fails with EFBIG instead, an error the editor can report.
      oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
      rlimit tight = limit_;
      // Only the soft limit is lowered. The hard limit in rlim_max stays, so the destructor can
      // raise the soft one again without special rights.
      tight.rlim_cur = 16;
      ::setrlimit(RLIMIT_FSIZE, &tight);
    }
  }
  ~TSaveBlocker() {
    if (readOnly_) {
      ::chmod(folder_.c_str(), 0755);
    } else {
      ::setrlimit(RLIMIT_FSIZE, &limit_);
      // Restored after the limit, so the signal's former handling does not return while the
      // 16-byte limit still holds.
      std::signal(SIGXFSZ, oldHandler_);
    }
  }
  // A copy would lift the block when it is destroyed, while the first object still counts on it.
  TSaveBlocker(const TSaveBlocker&) = delete;
  TSaveBlocker& operator=(const TSaveBlocker&) = delete;

private:
  std::filesystem::path folder_;
  bool readOnly_;
  rlimit limit_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(FormEditorSaveTest, AFailedSaveShowsTheCauseKeepsTheWindowAndTheOldFile) {
  struct Case {
    const char* name;
    bool readOnlyFolder;
  };
  const bool permissionsBind = ::geteuid() != 0;
  const std::vector<uint8_t> unchanged = nvxtest::ReadAllBytes(formFile);
  for (const Case& c : {Case{"read-only folder", true}, Case{"file size limit", false}}) {
    if (c.readOnlyFolder && !permissionsBind) continue; // root writes anyway
    OpenEditor();
    Surface().SelectOnly(&Control("Eins"));
    ASSERT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Right, Qt::ControlModifier));
    const std::set<std::string> names = FolderNames(database.dir.Path());
    const size_t before = driver.Records().size();
    {
      TSaveBlocker blocker(database.dir.Path(), c.readOnlyFolder);
      driver.AnswerMessage(platform::ui::IdOk);
      EXPECT_FALSE(editor->SaveForm()) << c.name;
      // Closing with Yes: the save fails again and the window stays.
      driver.AnswerMessage(platform::ui::IdYes);
      driver.AnswerMessage(platform::ui::IdOk);
      EXPECT_FALSE(editor->close()) << c.name;
    }
    // Had close scheduled the editor's deletion, it would happen here and the pointer would be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(editor.isNull()) << c.name;
    EXPECT_TRUE(editor->IsModified()) << c.name;
    // One error from SaveForm, then the question and a second error from close, make three.
    ASSERT_EQ(driver.Records().size(), before + 3) << c.name;
    const QString message = driver.Records()[before].Text;
    EXPECT_TRUE(message.startsWith(u"Das Formular Maske kann nicht gespeichert werden. "_qs)) << message.toStdString();
    EXPECT_GT(message.size(), QString(u"Das Formular Maske kann nicht gespeichert werden. "_qs).size())
        << "the cause follows";
    EXPECT_EQ(driver.Records()[before].Caption, u"Fehler"_qs);
    EXPECT_EQ(nvxtest::ReadAllBytes(formFile), unchanged) << c.name;
    EXPECT_EQ(FolderNames(database.dir.Path()), names) << c.name << ": no temporary file left";
    EXPECT_TRUE(formClass.declared.empty());
    delete editor.data();
  }
}

TEST_F(FormEditorSaveTest, ADamagedFormFileOpensNoEditorShowsTheReadersMessageAndWritesNothing) {
  const std::vector<uint8_t> valid = nvxtest::ReadAllBytes(formFile);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"no form file", {'h', 'a', 'l', 'l', 'o', '\n', 0, 0}},
      {"cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + 40)},
      {"version from the future", [&valid] {
         std::vector<uint8_t> bytes = valid;
         // Byte 6 is 0x3B, or 59, in a file the editor writes; 99 is above that, while the other
         // bytes stay as they were.
         bytes[6] = 99;
         return bytes;
       }()},
  };
  for (const Case& c : cases) {
    const std::string file = database.dir.File("kaputt.frm");
    nvxtest::WriteAllBytes(file, c.bytes);
    // The reader is asked directly first, so the expected text is its own message and not a copy
    // kept in the test. An empty message has to stop the case, since endsWith accepts an empty
    // string.
    std::string readerMessage;
    try {
      nvx::forms::TLmxMask form;
      nvx::forms::LoadFormFile(form, file);
    } catch (const std::exception& Error) {
      readerMessage = Error.what();
    }
    ASSERT_FALSE(readerMessage.empty()) << c.name;
    // Taken after kaputt.frm is written, so that file is in both lists and only files added or
    // removed by opening it make a difference.
    const std::set<std::string> names = FolderNames(database.dir.Path());
    const size_t before = driver.Records().size();
    driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(Open(file), nullptr) << c.name;
    ASSERT_EQ(driver.Records().size(), before + 1) << c.name;
    const QString message = driver.Records().back().Text;
    EXPECT_TRUE(message.startsWith(u"Beim Öffnen des Formulares "_qs)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QString::fromUtf8(readerMessage))) << message.toStdString();
    EXPECT_EQ(driver.Records().back().Caption, u"Fehler"_qs);
    EXPECT_EQ(nvxtest::ReadAllBytes(file), c.bytes) << c.name;
    EXPECT_EQ(FolderNames(database.dir.Path()), names) << c.name;
  }
}

TEST_F(FormEditorSaveTest, GrabShowsGridDotsAndTheSelectedControlsHandles) {
  OpenEditor();
  editor->SetDisplayGrid(true);
  Surface().SelectOnly(&Control("Zwei"));
  QApplication::processEvents();
  const QImage shot = editor->grab().toImage();
  shot.save(QString::fromStdString((std::filesystem::current_path() / "formeditor-grid-selection.png").string()));
  // The grab covers the whole editor, so positions in the edit area and in the designed window's
  // client are first moved into the editor's coordinates.
  const QPoint corner = editor->EditArea().mapTo(editor.data(), QPoint(0, 0));
  const QRect grab = Surface().GrabRect(Control("Zwei"), designers::TGrabPosition::RightBottom).translated(corner);
  EXPECT_EQ(shot.pixelColor(grab.center()), QColor(Qt::black)) << "a handle of the selected control";
  QWidget* client = Window().findChild<QWidget*>(u"DataWindowClient"_qs);
  ASSERT_NE(client, nullptr);
  const QPoint origin = client->mapTo(editor.data(), QPoint(0, 0));
  const QColor dot = editor->GridBitmap().pixelColor(0, 0);
  EXPECT_EQ(shot.pixelColor(origin + QPoint(8, 8)), dot) << "a grid dot on the window";
  EXPECT_NE(shot.pixelColor(origin + QPoint(9, 9)), dot);
}

} // namespace
} // namespace formeditortest
