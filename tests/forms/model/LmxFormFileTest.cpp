// Form files of versions 43 to 59 built from the layout tables, read into the
// model and written as version 59; refusals, damaged files and saving.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/model/LmxMask.h"
#include "tests/forms/model/FormBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace nvx::forms {
namespace {

using test::FormBytes;

// AllElements writes 24 elements onto the page; E23 is the connection field
// (with two inner elements), E26 the page control (with one).
constexpr int kPageElements = 24;

// Every element kind as version Version stores it, names E1, E2, ...
void AllElements(FormBytes& b, int16_t Version, int& Serial) {
  // Serial is shared with the caller and runs on through the inner elements as well, so each name
  // occurs once on the page and FindElement can tell them apart. Order matters: the linked logo
  // has to be E8 and the embedded one E9.
  auto common = [&](int16_t TypeCode, int16_t SubKind = 0) -> FormBytes& {
    return b.I16(TypeCode).Common(Version, "E" + std::to_string(++Serial), SubKind);
  };
  auto input = [&](int16_t TypeCode, int16_t SubKind = 0) -> FormBytes& {
    return common(TypeCode, SubKind).Column("Spalte").InputPart(Version);
  };
  common(etLabel).U8(1).U8(1).Str("Beschriftung");
  common(etFrame).U8(0).U8(0).Str("Rahmen");
  common(etExpression).U8(2).U8(1).I16(2).I16(1).Str("Summe");
  // The second word is 0, so no text stands before the action; with a 1, as in EveryKindForm.h, a
  // text follows.
  common(etReference).U8(0).U8(1).I16(1).I16(0).Action(atUrl, "http://example.org/");
  common(etFormattedText).U8(0).U8(0).I32(3).U8('a').U8('b').U8('c');
  common(etLine).I16(2).I16(1).I16(0);
  common(etMacro).I16(1).Str("Los").Str("Modul.Los").Str("").I16(-1).Raw(test::SmallBitmap(3, 2));
  // The second word tells the two logos apart: 1 is followed by a file name, 2 by the picture
  // itself, which has a type text in front from version 54.
  common(etLogo).I16(1).I16(1).Str("bilder\\logo.bmp").Action(0, "");
  common(etLogo).I16(2).I16(2);
  if (Version >= 54) b.Str("bmp");
  b.Raw(test::SmallBitmap(2, 2)).Action(atUrl, "http://example.org/logo");
  common(etCard).Str("k1").Str("k2").I32(1).Str("Karte").Action(atMacro, "Modul.Karte");
  common(etTimer);
  if (Version >= 51) b.U8(1);
  b.I32(50).Action(atMacro, "Modul.Tick");
  common(etHTMLCommand).Str("<b>");
  common(etFormat);
  input(etInput);
  input(etLink).Str("LinkForm").I16(3);
  input(etRelation).Str("").I16(0);
  input(etSelection, 5).I32(2).Str("rot").Str("blau");
  input(etAutoNo);
  input(etYesNo, 3).Str("Bezahlt");
  input(etDateTime).U8(1).U8(1).U8(1).F64(0).F64(0);
  common(etMemo, 1).Column("Notiz").Str("").U8(1);
  if (Version >= 46) b.U8(0);
  if (Version >= 55) b.U8(1).U32(clWindow);
  common(etPicture, 1).Column("Bild").Str("").I16(1).U8(1);
  // A connection field with a sub-form of its own (one caption page, one field page).
  common(etConnection).Str("Posten").I16(255).Str("Nr");
  if (Version >= 48) b.U32(clBtnFace);
  if (Version >= 50) b.Str("").Action(atMacro, "Modul.Betreten");
  // The sub-form is a whole form stream without the file head: its own head, two pages and a tail
  // that follows the same version rules.
  b.FormHead(2);
  for (const char* page : {"Titel", "Felder"}) {
    b.PageHead(page, ptFormPage).I16(1);
    if (page[0] == 'T')
      common(etLabel).U8(0).U8(0).Str("Menge");
    else
      input(etInput);
  }
  b.FormTail(Version);
  // A page control with one page holding a label.
  common(etPageControl);
  if (Version >= 49) b.I16(0);
  if (Version >= 56) b.U8(1);
  if (Version >= 58) b.I32(2);
  // Pages of a page control have no type word, so PageHead is called without one.
  b.I16(1).PageHead("Reiter");
  b.I16(1);
  common(etLabel).U8(0).U8(0).Str("Innen");
}

// A form file: a form page with every element kind, then a group page with a
// label; below version 48 each page's elements follow its record.
std::vector<uint8_t> FormFile(int16_t Version) {
  FormBytes b;
  b.FileHead(Version).FormHead(2);
  int serial = 0;
  FormBytes elements;
  AllElements(elements, Version, serial);
  // A form page has nothing between its record and its elements, so one order serves all versions.
  b.PageHead("Seite 1", ptFormPage).I16(kPageElements).Raw(elements.Bytes);
  b.PageHead("Gruppe", ptGroupPage);
  // From version 48 the count and the elements stand before the group expression, below 48 after
  // it. The expression is therefore written between the two conditions, of which exactly one
  // applies.
  if (Version >= 48) b.I16(1).I16(etLabel).Common(Version, "G1").U8(0).U8(0).Str("Gruppe");
  b.Str("Kunde");
  if (Version < 48) b.I16(1).I16(etLabel).Common(Version, "G1").U8(0).U8(0).Str("Gruppe");
  b.FormTail(Version);
  return b.Bytes;
}

// The folder of Name is what relative picture names are resolved against. Nothing has to exist
// there, since the bytes are passed in.
int16_t Load(TLmxMask& Form, const std::vector<uint8_t>& Bytes, std::string_view Name = "/forms/Kunden.frm") {
  return ReadFormFileBytes(Form, Bytes, Name);
}

TEST(LmxFormFile, EveryVersionReadsAndIsWrittenAsVersion59) {
  // The versions lie on both sides of layout changes: 47 still has the elements after the group
  // expression, 50 has the connection's action but neither the page control's AlignClient (from
  // 56) nor its TabFontNo (from 58).
  for (int16_t version : {43, 47, 50, 55, 58, 59}) {
    SCOPED_TRACE(version);
    const auto file = FormFile(version);
    TLmxMask form;
    ASSERT_EQ(Load(form, file), version);
    ASSERT_EQ(form.PageCount(), 2);
    EXPECT_EQ(form.GetPage(0).ElementCount(), kPageElements);
    auto& group = dynamic_cast<TLmxGroupPage&>(form.GetPage(1));
    EXPECT_EQ(group.GroupExpression, "Kunde");
    EXPECT_EQ(group.GetElement(0).Name, "G1");
    EXPECT_EQ(form.ShowSortOrderBox, version > 43 ? 1 : 0);
    EXPECT_EQ(form.GetPage(0).GetElement(0).Anchors, 24) << "below 45 left and top are set as bits";
    EXPECT_EQ(form.ValidityErrorMessage, "msg");
    auto* logo = dynamic_cast<TLmxLogoField*>(form.FindElement("E8"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->FileName, "/forms/bilder/logo.bmp");
    auto* embedded = dynamic_cast<TLmxLogoField*>(form.FindElement("E9"));
    EXPECT_EQ(embedded->Picture.Class, TLmxPictureClass::Bitmap);
    EXPECT_EQ(embedded->Action.Text, "http://example.org/logo");
    auto* control = dynamic_cast<TLmxPageControlElement*>(form.GetPage(0).Elements.back().get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->TabFontNo, version >= 58 ? 2 : 0);
    EXPECT_EQ(control->AlignClient, version >= 56 ? 1 : 0);
    // The inner label is not among the page's own elements, so the form's search has to go down
    // into the page control.
    EXPECT_NE(form.FindElement(control->GetPage(0).GetElement(0).Name), nullptr);
    // Index 22 is the 23rd element, the connection field E23; its inner elements take the next two
    // numbers but no place on this page.
    auto* grid = dynamic_cast<TLmxConnectionField*>(form.GetPage(0).Elements[22].get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->SubForm()->PageCount(), 2);
    EXPECT_EQ(grid->Action.Text, version >= 50 ? "Modul.Betreten" : "");

    // Written as version 59 and read again, the form says the same.
    const auto written = FormFileBytes(form, "/forms");
    // The six letters of the file mark take bytes 0 to 5, so byte 6 is the low byte of the version
    // word.
    EXPECT_EQ(written[6], 59);
    TLmxMask again;
    ASSERT_EQ(Load(again, written), 59);
    // A second write must give the same bytes whatever version came first. Comparing with the
    // source file only makes sense for version 59, whose layout is the one written.
    EXPECT_EQ(FormFileBytes(again, "/forms"), written);
    if (version == kFormVersion) {
      EXPECT_EQ(written, file) << "a version-59 file round-trips byte for byte";
    }
  }
}

TEST(LmxFormFile, Version47ElementsFollowEachPageRecord) {
  // Two pages, the second a group page: each page's elements follow its
  // record (after the group expression), with their own count.
  FormBytes b;
  b.FileHead(47).FormHead(2);
  b.PageHead("Eins", ptFormPage).I16(1).I16(etLabel).Common(47, "A").U8(0).U8(0).Str("a");
  b.PageHead("Gruppe", ptGroupPage).Str("Ort").I16(2);
  b.I16(etLabel).Common(47, "B").U8(0).U8(0).Str("b");
  // It counts among the two elements announced, but the reader adds nothing for it. Were a body
  // read for it, the form's tail would be taken for element data.
  b.I16(etSubreport);  // creates nothing and has no body
  b.FormTail(47);
  TLmxMask form;
  Load(form, b.Bytes);
  ASSERT_EQ(form.PageCount(), 2);
  EXPECT_EQ(form.GetPage(0).GetElement(0).Name, "A");
  auto& group = dynamic_cast<TLmxGroupPage&>(form.GetPage(1));
  EXPECT_EQ(group.GroupExpression, "Ort");
  EXPECT_TRUE(group.GroupText2.empty());
  ASSERT_EQ(group.ElementCount(), 1);
  EXPECT_EQ(dynamic_cast<TLmxLabelElement&>(group.GetElement(0)).Caption, "b");
}

TEST(LmxFormFile, RefusedFilesGiveTheirMessagesWithTheNameWithoutFolder) {
  // Only the file head is written, so the version has to be refused before anything more is read;
  // otherwise a read error would take the place of the message.
  auto withVersion = [](int16_t version) {
    FormBytes b;
    b.FileHead(version);
    return b.Bytes;
  };
  auto wrongMagic = FormFile(59);
  wrongMagic[4] = 'R';
  wrongMagic[5] = 'P';  // "WNVXRP"
  // The umlauts are single Latin-1 bytes. The literals are split after \xF6 because a hex escape
  // takes in all hex digits that follow, and the f of the next piece would be one.
  const struct {
    std::vector<uint8_t> Bytes;
    std::string Message;
  } cases[] = {
      {withVersion(42),
       "Alte Version der Formulardatei Kunden.frm.\r\nNorvex Studio setzt Formulardateien von LMX 3 voraus. Bitte "
       "\xF6"
       "ffnen Sie das Formular in LMX 3, \xE4"
       "ndern Sie es etwas ab und speichern Sie es dann wieder."},
      {withVersion(60),
       "Das Formular Kunden.frm wurde mit einer neueren Norvex Studio Version bearbeitet und kann daher nicht ge\xF6"
       "ffnet werden.\r\nInstallieren Sie bitte die aktuellste Norvex Studio Version oder wenden Sie sich an den "
       "Hersteller."},
      {wrongMagic, "Wrong form file type."},
      {{'W', 'N'}, "Wrong form file type."},
  };
  for (const auto& c : cases) {
    TLmxMask form;
    try {
      Load(form, c.Bytes, "/tmp/irgendwo/Kunden.frm");
      ADD_FAILURE() << c.Message;
    } catch (const ELmxMask& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  FormBytes badPage;
  // Nothing follows the page type 9, so the kind has to be checked before the page record is read.
  badPage.FileHead(59).FormHead(1).I16(9);
  TLmxMask form;
  try {
    Load(form, badPage.Bytes);
    ADD_FAILURE();
  } catch (const ELmxMask& e) {
    EXPECT_EQ(e.Message(), "Unbekannter Typ f\xFCr Masken-Seite.");
  }
}

TEST(LmxFormFile, AFileCutAtAnyByteIsAReadErrorNeverACrash) {
  for (int16_t version : {47, 59}) {
    const auto file = FormFile(version);
    // The loop ends one byte short of the whole file, so even a cut in the last word of the tail
    // must be noticed.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      TLmxMask form;
      const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      try {
        Load(form, part);
        ADD_FAILURE() << "version " << version << " cut at " << cut << " was accepted";
      } catch (const platform::Exception&) {
      }
    }
  }
}

TEST(LmxFormFile, LinkedLogoIsStoredRelativeAndResolvesWhereTheFileIsCopied) {
  nvxtest::TempDir dir;
  const std::string first = dir.File("eins");
  const std::string second = dir.File("zwei/tiefer");
  // The picture itself is never created: saving and loading deal only with its name.
  std::filesystem::create_directories(first + "/bilder");
  std::filesystem::create_directories(second);

  TLmxMask form;
  auto page = std::make_unique<TLmxMaskPage>();
  auto logo = std::make_unique<TLmxLogoField>();
  logo->Name = "Logo1";
  logo->FileName = first + "/bilder/firma.gif";
  page->AddElement(std::move(logo));
  form.AddPage(std::move(page));
  SaveFormFile(form, first + "/Kunden.frm");
  EXPECT_EQ(dynamic_cast<TLmxLogoField&>(form.GetPage(0).GetElement(0)).FileName, first + "/bilder/firma.gif")
      << "the model in memory keeps the absolute name";

  std::ifstream in(first + "/Kunden.frm", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string stored = "bilder\\firma.gif";
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end()), bytes.end());

  std::filesystem::copy_file(first + "/Kunden.frm", second + "/Kunden.frm");
  TLmxMask copy;
  EXPECT_EQ(LoadFormFile(copy, second + "/Kunden.frm"), 59);
  // The folder now comes from the copy's place, which shows that no absolute path was stored.
  // There is no bilder folder beside the copy, and loading does not need one.
  EXPECT_EQ(dynamic_cast<TLmxLogoField&>(copy.GetPage(0).GetElement(0)).FileName, second + "/bilder/firma.gif");
}

TEST(LmxFormFile, AFailedSaveLeavesTheOldFile) {
  nvxtest::TempDir dir;
  const std::string name = dir.File("Kunden.frm");
  const auto old = FormFile(59);
  // The unnamed stream is destroyed at the end of this statement, so the bytes are in the file
  // before the folder is made read-only.
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  // Without write permission on the folder no file can be created or renamed in it. The bits are
  // put back before the content is checked, so the folder can be cleaned up again.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  // Root is not bound by permission bits, so the save runs without those rights. The result is 0
  // for the expected error, 1 when the save went through and 2 when the message lacks the name or
  // the reason.
  const int saved = nvxtest::RunUnprivileged([&] {
    TLmxMask form;
    form.BuildStandardForm(nullptr);
    try {
      SaveFormFile(form, name);
    } catch (const platform::EInOutError& Error) {
      // Which file and why, in the user's words.
      const std::string text = Error.what();
      return text.find(name) != std::string::npos && text.find("Zugriff verweigert") != std::string::npos ? 0 : 2;
    }
    return 1;
  });
  // An EXPECT, so that the folder's permissions are put back even when this fails.
  EXPECT_EQ(saved, 0) << "the save into a read-only folder must fail with an I/O error naming file and reason";
  ::chmod(dir.Path().c_str(), 0755);
  std::ifstream in(name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";
}

TEST(LmxFormFile, OldAnchorsGainLeftAndTopAsBits) {
  struct TCase {
    int16_t Version;
    int16_t Stored;
    int16_t Read;
  };
  // Below version 45 the bits 8 and 16 are joined with OR: 1 becomes 1 | 24 = 25, and 8 becomes
  // 24, where a sum would give 32. From 45 the stored value stands, even 0.
  for (const TCase c : {TCase{43, 24, 24}, TCase{44, 1, 25}, TCase{44, 8, 24}, TCase{44, 2 | 16, 26},
                        TCase{45, 1, 1}, TCase{59, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.Version << " " << c.Stored);
    FormBytes b;
    b.FileHead(c.Version).FormHead(1).PageHead("Eins", ptFormPage).I16(1);
    b.I16(etLabel).Common(c.Version, "A", 0, c.Stored).U8(0).U8(0).Str("a");
    b.FormTail(c.Version);
    TLmxMask form;
    Load(form, b.Bytes);
    EXPECT_EQ(form.GetPage(0).GetElement(0).Anchors, c.Read);
  }
}

// Bytes the reader would refuse (here a page of an unknown kind) never
// replace the file: the save says why and the old file stays.
TEST(LmxFormFile, ASaveTheReaderWouldRefuseLeavesTheOldFile) {
  nvxtest::TempDir dir;
  const std::string name = dir.File("Kunden.frm");
  const auto old = FormFile(59);
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  TLmxMask form;
  auto page = std::make_unique<TLmxMaskPage>();
  // The same type 9 that the reader refuses above, set here on a page in memory, so that it is the
  // save that has to notice it.
  page->PageType = 9;
  form.AddPage(std::move(page));
  try {
    SaveFormFile(form, name);
    ADD_FAILURE() << "saved";
  } catch (const ELmxMask& Error) {
    EXPECT_NE(std::string(Error.what()).find("Kunden.frm"), std::string::npos) << Error.what();
  }
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
}

// A save killed midway leaves its temporary file beside the form; the next
// load or save removes it, but never one a running save still holds.
TEST(LmxFormFile, WhatAKilledSaveLeftGoesAtTheNextLoadOrSave) {
  for (const bool bySave : {false, true}) {
    SCOPED_TRACE(bySave ? "save" : "load");
    nvxtest::TempDir dir;
    const std::string name = dir.File("Kunden.frm");
    TLmxMask form;
    form.BuildStandardForm(nullptr);
    SaveFormFile(form, name);
    // Both names follow the pattern of a save's temporary file, so only the lock tells the
    // abandoned one from the one in use; the backup name lacks the pattern.
    const std::string killed = name + ".~nvxAb12Cd";
    const std::string running = name + ".~nvxZz98Yy";
    const std::string other = name + ".backup";
    for (const std::string& file : {killed, running, other}) std::ofstream(file) << "halb";
    // A flock lock belongs to the open file, not to the process, so this descriptor can play
    // another running save within the same process. Opening for reading is enough to take an
    // exclusive lock.
    const int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    TLmxMask again;
    if (bySave)
      SaveFormFile(form, name);
    else
      LoadFormFile(again, name);
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(running)) << "a running save's file stays";
    EXPECT_TRUE(std::filesystem::exists(other)) << "other files stay";
  }
}

} // namespace
} // namespace nvx::forms
