// The project window on a sample-like project in the test's folder: the
// tree, adding element files, renaming, removing with a refusing element,
// drag and drop, new elements from the templates and the commands disabled
// while debugging. Every change rewrites the project file.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "foundation/NvxCodePage.h"
#include "shell/projectwnd/LmxProjectImages.h"
#include "shell/projectwnd/LmxProjectTemplates.h"
#include "tests/shell/projectwnd/ProjectWindowFixture.h"

namespace {

using platform::ui::IdNo;
using platform::ui::IdOk;
using platform::ui::IdYes;
using projectwndtest::ProjectWindowTest;
using namespace shell::projectwnd;

// The expected texts fix the layout: a family's first child is its table node, and only then come
// the elements, so the first Kunden is the table and the second the form. A form's module hangs
// one level lower, beneath its form.
TEST_F(ProjectWindowTest, TheTreeShowsFamiliesWithTheirElementsAndFormModules) {
  QTreeWidgetItem* root = window.Tree()->topLevelItem(0);
  EXPECT_EQ(root->text(0), "Beispiel");
  EXPECT_EQ(ChildTexts(root), "Datenmodell,Kunden,Rechnungen");
  EXPECT_EQ(ChildTexts(Node("Kunden", nkFamily)), "Kunden,Kunden,Kundenliste,Start");
  EXPECT_EQ(ChildTexts(Node("Kunden.Kunden", nkForm)), "Modul_Kunden");
  EXPECT_EQ(window.NodeQualifiedName(Node("Kunden.Kunden.Modul_Kunden", nkFormModule)), "Kunden.Kunden.Modul_Kunden");
  EXPECT_EQ(ChildTexts(Node("Rechnungen", nkFamily)), "Rechnungen,Rechnungen,Umsatz");
  window.SelectNode(Node("Rechnungen.Umsatz", nkReport));
  EXPECT_EQ(window.StatusText(), "Bericht");
  EXPECT_EQ(Node("Kunden.Start", nkModule)->toolTip(0), "Quelltexte für Makros");
  EXPECT_EQ(Node("Datenmodell", nkDataModel)->toolTip(0), "Alle Tabellen des Projektes auf einen Blick");
  // Without a project the tree still has a root, which carries a notice, and the command to expand
  // it is off.
  window.SetProject(nullptr);
  EXPECT_EQ(window.Tree()->topLevelItem(0)->text(0), "Kein Projekt geladen");
  EXPECT_FALSE(window.ActExpandAll->isEnabled());
}

// One size and one pixel format for each icon, so that comparing two images compares their pixels
// alone.
QImage IconImage(const QIcon& Icon) { return Icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

// Every node kind has an image of its own, drawn (not blank), and the tree's
// nodes show the image of their kind.
TEST_F(ProjectWindowTest, EveryNodeKindHasItsOwnImageOnItsNodes) {
  // Filled in the order of the kinds and later indexed by kind, which works only while the kinds
  // run without gaps from nkDataModel as 0.
  std::vector<QImage> images;
  for (int kind = nkDataModel; kind <= nkStartPage; ++kind) {
    SCOPED_TRACE(kind);
    const QImage image = IconImage(LmxProjectNodeIcon(kind));
    ASSERT_FALSE(image.isNull());
    QImage blank(image.size(), image.format());
    blank.fill(Qt::transparent);
    EXPECT_NE(image, blank) << "drawn";
    for (const QImage& other : images) EXPECT_NE(image, other) << "differs from the other kinds'";
    images.push_back(image);
  }
  // The number after the last kind gets a null icon instead of a borrowed one.
  EXPECT_TRUE(LmxProjectNodeIcon(nkStartPage + 1).isNull());
  const std::pair<const char*, int> nodes[] = {{"Datenmodell", nkDataModel}, {"Kunden", nkFamily},
                                               {"Kunden.Kunden", nkForm},     {"Kunden.Kundenliste", nkJob},
                                               {"Kunden.Start", nkModule},    {"Rechnungen.Umsatz", nkReport},
                                               {"Kunden.Kunden.Modul_Kunden", nkFormModule}};
  for (const auto& [name, kind] : nodes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IconImage(Node(name, kind)->icon(0)), images[static_cast<size_t>(kind)]);
  }
}

// The path decides about a refusal, the name only about numbering: the same file a second time
// brings the message, a file of the same name from another folder becomes adressen_1.
TEST_F(ProjectWindowTest, AddingAFileTwiceIsRefusedAndANamesakeFromElsewhereGetsANumber) {
  std::filesystem::create_directories(dir.File("anders"));
  nvxtest::WriteText(dir.File("adressen.frm"), "");
  nvxtest::WriteText(dir.File("anders/adressen.frm"), "");
  window.SelectNode(Node("Kunden.Kundenliste", nkJob)); // any node of the family
  ASSERT_TRUE(window.AddElementFile(dir.File("adressen.frm")));
  // Answers are queued before the call that opens the dialog, since that call returns only after
  // the dialog is closed.
  driver.AnswerMessage(IdOk);
  EXPECT_FALSE(window.AddElementFile(dir.File("adressen.frm")));
  // Line breaks as CR LF.
  EXPECT_EQ(LastMessage(), "Die Datei\r\n\r\n" + dir.File("adressen.frm") +
                               "\r\n\r\nist bereits als Kunden.adressen im Projekt enthalten und kann nicht ein "
                               "zweitesmal hinzugefügt werden.");
  ASSERT_TRUE(window.AddElementFile(dir.File("anders/adressen.frm")));
  EXPECT_EQ(window.SelectedNode()->text(0), "adressen_1");
  // Zero means that each queued answer was used, so the expected dialogs did appear.
  EXPECT_EQ(driver.Unanswered(), 0);

  const auto reloaded = Reloaded();
  TLmxProjectFamily& customers = *reloaded->FindFamily("Kunden");
  EXPECT_EQ(ElementNames(customers), "Kunden,Kundenliste,Start,adressen,adressen_1");
  // No module file beside the form: the module gets the default name and no file.
  const auto& form = static_cast<TLmxProjectForm&>(*customers.FindElementByName("adressen"));
  EXPECT_EQ(form.Module().Name, "Modul_adressen");
  EXPECT_EQ(form.Module().FileName, "");
}

// Two kinds of refusal: no family at the selected node gives a message and false, an extension
// that names no element kind throws ELmxProject. After both the family still has its three
// elements.
TEST_F(ProjectWindowTest, AddingWithoutAFamilyOrWithAnUnknownExtensionIsRefused) {
  window.SelectNode(window.Tree()->topLevelItem(0));
  driver.AnswerMessage(IdOk);
  EXPECT_FALSE(window.AddElementFile(dir.File("x.frm")));
  EXPECT_EQ(LastMessage(), "Selektieren Sie erst die Tabelle, der das neue Element zugeordnet werden soll.");
  window.SelectNode(Node("Kunden", nkFamily));
  EXPECT_THROW(window.AddElementFile(dir.File("x.txt")), ELmxProject);
  EXPECT_EQ(project.FindFamily("Kunden")->ElementCount(), 3);
}

// Each refused text breaks one rule: Start is a sibling, 1abc begins with a digit, a b has a
// blank, the next is empty, and the last is an identifier of 40 characters, which is too long.
// KUNDENLISTE equals the element's own name but for case, so the element must not count as its own
// sibling.
TEST_F(ProjectWindowTest, RenamingTakesIdentifiersThatNameNoSiblingAndAcceptsAChangeOfCase) {
  struct TCase {
    const char* Text;
    bool Accepted;
  };
  const TCase cases[] = {{"Start", false},   {"1abc", false}, {"a b", false},
                         {"", false},        {"A234567890123456789012345678901234567890", false},
                         {"KUNDENLISTE", true}, {"Liste_2", true}};
  QString renamedFrom, renamedTo;
  // Also runs for the rename back at the end of an accepted case, which overwrites both strings;
  // they have to be compared before that.
  window.OnElementRenamed = [&](const QString& Old, const QString& New, int Kind) {
    renamedFrom = Old;
    renamedTo = New;
    EXPECT_EQ(Kind, nkJob);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    QTreeWidgetItem* job = Node("Kunden.Kundenliste", nkJob);
    if (job == nullptr) job = Node("Kunden.KUNDENLISTE", nkJob);
    ASSERT_NE(job, nullptr);
    const QString before = job->text(0);
    const std::string bytes = ProjectBytes();
    // Only a refusal shows a message. An answer queued for an accepted text would stay unused and
    // fail the count at the end.
    if (!c.Accepted) driver.AnswerMessage(IdOk);
    EXPECT_EQ(window.RenameNode(job, QString::fromUtf8(c.Text)), c.Accepted);
    if (c.Accepted) {
      EXPECT_EQ(job->text(0), c.Text);
      EXPECT_EQ(renamedFrom, "Kunden." + before);
      EXPECT_EQ(renamedTo, QString("Kunden.") + c.Text);
      EXPECT_NE(Reloaded()->FindFamily("Kunden")->FindElementByName(c.Text), nullptr);
      // Back to the fixture's name for the next case.
      ASSERT_TRUE(window.RenameNode(job, "Kundenliste"));
    } else {
      EXPECT_EQ(job->text(0), before);
      EXPECT_EQ(LastMessage(), std::string("Name \"") + c.Text + "\" für Projektelement ist ungültig oder bereits vergeben.");
      EXPECT_EQ(ProjectBytes(), bytes);
    }
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

// Removal runs in two passes: first the table and then its elements are asked, and only when none
// refuses is anything taken out. The refusal of Kunden.Kundenliste therefore ends the questions,
// Start is not asked, and there is nothing to restore.
TEST_F(ProjectWindowTest, ARefusedTableRemovalLeavesTheFileAndTheTreeAsTheyWere) {
  const std::string bytes = ProjectBytes();
  std::vector<std::string> asked;
  window.OnElementRemoving = [&](const QString& Name, bool& Allowed, int) {
    asked.push_back(Name.toStdString());
    Allowed = Name != "Kunden.Kundenliste";
  };
  bool removedAny = false;
  window.OnElementRemoved = [&](const QString&, int) { removedAny = true; };
  driver.AnswerMessage(IdYes);
  driver.AnswerMessage(IdOk);
  EXPECT_FALSE(window.RemoveNodeElement("Kunden", nkFamily, false));
  EXPECT_EQ(asked, (std::vector<std::string>{"Kunden", "Kunden.Kunden", "Kunden.Kundenliste"}));
  EXPECT_EQ(LastMessage(), "Projektelement 'Kunden.Kundenliste' kann nicht aus dem Projekt entfernt werden.");
  EXPECT_FALSE(removedAny);
  EXPECT_EQ(ProjectBytes(), bytes);
  EXPECT_EQ(ChildTexts(window.Tree()->topLevelItem(0)), "Datenmodell,Kunden,Rechnungen");
  EXPECT_EQ(ChildTexts(Node("Kunden", nkFamily)), "Kunden,Kunden,Kundenliste,Start");

  // Allowed: the elements are reported before the table, and the file follows.
  window.OnElementRemoving = {};
  std::vector<std::string> removed;
  window.OnElementRemoved = [&](const QString& Name, int Kind) {
    removed.push_back(Name.toStdString() + ":" + std::to_string(Kind));
  };
  driver.AnswerMessage(IdYes);
  EXPECT_TRUE(window.RemoveNodeElement("Kunden", nkTable, false));
  // The number is the kind passed to the handler: 4 for the form, 6 for the job, 5 for the module.
  // The elements come in list order, the table last.
  EXPECT_EQ(removed, (std::vector<std::string>{"Kunden.Kunden:4", "Kunden.Kundenliste:6", "Kunden.Start:5", "Kunden:3"}));
  EXPECT_EQ(Reloaded()->FamilyCount(), 1);
  EXPECT_EQ(ChildTexts(window.Tree()->topLevelItem(0)), "Datenmodell,Rechnungen");
}

// The third argument asks for the file to be deleted too; with it the question says so, and only
// Yes removes element and file.
TEST_F(ProjectWindowTest, RemovalRefusesTheFixedNodesAndDeletesTheFileWhenAsked) {
  struct TCase {
    const char* Name;
    int Kind;
    const char* Message;
  };
  for (const TCase& c : {TCase{"Datenmodell", nkDataModel, "Das Datenmodell kann nicht entfernt werden"},
                         TCase{"Beispiel", nkProject, "Das Projekt kann nicht entfernt werden"},
                         TCase{"Kunden.Kunden.Modul_Kunden", nkFormModule,
                               "Formulargebundene Module können nicht entfernt werden"}}) {
    // One OK is enough for these: they are refused outright, without a question first.
    driver.AnswerMessage(IdOk);
    EXPECT_FALSE(window.RemoveNodeElement(QString::fromUtf8(c.Name), c.Kind, false));
    EXPECT_EQ(LastMessage(), c.Message);
  }
  driver.AnswerMessage(IdNo);
  EXPECT_FALSE(window.RemoveNodeElement("Rechnungen.Umsatz", nkReport, true));
  EXPECT_EQ(LastMessage(), "Projektelement 'Rechnungen.Umsatz' aus dem Projekt entfernen und endgültig löschen?");
  EXPECT_TRUE(std::filesystem::exists(dir.File("Umsatz.ber")));
  driver.AnswerMessage(IdYes);
  EXPECT_TRUE(window.RemoveNodeElement("Rechnungen.Umsatz", nkReport, true));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Umsatz.ber")));
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Rechnungen")), "Rechnungen");
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectWindowTest, DroppedElementsGoToTheEndOfAFamilyOrBeforeTheTarget) {
  std::vector<std::string> events;
  window.OnElementsChanging = [&](const QString& Name, int) { events.push_back("vor " + Name.toStdString()); };
  window.OnElementsChanged = [&](const QString& Name, int) { events.push_back("nach " + Name.toStdString()); };
  // A table node takes no elements, although the family node above it does, and a form's module
  // cannot be moved without its form.
  EXPECT_FALSE(window.CanDrop(Node("Rechnungen.Umsatz", nkReport), Node("Kunden", nkTable)));
  EXPECT_FALSE(window.CanDrop(Node("Kunden.Kunden.Modul_Kunden", nkFormModule), Node("Rechnungen", nkFamily)));
  ASSERT_TRUE(window.DropNode(Node("Rechnungen.Umsatz", nkReport), Node("Kunden", nkFamily)));
  // The handler before the move gets the name under the old family, the one after it the name
  // under the new family.
  EXPECT_EQ(events, (std::vector<std::string>{"vor Rechnungen.Umsatz", "nach Kunden.Umsatz"}));
  EXPECT_EQ(ChildTexts(Node("Kunden", nkFamily)), "Kunden,Kunden,Kundenliste,Start,Umsatz");
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Kunden")), "Kunden,Kundenliste,Start,Umsatz");
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Rechnungen")), "Rechnungen");

  // A form dropped onto an element of another family lands before it with its module.
  ASSERT_TRUE(window.DropNode(Node("Rechnungen.Rechnungen", nkForm), Node("Kunden.Start", nkModule)));
  EXPECT_EQ(ChildTexts(Node("Kunden", nkFamily)), "Kunden,Kunden,Kundenliste,Rechnungen,Start,Umsatz");
  EXPECT_EQ(ElementNames(*project.FindFamily("Kunden")), "Kunden,Kundenliste,Rechnungen,Start,Umsatz");
  // The moved node has to refer to the module of the form as it now stands in Kunden; a pointer to
  // an earlier object would be stale.
  QTreeWidgetItem* moduleNode = Node("Kunden.Rechnungen", nkForm)->child(0);
  EXPECT_EQ(window.NodeElement(moduleNode),
            &static_cast<TLmxProjectForm*>(project.FindElement("Kunden.Rechnungen"))->Module());

  // Within one family, downwards: before the target in list and tree alike.
  ASSERT_TRUE(window.DropNode(Node("Kunden.Kunden", nkForm), Node("Kunden.Umsatz", nkReport)));
  // Taking the form out first shifts the target: Umsatz moves from list index 4 to 3, and the form
  // goes in at 3, right before it. Inserting at 4 would put it behind Umsatz. In the tree the
  // table node makes each position one higher.
  EXPECT_EQ(ChildTexts(Node("Kunden", nkFamily)), "Kunden,Kundenliste,Rechnungen,Start,Kunden,Umsatz");
  EXPECT_EQ(ElementNames(*project.FindFamily("Kunden")), "Kundenliste,Rechnungen,Start,Kunden,Umsatz");
}

// Artikel is added last, giving Kunden, Rechnungen, Artikel. The first case moves a family down,
// the second moves one up and starts from the order the first left behind.
TEST_F(ProjectWindowTest, AFamilyDroppedOnAnotherGoesBeforeItInListAndTree) {
  window.SelectNode(Node("Rechnungen", nkFamily));
  ASSERT_TRUE(window.AddTable(dir.File("Daten/Artikel.dat"), false));
  struct TCase {
    const char* Source;
    const char* Target;
    const char* Order;
  };
  for (const TCase& c : {TCase{"Kunden", "Artikel", "Rechnungen,Kunden,Artikel"},
                         TCase{"Artikel", "Rechnungen", "Artikel,Rechnungen,Kunden"}}) {
    SCOPED_TRACE(c.Source);
    ASSERT_TRUE(window.DropNode(Node(c.Source, nkFamily), Node(c.Target, nkFamily)));
    // Datenmodell is no family, so it stays first and tree positions are one ahead of the
    // project's list.
    EXPECT_EQ(ChildTexts(window.Tree()->topLevelItem(0)), std::string("Datenmodell,") + c.Order);
    const auto reloaded = Reloaded();
    std::string order;
    for (int32_t i = 0; i < reloaded->FamilyCount(); ++i) order += (i ? "," : "") + reloaded->Families(i).Name;
    EXPECT_EQ(order, c.Order);
  }
}

TEST_F(ProjectWindowTest, ANewJobIsWrittenFromTheTemplateAndAddedForDesign) {
  window.SelectNode(Node("Rechnungen", nkTable));
  const std::string path = dir.File("Rechnungen-Datenbankjob.job");
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Kundenliste.job"))); // names an element
  driver.AnswerMessage(IdYes);                                               // overwrite it
  driver.AnswerMessage(IdOk);
  driver.AnswerSaveFile(QString::fromStdString(path));
  int designed = 0;
  window.OnDesignElement = [&] { ++designed; };
  ASSERT_TRUE(window.NewElement(TLmxNewElement::Job));
  ASSERT_EQ(driver.Records().size(), 4U);
  EXPECT_EQ(driver.Records()[2].Text,
            "Es existiert bereits ein Projektelement mit diesem Namen. Geben Sie bitte einen eindeutigen Bezeichner an.");
  EXPECT_EQ(designed, 1);
  EXPECT_EQ(nvxtest::ReadText(dir.File("Kundenliste.job")), "") << "refused names are not written";
  const std::string bytes = nvxtest::ReadText(path);
  EXPECT_EQ(bytes, LmxJobTemplate("Rechnungen"));
  // Code page 1252 with CR LF after every line, the family named in line 2.
  EXPECT_EQ(bytes.substr(0, 48), ".REPORT\r\n..Datenbankjob f\xFCr Tabelle Rechnungen\r\n");
  EXPECT_NE(bytes.find(".FONT \xDCs1=Arial,24,b\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("=>Seite $Seite\r\n\r\n..\r\n.DATEN\r\n"), std::string::npos);
  // 19 is the last line's 17 characters and its CR LF, so the text does not end without a line
  // break.
  EXPECT_EQ(bytes.substr(bytes.size() - 19), "=>Zusammenfassung\r\n");
  size_t lines = 0;
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 38U);
  EXPECT_EQ(bytes.find('\n', 0), bytes.find("\r\n") + 1) << "no bare LF";
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Rechnungen")), "Rechnungen,Umsatz,Rechnungen-Datenbankjob");
}

// The save dialog's own "replace?" answered yes must not hand a new element
// the file of another: the choice is refused as a taken name is, however the
// path names that file.
TEST_F(ProjectWindowTest, ANewElementNeverTakesAnotherElementsFile) {
  TLmxProjectFamily& customers = *project.FindFamily("Kunden");
  // The element's name, Kundenbericht, differs from the file's stem, so a check of names alone
  // would let the choice through; the refusal has to come from the file.
  auto& report = projectwndtest::AddSampleElement<TLmxProjectReport>(customers, "Kundenbericht",
                                                                      dir.File("Kunden-Bericht.ber"));
  nvxtest::WriteText(report.FileName, "BERICHT");
  struct TCase {
    const char* Stored; // the report's file as the project names it
    const char* Chosen;
  };
  // The same path, a detour through another folder, and a path that differs in case only: paths
  // are brought to one form before they are compared, and case does not count.
  const TCase cases[] = {{"Kunden-Bericht.ber", "Kunden-Bericht.ber"},
                         {"Kunden-Bericht.ber", "Daten/../Kunden-Bericht.ber"},
                         {"KUNDEN-BERICHT.BER", "Kunden-Bericht.ber"}};
  window.SelectNode(Node("Kunden", nkFamily));
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chosen);
    report.FileName = dir.File(c.Stored);
    // By the next round the new element's name is taken, so each round gets its own: Neu1, Neu2,
    // Neu3.
    const std::string fresh = dir.File("Neu" + std::to_string(++number) + ".ber");
    // A driver of its own starts with no records, so each round can expect exactly four.
    platform::ui::ModalDriver local;
    local.AnswerSaveFile(QString::fromStdString(dir.File(c.Chosen)));
    local.AnswerMessage(IdYes); // replace it
    local.AnswerMessage(IdOk);
    local.AnswerSaveFile(QString::fromStdString(fresh));
    EXPECT_TRUE(window.NewElement(TLmxNewElement::Report));
    EXPECT_EQ(nvxtest::ReadText(dir.File("Kunden-Bericht.ber")), "BERICHT") << "the other element's file is kept";
    ASSERT_EQ(local.Records().size(), 4U);
    EXPECT_EQ(local.Records()[2].Caption, "Information");
    EXPECT_EQ(local.Records()[2].Text,
              "Es existiert bereits ein Projektelement mit diesem Namen. Geben Sie bitte einen eindeutigen Bezeichner an.");
    // Six bytes of magic, two of version and two empty lengths of two make 12.
    EXPECT_EQ(nvxtest::ReadText(fresh), std::string("WNVXRP\x3B\0\0\0\0\0", 12)) << "a new name goes through";
  }
}

// The save dialog proposes family name, "-" and the kind's word where that
// file is free; else the first number after it that is free: no file there,
// no element's file, no element of that name.
TEST_F(ProjectWindowTest, ANewElementIsProposedAFreeFile) {
  struct TCase {
    TLmxNewElement Kind;
    const char* Base;
    const char* Extension;
  };
  const TCase cases[] = {{TLmxNewElement::EmptyForm, "Kunden-Formular", ".frm"},
                         {TLmxNewElement::FormWithFields, "Kunden-Formular", ".frm"},
                         {TLmxNewElement::Module, "Kunden-Modul", ".mod"},
                         {TLmxNewElement::Job, "Kunden-Datenbankjob", ".job"},
                         {TLmxNewElement::Report, "Kunden-Bericht", ".ber"}};
  TLmxProjectFamily& customers = *project.FindFamily("Kunden");
  std::filesystem::create_directories(dir.File("anders"));
  // Answers the save dialog with no file, which cancels it: NewElement returns false, nothing is
  // created, and the path the dialog proposed is read from its record. Without a dialog the result
  // is an empty text.
  const auto proposed = [&](TLmxNewElement Kind) {
    window.SelectNode(Node("Kunden", nkFamily));
    platform::ui::ModalDriver local;
    local.AnswerSaveFile(std::nullopt);
    EXPECT_FALSE(window.NewElement(Kind));
    return local.Records().empty() ? std::string() : local.Records().front().Text.toStdString();
  };
  int taken = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Base);
    const std::string base = c.Base;
    // Both form kinds share base and extension, so the set-up runs for the first only; the second
    // finds the file there and goes straight to the last check.
    if (!std::filesystem::exists(dir.File(base + c.Extension))) {
      EXPECT_EQ(proposed(c.Kind), dir.File(base + c.Extension)) << "free: kept";
      // Another element's file, a file of no element, an element's name.
      projectwndtest::AddSampleElement<TLmxProjectModule>(customers, "Vergeben" + std::to_string(++taken), dir.File(base + c.Extension));
      nvxtest::WriteText(dir.File(base + "1" + c.Extension), "");
      projectwndtest::AddSampleElement<TLmxProjectModule>(customers, base + "2", dir.File("anders/" + std::to_string(taken) + ".mod"));
    }
    // Kunden-Formular.frm belongs to an element, Kunden-Formular1.frm exists, and Kunden-Formular2
    // is an element whose file is elsewhere, so 3 is the first free number. The extra elements are
    // modules throughout: their kind plays no part.
    EXPECT_EQ(proposed(c.Kind), dir.File(base + "3" + c.Extension));
  }
}

TEST_F(ProjectWindowTest, NewModulesAndReportsAndTheOwnJobTemplate) {
  window.SelectNode(Node("Kunden", nkFamily));
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Neu.mod")));
  ASSERT_TRUE(window.NewElement(TLmxNewElement::Module));
  EXPECT_EQ(nvxtest::ReadText(dir.File("Neu.mod")),
            "..Modul f\xFCr Tabelle Kunden\r\n.SV 1\r\n..Strenge Typ-Pr\xFC" "fung bei Zuweisung an Variable\r\n");
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Bericht.ber")));
  ASSERT_TRUE(window.NewElement(TLmxNewElement::Report));
  // The order and the selection as two empty strings after magic and version 59.
  EXPECT_EQ(nvxtest::ReadText(dir.File("Bericht.ber")), std::string("WNVXRP\x3B\0\0\0\0\0", 12));
  std::filesystem::create_directories(dir.File("programm"));
  // The three lines end in LF, in CR and in nothing; the job gets CR LF after each. A new.job in
  // ProgramFolder replaces the built-in template.
  nvxtest::WriteText(dir.File("programm/new.job"), "Eigene Zeile\nZweite\rDritte");
  window.ProgramFolder = dir.File("programm");
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Eigen.job")));
  ASSERT_TRUE(window.NewElement(TLmxNewElement::Job));
  EXPECT_EQ(nvxtest::ReadText(dir.File("Eigen.job")), "Eigene Zeile\r\nZweite\r\nDritte\r\n");
  // A form needs the frame's form writer; without a table there is a message and no file.
  window.OnWriteForm = [](const std::string& Path, nvx::dataset::TNvxTable*) { nvxtest::WriteText(Path, "F"); };
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Voll.frm")));
  driver.AnswerMessage(IdOk);
  // No form is written when the table cannot be opened, and the list below has no Voll.
  EXPECT_FALSE(window.NewElement(TLmxNewElement::FormWithFields));
  EXPECT_EQ(LastMessage(), "Die Tabelle Kunden.dat kann nicht geöffnet werden.");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Voll.frm")));
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Kunden")), "Kunden,Kundenliste,Start,Neu,Bericht,Eigen");
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectWindowTest, WhileDebuggingTheEditingCommandsAreDisabledAndOpenStays) {
  // A job is selected because each command in the list must be enabled there when not debugging;
  // on a family node ActDeleteFile is off.
  window.SelectNode(Node("Kunden.Kundenliste", nkJob));
  QAction* const editing[] = {window.ActRemove,  window.ActDeleteFile, window.ActAddTable,  window.ActAddForm,
                              window.ActAddJob,  window.ActNewTable,   window.ActNewJob,    window.ActNewReport,
                              window.ActDesign,  window.ActPasswords,  window.ActNewModule, window.ActAddRelationTable};
  // Back to false at the end shows that the commands return, not just that they go off.
  for (bool debugging : {false, true, false}) {
    SCOPED_TRACE(debugging);
    window.SetDebugging(debugging);
    for (QAction* action : editing) EXPECT_EQ(action->isEnabled(), !debugging) << action->text().toStdString();
    EXPECT_TRUE(window.ActOpen->isEnabled());
  }
  window.SetDebugging(true);
  EXPECT_FALSE(window.RenameNode(Node("Kunden.Kundenliste", nkJob), "Anders"));
  // The project and family nodes cannot be opened.
  window.SetDebugging(false);
  window.SelectNode(Node("Kunden", nkFamily));
  EXPECT_FALSE(window.ActOpen->isEnabled());
  EXPECT_FALSE(window.ActDeleteFile->isEnabled());
  EXPECT_TRUE(window.ActRemove->isEnabled());
}

TEST_F(ProjectWindowTest, ProjectPasswordsAreSetFromTheDialog) {
  struct TCase {
    const char* Password;
    const char* Key;
    const char* Admin;
    std::vector<std::string> Messages;
  };
  // The rows act on one project in turn. The key is taken as decimal or, after $, as hexadecimal,
  // so $10 and 16 are the same key and the second row reports no change. The third clears
  // everything. The leading empty text in Messages is the dialog's own record.
  const TCase cases[] = {
      {"geheim", "$10", "chef",
       {"", "Das Projekt ist nun durch das Administrator-Passwort gesperrt.", "Das Master-Passwort wurde geändert."}},
      {"geheim", "16", "chef", {""}},
      {"", "", "", {"", "Das Administrator-Passwort wurde aufgehoben.", "Das Master-Passwort wurde aufgehoben."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Password);
    platform::ui::ModalDriver inner;
    // The cast relies on EditProjectPasswords showing exactly this dialog. Both fields of each
    // pair are filled alike, and accept sets the result that is returned.
    inner.AnswerDialog([&](QDialog& Shown) {
      auto& dialog = static_cast<shell::dialogs::TLmxProjectPasswordsDialog&>(Shown);
      dialog.EditPassword->setText(c.Password);
      dialog.EditPassword2->setText(c.Password);
      dialog.EditKey->setText(c.Key);
      dialog.EditKey2->setText(c.Key);
      dialog.EditAdmin->setText(c.Admin);
      dialog.EditAdmin2->setText(c.Admin);
      dialog.accept();
      return Shown.result();
    });
    // Starts at 1 because entry 0 is the dialog and needs no message answer.
    for (size_t i = 1; i < c.Messages.size(); ++i) inner.AnswerMessage(IdOk);
    window.EditProjectPasswords();
    std::vector<std::string> texts;
    for (const auto& record : inner.Records())
      texts.push_back(record.Kind == platform::ui::TModalRequestKind::Message ? record.Text.toStdString() : "");
    EXPECT_EQ(texts, c.Messages);
    EXPECT_EQ(project.GetMasterPassword(), c.Password);
    EXPECT_EQ(project.MasterKey, *c.Key ? 16 : 0);
    EXPECT_EQ(project.GetAdministratorPassword(), c.Admin);
    EXPECT_TRUE(window.Modified);
  }
}

TEST_F(ProjectWindowTest, TheTreeRenamesByEditingAndOpensOrDesignsByKeyAndDoubleClick) {
  QTreeWidgetItem* job = Node("Kunden.Kundenliste", nkJob);
  window.SelectNode(job);
  // For the refused 1abc; the second text is valid and brings no message.
  driver.AnswerMessage(IdOk);
  // Setting a node's text raises the tree's change signal, so the window treats it as a typed
  // name: a refused one is put back, an accepted one reaches the element.
  job->setText(0, "1abc"); // what an in-place edit commits
  EXPECT_EQ(job->text(0), "Kundenliste");
  job->setText(0, "Liste");
  EXPECT_EQ(project.FindFamily("Kunden")->Elements(1).Name, "Liste");
  EXPECT_FALSE(Node("Kunden", nkFamily)->flags() & Qt::ItemIsEditable);

  std::vector<std::string> calls;
  window.OnOpenElement = [&] { calls.push_back("open"); };
  window.OnDesignElement = [&] { calls.push_back("design"); };
  // The double clicks need a laid-out tree, as their position is taken from the row's rectangle.
  window.show();
  QTest::keyClick(window.Tree(), Qt::Key_Return);
  const QPoint at = window.Tree()->visualItemRect(job).center();
  QTest::mouseDClick(window.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(window.Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "open", "design"}));
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectWindowTest, UnavailableNodesAreMarkedOnceAndRemovalMakesThemAvailableFirst) {
  QTreeWidgetItem* report = Node("Rechnungen.Umsatz", nkReport);
  window.SetAvailable(report, false);
  // The second call for the same state must not add the marker again, and making the node
  // available removes it whole.
  window.SetAvailable(report, false);
  EXPECT_EQ(report->text(0), "Umsatz (nicht verfügbar)");
  window.SetAvailable(report, true);
  EXPECT_EQ(report->text(0), "Umsatz");
  window.SetAvailable(report, false);
  driver.AnswerMessage(IdYes);
  // The marker is in the node's text at this point, so it must not get into the name by which the
  // element is found.
  EXPECT_TRUE(window.RemoveNodeElement(window.NodeQualifiedName(report), nkReport, false));
  EXPECT_EQ(ElementNames(*Reloaded()->FindFamily("Rechnungen")), "Rechnungen");
}

TEST_F(ProjectWindowTest, FormModulesGetADefaultNameAndLoseAMissingFile) {
  auto& form = static_cast<TLmxProjectForm&>(*project.FindElement("Rechnungen.Rechnungen"));
  form.Module().FileName = dir.File("fehlt.mod");
  auto& customers = static_cast<TLmxProjectForm&>(*project.FindElement("Kunden.Kunden"));
  // Only a file that is not there is dropped: fehlt.mod is cleared, Modul_Kunden.mod exists and is
  // kept.
  TLmxProjectWindow::FixFormModules(project);
  EXPECT_EQ(form.Module().Name, "Modul_Rechnungen");
  EXPECT_EQ(form.Module().FileName, "");
  EXPECT_EQ(customers.Module().FileName, dir.File("Modul_Kunden.mod"));
  // EnsureFormModule writes the template where the default puts it.
  window.EnsureFormModule(form);
  EXPECT_EQ(nvxtest::ReadText(dir.File("Modul_Rechnungen.mod")),
            "..formulargebundenes Modul f\xFCr Formular Rechnungen\r\n.SV 1\r\n..Strenge Typ-Pr\xFC"
            "fung bei Zuweisung an Variable\r\n");
  EXPECT_TRUE(window.Modified);
}

TEST_F(ProjectWindowTest, TablesAreAddedWhenTheFrameAcceptsThemAndNeverTwice) {
  // The handler reads accept by reference, so the test can switch the frame's answer between
  // calls; a + in offered marks a table to be created.
  bool accept = false;
  std::vector<std::string> offered;
  window.OnAddTable = [&](TLmxProjectFamily& Family, bool& Accepted, bool Create) {
    offered.push_back(Family.Name + (Create ? "+" : ""));
    EXPECT_EQ(Family.Position, tpProject);
    Accepted = accept;
  };
  const std::string bytes = ProjectBytes();
  const QString artikel = QString::fromStdString(dir.File("Daten/Artikel.dat"));
  driver.AnswerOpenFile(artikel);
  window.ActAddTable->trigger();
  EXPECT_EQ(ProjectBytes(), bytes) << "refused by the frame";
  EXPECT_EQ(ChildTexts(window.Tree()->topLevelItem(0)), "Datenmodell,Kunden,Rechnungen");

  accept = true;
  // Another folder and capitals do not make another table: the name is compared without case. The
  // refusal comes before OnAddTable, as offered below has no entry for it.
  driver.AnswerOpenFile(QString::fromStdString(dir.File("anders/KUNDEN.dat")));
  driver.AnswerMessage(IdOk);
  window.ActAddTable->trigger();
  EXPECT_EQ(LastMessage(), "Eine Tabelle mit diesem Namen ist bereits im Projekt enthalten: '" +
                               dir.File("anders/KUNDEN.dat") + "'");
  // A relation table asks first; Cancel stops.
  driver.AnswerMessage(platform::ui::IdCancel);
  window.ActAddRelationTable->trigger();
  EXPECT_EQ(LastMessage().substr(0, 38), "Relationstabellen im Projekt sind nur ");
  driver.AnswerOpenFile(artikel);
  window.ActAddTable->trigger();
  driver.AnswerSaveFile(QString::fromStdString(dir.File("Daten/Lager")));
  window.ActNewTable->trigger();
  // Artikel appears twice, once refused and once accepted.
  EXPECT_EQ(offered, (std::vector<std::string>{"Artikel", "Artikel", "Lager+"}));
  EXPECT_EQ(ChildTexts(window.Tree()->topLevelItem(0)), "Datenmodell,Kunden,Rechnungen,Artikel,Lager");
  const auto reloaded = Reloaded();
  ASSERT_EQ(reloaded->FamilyCount(), 4);
  // The chosen name had no extension, so .dat was added.
  EXPECT_EQ(reloaded->Families(3).FileName, dir.File("Daten/Lager.dat"));
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
