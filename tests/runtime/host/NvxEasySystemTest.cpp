// The global class ":System" called as the runtime calls it: decimal text
// addition against python3's decimal, text similarity, file searches against
// os.stat, INI lookups against configparser, time zones against zoneinfo,
// SQL on the session's table, drives.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "language/files/NvxRamFiles.h"
#include "runtime/system/NvxEasySystem.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"
#include "tests/runtime/host/HostTestSupport.h"
#include "tests/runtime/host/MemberCallSupport.h"

namespace {

using hosttest::TMemberCall;

// Member ids of ":System".
enum : uint16_t {
  // The numbers have to match the ids under which the class registers its members. Ids 7, 8, 18,
  // 19, 33 and 36 are declared in the tests that use them.
  kSysCloseFindFile = 1, kSysFindFirstFile = 2, kSysFindNextFile = 3, kSysStrAdd = 11, kSysStrComp = 12,
  kSysGetIdent = 14, kSysFlush = 20, kSysUtcToLocal = 24, kSysLocalToUtc = 25, kSysGetDrive = 26, kSysOpenSQL = 31,
  kSysExecSQL = 32, kSysDiskFree = 35, kSysRename = 37, kSysCopyFile = 38
};

class SystemClass : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    // The object works on the session of the host fixture, so it is made after the base set-up,
    // and the class id is looked up by name.
    system = std::make_unique<TSystemEasyObject>(session, ClassIdOfName(kNvxSystemClassName));
  }
  void TearDown() override {
    // The object was built over the session, so it goes before the base fixture takes the session
    // down.
    system.reset();
    HostTest::TearDown();
  }

  std::unique_ptr<TSystemEasyObject> system;
};

// ---- StrAdd and StrComp

TEST(SystemTexts, StrAddAlignsOnTheDecimalPoint) {
  struct Case {
    const char* A;
    const char* B;
    const char* Sum; // nullptr: refused
  };
  // The cases keep pointers into this string, so it has to live as long as they do.
  const std::string forty(40, '9');
  // An empty text counts as 0 and leading zeros are dropped. Signs, letters and a second point are
  // refused. The limit is 40 digits: forty nines plus 0 still fit, plus 1 would need a 41st digit
  // and is refused.
  const Case cases[] = {
      {"12.50", "7.25", "19.75"}, {"999", "1", "1000"}, {"0.5", "0.25", "0.75"}, {"1.5", "2", "3.5"},
      {"", "7", "7"},             {"007", "0", "7"},   {"abc", "1", nullptr},  {"1.2.3", "1", nullptr},
      {"-1", "1", nullptr},       {forty.c_str(), "0", forty.c_str()},         {forty.c_str(), "1", nullptr},
  };
  for (const Case& c : cases) {
    std::string sum;
    const bool added = NvxStrAdd(c.A, c.B, sum);
    EXPECT_EQ(added, c.Sum != nullptr) << c.A << " + " << c.B;
    if (added && c.Sum != nullptr) {
      EXPECT_EQ(sum, c.Sum) << c.A << " + " << c.B;
    }
  }
}

TEST(SystemTexts, StrAddAgreesWithPythonsDecimal) {
  // The fixed seed gives the same thousand pairs in each run, so a failure can be repeated.
  std::mt19937 random(65);
  const auto number = [&random] {
    // Two numbers of up to 9 digits side by side give up to 18, of which the next line keeps a
    // random number from the front, at least one.
    std::string digits = std::to_string(random() % 1000000000u) + std::to_string(random() % 1000000000u);
    digits = digits.substr(0, 1 + random() % digits.size());
    // From 0 to 7 decimals. A sum therefore has at most 19 digits before the point and 7 behind
    // it, well below the limit of 40, so no pair may be refused.
    const size_t decimals = random() % 8;
    if (decimals == 0) return digits;
    std::string fraction;
    for (size_t i = 0; i < decimals; ++i) fraction += static_cast<char>('0' + random() % 10);
    return digits + "." + fraction;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  std::ostringstream script;
  // With a precision of 100 digits Python rounds none of these sums.
  script << "from decimal import Decimal, getcontext\ngetcontext().prec = 100\nfor a, b in [";
  for (int i = 0; i < 1000; ++i) {
    pairs.emplace_back(number(), number());
    // Written from the stored pair, so both sides add the same two texts in the same order.
    script << "('" << pairs.back().first << "','" << pairs.back().second << "'),";
  }
  // The format 'f' keeps exponents out and trailing zeros in: 1.50 + 0.50 prints 2.00, and
  // NvxStrAdd has to give the same text, not just the same value.
  script << "]:\n    print(format(Decimal(a) + Decimal(b), 'f'))\n";
  const std::vector<std::string> expected = hosttest::Lines(hosttest::PythonOutput(script.str()));
  // Without python3 there are no lines, and the loop below would read past the end of the list.
  ASSERT_EQ(expected.size(), pairs.size()) << "python3 did not answer";
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::string sum;
    ASSERT_TRUE(NvxStrAdd(pairs[i].first, pairs[i].second, sum)) << pairs[i].first << " + " << pairs[i].second;
    EXPECT_EQ(sum, expected[i]) << pairs[i].first << " + " << pairs[i].second;
  }
}

TEST(SystemTexts, StrCompMeasuresCommonRuns) {
  struct Case {
    const char* A;
    const char* B;
    double Similarity;
  };
  // The measure is twice the length of the common runs over the length of both texts. Meier and
  // Maier share M and ier, 2 * 4 / 10 = 0.8; abcd and abxd share ab and d, 2 * 3 / 8 = 0.75. Two
  // empty texts have no length to divide by and count as equal.
  const Case cases[] = {
      {"Meier", "Meier", 1.0}, {"", "", 1.0},        {"", "abc", 0.0},        {"abc", "", 0.0},
      {"Meier", "Maier", 0.8}, {"abc", "xyz", 0.0},  {"abcd", "abxd", 0.75},  {"ab", "abab", 2.0 * 2 / 6},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NvxStrComp(c.A, c.B), c.Similarity) << c.A << " ~ " << c.B;
}

TEST_F(SystemClass, TextMembersAnswerThroughTheCallShape) {
  // The call is made as the object is built. The fourth argument is ExtMode, and the fifth is true
  // where the result is a text.
  TMemberCall add(*system, kSysStrAdd, {u"12.50", u"7.25"}, true, true);
  EXPECT_EQ(add.Error(), 0);
  EXPECT_EQ(add.Text(), u"19.75");
  // What NvxStrAdd refuses by returning false becomes an error code of the member.
  TMemberCall carry(*system, kSysStrAdd, {std::u16string(40, u'9'), u"1"}, true, true);
  EXPECT_EQ(carry.Error(), -128) << "a carry out of 40 digits";
  // Both flags are left out here, as the result is a number and the default of ExtMode makes the
  // member work.
  EXPECT_EQ(TMemberCall(*system, kSysStrComp, {u"Meier", u"Maier"}).Real(), 0.8);
}

// ---- file searches

class SystemFiles : public SystemClass {
protected:
  void SetUp() override {
    SystemClass::SetUp();
    // One entry for each thing a search can tell apart: a folder, a plain file, a read-only file
    // and a hidden one.
    folder = dir.File("suche");
    std::filesystem::create_directories(folder + "/Unter");
    Write("a.txt", "hallo", 1700000000);
    // The write permission is taken away after the text is in place, as a read-only file could not
    // be opened for writing.
    Write("b.dat", std::string(1234, 'x'), 1690000002);
    Write(".versteckt", "h", 1680000004);
    ::chmod((folder + "/b.dat").c_str(), 0444);
  }

  void Write(const std::string& Name, const std::string& Text, int64_t Seconds) {
    nvxtest::WriteText(folder + "/" + Name, Text);
    // Access and modification time are both set; the searches compare the modification time.
    const utimbuf times{static_cast<time_t>(Seconds), static_cast<time_t>(Seconds)};
    ASSERT_EQ(::utime((folder + "/" + Name).c_str(), &times), 0);
  }

  // "name size yyyy-mm-dd hh:mm:ss letters folder" of a search answer whose
  // var cells start at First.
  static std::string Entry(TMemberCall& Call, int32_t First) {
    // The six cells hold, in order, the name, size, day number, time in ticks, attribute letters
    // and folder. Date and time are unpacked separately because they come in two cells.
    const TNvxDateParts date = NvxUnpackDate(NvxDayNumberToDate(static_cast<int32_t>(Call.Integer(First + 2))));
    const TNvxTimeParts time = NvxDecodeTimeMs(static_cast<int32_t>(NvxTicksToMs(Call.Integer(First + 3))));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", date.Year, date.Month, date.Day, time.Hour,
                  time.Minute, time.Second);
    return NvxUtf16ToUtf8(Call.Text(First)) + " " + std::to_string(Call.Integer(First + 1)) + " " + stamp + " " +
           NvxUtf16ToUtf8(Call.Text(First + 4)) + " " + NvxUtf16ToUtf8(Call.Text(First + 5));
  }

  // Every entry a search with the attribute letters finds, "." and ".." aside.
  std::vector<std::string> Search(const std::u16string& Letters) {
    std::vector<std::string> found;
    // The test looks at the start of the line alone and includes the blank behind the name, so
    // ".versteckt" is kept while "." and ".." are dropped.
    const auto keep = [&found](const std::string& Entry) {
      if (Entry.rfind(". ", 0) != 0 && Entry.rfind(".. ", 0) != 0) found.push_back(Entry);
    };
    const std::u16string mask = NvxUtf8ToUtf16(folder) + u"/*";
    // The empty texts and zeros are there to give the var cells their types. The first argument
    // lies in cell 2, so behind mask and letters the answer starts at cell 4.
    TMemberCall first(*system, kSysFindFirstFile, {mask, Letters, u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""});
    // The first entry is kept in the loop's own start, through the comma operator, and just when
    // the search found something; otherwise the body never runs.
    for (bool more = first.Integer() == 0 && (keep(Entry(first, 4)), true); more;) {
      // FindNext has no mask and letters in front, so its answer starts at cell 2.
      TMemberCall next(*system, kSysFindNextFile, {u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""});
      more = next.Integer() == 0;
      if (more) keep(Entry(next, 2));
    }
    // Open searches pile up until a limit is reached, so this one is closed even when nothing was
    // found.
    TMemberCall close(*system, kSysCloseFindFile, {});
    // The order of a directory is not fixed, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
  }

  // The same lines from os.stat, for the letters asked for.
  std::vector<std::string> Stat(const std::string& Letters) {
    // Just D and H widen a search: folders and dot names are left out unless asked for. Times are
    // rounded down to even seconds, which matters for Unter, whose time is that of its creation. R
    // means that nobody may write, and a folder has size 0.
    std::vector<std::string> lines = hosttest::Lines(hosttest::PythonOutput(
        "import os, stat, time\nfolder = '" + folder + "'\nletters = '" + Letters +
        "'\nfor name in os.listdir(folder):\n"
        "    st = os.stat(os.path.join(folder, name))\n"
        "    isdir = stat.S_ISDIR(st.st_mode)\n"
        "    if isdir and 'D' not in letters: continue\n"
        "    if name.startswith('.') and 'H' not in letters: continue\n"
        "    attr = 'A' + ('D' if isdir else '') + ('H' if name.startswith('.') else '') + "
        "('' if st.st_mode & 0o222 else 'R')\n"
        "    stamp = time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(st.st_mtime // 2 * 2))\n"
        "    print(name, 0 if isdir else st.st_size, stamp, attr, folder + '/')\n"));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::string folder;
};

TEST_F(SystemFiles, SearchesAgreeWithOsStat) {
  // "ARS" holds neither D nor H, so it has to find the same two files as the empty text.
  for (const std::string letters : {"", "D", "H", "DH", "ARS"}) {
    const std::vector<std::string> expected = Stat(letters);
    // The two plain files are listed for any letters, so an empty list can just mean that the
    // script failed.
    ASSERT_FALSE(expected.empty()) << "python3 did not answer";
    EXPECT_EQ(Search(NvxUtf8ToUtf16(letters)), expected) << "letters " << letters;
  }
}

TEST_F(SystemFiles, SearchFailuresAndLimits) {
  // An existing folder without a matching name and a folder that does not exist are told apart by
  // their results, -2 and -3.
  TMemberCall missing(*system, kSysFindFirstFile,
                      {NvxUtf8ToUtf16(folder) + u"/*.gibtsnicht", u"", u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""});
  EXPECT_EQ(missing.Integer(), -2) << "no name matches";
  TMemberCall noFolder(*system, kSysFindFirstFile,
                       {NvxUtf8ToUtf16(folder) + u"/fehlt/*", u"", u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""});
  EXPECT_EQ(noFolder.Integer(), -3) << "no such folder";
  TMemberCall passive(*system, kSysFindFirstFile,
                      {NvxUtf8ToUtf16(folder) + u"/*", u"", u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""}, false);
  // The name cell keeps the empty text it was given.
  EXPECT_EQ(passive.Text(4), u"") << "without ExtMode nothing is searched";
  TMemberCall close1(*system, kSysCloseFindFile, {});
  TMemberCall close2(*system, kSysCloseFindFile, {});
  // After the closes no search is open for FindNext to go on with, and the member says so with an
  // error rather than a result.
  EXPECT_EQ(TMemberCall(*system, kSysFindNextFile, {u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""}).Error(), -82);

  const std::u16string mask = NvxUtf8ToUtf16(folder) + u"/*.txt";
  // None of these searches is closed, so they stack up: 101 can be open at once, and the next one
  // is refused with -99 as result and as error.
  for (int i = 1; i <= 101; ++i)
    ASSERT_EQ(TMemberCall(*system, kSysFindFirstFile, {mask, u"", u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""})
                  .Integer(),
              0)
        << "search " << i;
  TMemberCall tooDeep(*system, kSysFindFirstFile, {mask, u"", u"", int64_t{0}, int64_t{0}, int64_t{0}, u"", u""});
  EXPECT_EQ(tooDeep.Integer(), -99);
  EXPECT_EQ(tooDeep.Error(), -99);
}

TEST_F(SystemFiles, RenameAndCopyFiles) {
  const std::u16string a = NvxUtf8ToUtf16(folder + "/a.txt");
  const std::u16string c = NvxUtf8ToUtf16(folder + "/c.txt");
  // CopyFile answers 0 for success and a positive code for failure, while Rename below answers 1
  // for success and 0 for failure.
  EXPECT_EQ(TMemberCall(*system, kSysCopyFile, {a, c}).Integer(), 0);
  EXPECT_EQ(nvxtest::ReadText(folder + "/c.txt"), "hallo");
  EXPECT_EQ(TMemberCall(*system, kSysCopyFile, {a, c}).Integer(), 0) << "the target is overwritten";
  EXPECT_EQ(TMemberCall(*system, kSysCopyFile, {NvxUtf8ToUtf16(folder + "/fehlt"), c}).Integer(), 101);
  EXPECT_EQ(TMemberCall(*system, kSysRename, {c, NvxUtf8ToUtf16(folder + "/d.txt")}).Integer(), 1);
  EXPECT_TRUE(std::filesystem::exists(folder + "/d.txt"));
  EXPECT_EQ(TMemberCall(*system, kSysRename, {c, NvxUtf8ToUtf16(folder + "/e.txt")}).Integer(), 0) << "gone already";
  // The result 0 is also that of a failed rename, so it is the file still being there that shows
  // nothing was done.
  EXPECT_EQ(TMemberCall(*system, kSysRename, {NvxUtf8ToUtf16(folder + "/d.txt"), c}, false).Integer(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/d.txt")) << "without ExtMode nothing is renamed";
}

TEST_F(SystemFiles, DirectoryLinesAgreeWithOsStat) {
  enum : uint16_t { kFirstDir = 18, kNextDir = 19 };
  // A line has fixed columns: the name cut or filled to 14 characters, the size right-aligned in
  // 10, then date and time, the letters and the folder. So a.txt is followed by nine blanks, and
  // its size 5 by two blanks and the date.
  const std::vector<std::string> expected = hosttest::Lines(hosttest::PythonOutput(
      "import os, time\nfolder = '" + folder + "'\n"
      "for name in sorted(n for n in os.listdir(folder) if not n.startswith('.') and "
      "os.path.isfile(os.path.join(folder, n))):\n"
      "    st = os.stat(os.path.join(folder, name))\n"
      "    stamp = time.strftime('%d.%m.%Y %H:%M:%S', time.localtime(st.st_mtime // 2 * 2))\n"
      "    letters = ('R' if not st.st_mode & 0o222 else ' ') + '    A'\n"
      "    print(name[:14].ljust(14) + str(st.st_size).rjust(10) + '  ' + stamp + letters + '  ' + folder + '/')\n"));
  // a.txt and b.dat; the folder and the hidden file do not appear, as no letters are given.
  ASSERT_EQ(expected.size(), 2u) << "python3 did not answer";
  std::vector<std::string> lines;
  const std::u16string all = NvxUtf8ToUtf16(folder) + u"/*";
  // An empty text ends the listing. The lines are compared unsorted, so the member has to answer
  // in the order of the names.
  for (std::string line = NvxUtf16ToUtf8(TMemberCall(*system, kFirstDir, {all, u""}, true, true).Text());
       !line.empty(); line = NvxUtf16ToUtf8(TMemberCall(*system, kNextDir, {}, true, true).Text()))
    lines.push_back(line);
  EXPECT_EQ(lines, expected);
  struct Case {
    std::u16string Mask;
    const char16_t* Letters;
    bool ExtMode;
    size_t Found; // index into expected, npos for none
  };
  // In this listing an unknown letter, a missing folder and a call without ExtMode all give the
  // empty text, where FindFirstFile has a code of its own for a missing folder.
  const Case cases[] = {{NvxUtf8ToUtf16(folder) + u"/*.txt", u"", true, 0},
                        {NvxUtf8ToUtf16(folder) + u"/*.dat", u"R", true, 1},
                        {all, u"X", true, std::string::npos},
                        {all, u"", false, std::string::npos},
                        {NvxUtf8ToUtf16(folder) + u"/fehlt/*", u"", true, std::string::npos}};
  for (const Case& c : cases) {
    const std::string line = NvxUtf16ToUtf8(TMemberCall(*system, kFirstDir, {c.Mask, std::u16string(c.Letters)},
                                                       c.ExtMode, true)
                                                .Text());
    EXPECT_EQ(line, c.Found == std::string::npos ? std::string() : expected[c.Found]) << NvxUtf16ToUtf8(c.Mask);
  }
}

TEST_F(SystemFiles, TheRamTextIsAFileNamedRamtext) {
  const std::u16string a = NvxUtf8ToUtf16(folder + "/a.txt");
  const std::u16string kopie = NvxUtf8ToUtf16(folder + "/kopie.txt");
  // The name is taken in any case: RAMTEXT, ramtext and RamText all mean the text in memory, as
  // the target of a copy, as an INI file and as the source of a copy.
  EXPECT_EQ(TMemberCall(*system, kSysCopyFile, {a, u"RAMTEXT"}).Integer(), 0);
  EXPECT_EQ(ProcessRamText().Text, u"hallo");
  // Set directly, behind the members' back, so GetIdent has to read the present text and not the
  // one copied in before.
  ProcessRamText().Text = u"[P]\r\nK = aus dem Speicher\r\n";
  EXPECT_EQ(TMemberCall(*system, kSysGetIdent, {u"ramtext", u"P.K"}, true, true).Text(), u"aus dem Speicher");
  EXPECT_EQ(TMemberCall(*system, kSysCopyFile, {u"RamText", kopie}).Integer(), 0);
  EXPECT_EQ(nvxtest::ReadText(folder + "/kopie.txt"), "[P]\r\nK = aus dem Speicher\r\n");
  // The text belongs to no object of the fixture, so without the reset a later test in this
  // process would still find it.
  RamTextReset();
}

// ---- GetIdent

TEST_F(SystemClass, GetIdentReadsAConfigParserFile) {
  const std::string file = dir.File("werte.ini");
  // ConfigParser writes option names in lower case and blanks around the equals sign, so the file
  // holds "k = v" under [P]. The printed ok makes the output non-empty just when the whole script
  // ran.
  ASSERT_FALSE(hosttest::PythonOutput("import configparser\nc = configparser.ConfigParser()\n"
                                      "c['P'] = {'K': 'v', 'Pfad': 'C:/daten mit blank'}\nc['Q'] = {'K': 'w'}\n"
                                      "with open('" + file + "', 'w') as f:\n    c.write(f)\nprint('ok')\n")
                   .empty());
  struct Case {
    const char16_t* Key;
    const char16_t* Value;
  };
  // Section and key are both found in any case, and a value may hold blanks. A key without a
  // section, or in a section that is not there, gives the empty text.
  const Case cases[] = {{u"P.k", u"v"}, {u"p.K", u"v"}, {u"P.pfad", u"C:/daten mit blank"}, {u"Q.k", u"w"},
                        {u"k", u""},    {u"R.k", u""}};
  const std::u16string name = NvxUtf8ToUtf16(file);
  for (const Case& c : cases)
    EXPECT_EQ(TMemberCall(*system, kSysGetIdent, {name, std::u16string(c.Key)}, true, true).Text(), c.Value)
        << NvxUtf16ToUtf8(c.Key);
  // The same key stands in both files with other values, v and neu, so contents kept from the
  // first file would show.
  nvxtest::WriteText(dir.File("neu.ini"), "[P]\nK=neu\n");
  EXPECT_EQ(TMemberCall(*system, kSysGetIdent, {NvxUtf8ToUtf16(dir.File("neu.ini")), u"P.K"}, true, true).Text(),
            u"neu")
      << "another file is read anew";
  // The key exists, so the empty text comes from the missing ExtMode and not from a failed lookup.
  EXPECT_EQ(TMemberCall(*system, kSysGetIdent, {name, u"P.K"}, false, true).Text(), u"") << "without ExtMode";
}

// ---- time zones

class SystemTimeZone : public SystemClass {
protected:
  void SetUp() override {
    SystemClass::SetUp();
    // Kept as an optional, so that an unset TZ can be told from an empty one and is unset again
    // afterwards.
    if (const char* tz = std::getenv("TZ")) savedTz = tz;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
  }
  void TearDown() override {
    // TZ belongs to the whole process. Once it is put back, tzset has to run again, or the C
    // library would go on with Berlin.
    if (savedTz) ::setenv("TZ", savedTz->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    SystemClass::TearDown();
  }

  static double Stamp(int Year, int Month, int Day, int Hour, int Minute) {
    // The time of day goes in as milliseconds: 23:30 is 1410 minutes, or 84600000.
    return NvxTimeStampToDouble(NvxMakeTimeStamp(NvxPackDate(Year, Month, Day), (Hour * 60 + Minute) * 60000));
  }
  // Formats to the minute like the Python script, so the comparison does not hang on the last bits
  // of a double.
  static std::string Text(double Value) {
    const TNvxTimeStampRec stamp = NvxDoubleToTimeStamp(Value);
    const TNvxDateParts date = NvxUnpackDate(stamp.Date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.Year, date.Month, date.Day,
                  NvxTimeStampHour(stamp), NvxTimeStampMinute(stamp));
    return text;
  }

  std::optional<std::string> savedTz;
};

TEST_F(SystemTimeZone, ConversionsAgreeWithZoneinfoAcrossBothSwitchesOf2023) {
  // Every half hour from 23:00 to 04:30 around both switches, either way.
  std::vector<double> stamps;
  std::string times;
  // The days before the switches of 26 March and 29 October, so that each series passes through
  // midnight into the night of the switch.
  for (const auto& [month, day] : {std::pair{3, 25}, std::pair{10, 28}})
    for (int minutes = 23 * 60; minutes <= (24 + 4) * 60 + 30; minutes += 30) {
      // The minutes run on past midnight: 1500 is one day further, 25 % 24 = 1 o'clock. Each
      // series has 12 stamps, from 1380 to 1710 minutes.
      const int dayOffset = minutes / (24 * 60);
      const int hour = minutes / 60 % 24;
      stamps.push_back(Stamp(2023, month, day + dayOffset, hour, minutes % 60));
      times += "(2023," + std::to_string(month) + "," + std::to_string(day + dayOffset) + "," + std::to_string(hour) +
               "," + std::to_string(minutes % 60) + "),";
    }
  // Each time is read twice, once as UTC and once as Berlin time. Python's default takes the
  // offset from before the switch where a local time is missing or occurs twice: 02:30 becomes
  // 01:30 UTC on 26 March and 00:30 UTC on 29 October. LocalToUtc has to decide the same way.
  const std::vector<std::string> expected = hosttest::Lines(hosttest::PythonOutput(
      "from datetime import datetime, timezone\nfrom zoneinfo import ZoneInfo\nberlin = ZoneInfo('Europe/Berlin')\n"
      "f = '%Y-%m-%d %H:%M'\nfor t in [" + times +
      "]:\n"
      "    print(datetime(*t, tzinfo=timezone.utc).astimezone(berlin).strftime(f),"
      " datetime(*t, tzinfo=berlin).astimezone(timezone.utc).strftime(f), sep='|')\n"));
  ASSERT_EQ(expected.size(), stamps.size()) << "python3 did not answer";
  for (size_t i = 0; i < stamps.size(); ++i) {
    TMemberCall toLocal(*system, kSysUtcToLocal, {stamps[i]});
    TMemberCall toUtc(*system, kSysLocalToUtc, {stamps[i]});
    // Both directions are joined in one text, in the form the script prints with its separator.
    EXPECT_EQ(Text(toLocal.Real()) + "|" + Text(toUtc.Real()), expected[i]) << Text(stamps[i]);
  }
}

TEST_F(SystemTimeZone, StampsBefore1602FailInARunningProgram) {
  TMemberCall early(*system, kSysUtcToLocal, {Stamp(1601, 1, 1, 12, 0)});
  EXPECT_EQ(early.Error(), -49);
  // The message kept with the error names the kind of value that was refused.
  EXPECT_EQ(hosttest::KeptMessage(*system), u"TimeStamp");
  // Without ExtMode the same stamp raises no error.
  EXPECT_EQ(TMemberCall(*system, kSysUtcToLocal, {Stamp(1601, 1, 1, 12, 0)}, false).Error(), 0);
}

// ---- SQL, tables, drives

TEST_F(SystemClass, OpenSqlReadsRowsOfTheSessionsTable) {
  TMemberCall query(*system, kSysOpenSQL, {u"SELECT Name, Menge FROM Kunden WHERE Menge > 0 ORDER BY Name"});
  ASSERT_EQ(query.Error(), 0) << NvxUtf16ToUtf8(hosttest::KeptMessage(*system));
  // The result of a query is itself a table open in the session, and the member answers its slot,
  // which is always above 0 on success.
  const int64_t slot = query.Integer();
  ASSERT_GT(slot, 0);
  TNvxRelation& result = *NvxEngLocalSession(session)->RelationBySlot(static_cast<TNvxRltnIdx>(slot));
  std::string rows;
  std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
  // Records are counted from 1, and so are the fields: field 1 is Name, the first column of the
  // query.
  for (int32_t row = 1; row <= result.GetRecordCount(); ++row) {
    ASSERT_TRUE(result.ReadRecord(row, record.data()).Ok());
    std::string name;
    ASSERT_TRUE(result.GetFieldAsString(record.data(), 1, name));
    rows += name + ";";
  }
  // Nagel has the amount 0 and is left out by the condition.
  EXPECT_EQ(rows, "Meier;Schulz;");
}

TEST_F(SystemClass, BadSqlReportsTheEnginesMessage) {
  struct Case {
    uint16_t Member;
    int64_t Result;
  };
  // Both members fail with the same error, but their results differ: 0 is no slot for OpenSQL,
  // while ExecSQL answers -1 because 0 is a valid number of changed rows.
  for (const Case& c : {Case{kSysOpenSQL, 0}, Case{kSysExecSQL, -1}}) {
    TMemberCall bad(*system, c.Member, {u"SELECT Name FROM GibtsNicht"});
    EXPECT_EQ(bad.Error(), -9999);
    EXPECT_EQ(bad.Integer(), c.Result);
    const std::string message = NvxUtf16ToUtf8(hosttest::KeptMessage(*system));
    EXPECT_NE(message.find("GibtsNicht"), std::string::npos) << message;
  }
  // The table has three records and the statement has no condition, so it counts them all.
  EXPECT_EQ(TMemberCall(*system, kSysExecSQL, {u"UPDATE Kunden SET Menge = 1"}).Integer(), 3) << "rows changed";
  EXPECT_EQ(TMemberCall(*system, kSysExecSQL, {u"UPDATE Kunden SET Menge = 1"}, false).Integer(), 0);
}

TEST_F(SystemClass, NumberFormatsSetTheSeparatorAndTheDateModes) {
  enum : uint16_t { kSetNumberFormats = 7 };
  TNvxServices& services = NvxEngLocalSession(session)->Services();
  // The modes are set through free functions and outlive the fixture, so they are noted here and
  // put back at the end.
  const int32_t dateMode = NvxDateMode();
  const int32_t timeMode = NvxTimeMode();
  struct Case {
    int64_t Numerical, Date, Time;
    bool ExtMode;
    char Separator;
    int32_t DateMode, TimeMode;
  };
  // Just 1 chooses the comma; 0 and 5 give the point. The last row asks for other settings without
  // ExtMode and expects those of the row before it, so the order of the rows matters.
  const Case cases[] = {{1, 2, 3, true, ',', 2, 3}, {0, 1, 0, true, '.', 1, 0},
                        {5, 0, 1, true, '.', 0, 1}, {1, 3, 3, false, '.', 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(TMemberCall(*system, kSetNumberFormats, {c.Numerical, c.Date, c.Time}, c.ExtMode).Error(), 0);
    EXPECT_EQ(services.DecimalSeparator, c.Separator) << c.Numerical;
    EXPECT_EQ(NvxDateMode(), c.DateMode) << c.Date;
    EXPECT_EQ(NvxTimeMode(), c.TimeMode) << c.Time;
  }
  NvxSetDateTimeModes(dateMode, timeMode);
}

TEST_F(SystemClass, FlushSavesTheOpenTables) {
  // Gives the table a change before the flush.
  AppendKunde("Neu", 1);
  EXPECT_EQ(TMemberCall(*system, kSysFlush, {}).Integer(), 1);
}

TEST_F(SystemClass, DrivesFollowTheMapping) {
  struct Case {
    uint16_t Member;
    int64_t Drive;
    bool ExtMode;
    int64_t Result; // INT64_MIN: the free bytes of "/"
  };
  // GetDrive takes 0 to 25: both ends answer 1, while 26 and -1 answer 0. DiskFree answers -1 for
  // a drive that is not mapped. Without ExtMode both members answer 1.
  const Case cases[] = {
      {kSysGetDrive, 2, true, 3},   {kSysGetDrive, 0, true, 1},  {kSysGetDrive, 25, true, 1},
      {kSysGetDrive, 26, true, 0},  {kSysGetDrive, -1, true, 0}, {kSysGetDrive, 2, false, 1},
      {kSysDiskFree, 3, true, INT64_MIN}, {kSysDiskFree, 4, true, -1}, {kSysDiskFree, 3, false, 1},
  };
  // f_bavail counts the blocks open to ordinary users, and f_frsize is their size in bytes.
  const int64_t free = std::stoll(hosttest::PythonOutput("import os\ns = os.statvfs('/')\nprint(s.f_bavail * s.f_frsize)\n"));
  for (const Case& c : cases) {
    const int64_t result = TMemberCall(*system, c.Member, {c.Drive}, c.ExtMode).Integer();
    if (c.Result == INT64_MIN) {
      // Other processes may write to the disk between the two readings, so a difference of up to
      // 64 MB is allowed.
      EXPECT_NEAR(static_cast<double>(result), static_cast<double>(free), 64.0 * 1024 * 1024);
    } else {
      EXPECT_EQ(result, c.Result) << "member " << c.Member << " drive " << c.Drive;
    }
  }
}

} // namespace

namespace {

// A program reaches both global classes by their members' names and aliases.
TEST_F(SystemClass, AProgramCallsSystemAndCommByName) {
  std::vector<std::string> shown;
  host->RegisterEasyClass(":Probe", "", hosttest::Records({hosttest::Member(1, "Zeige", "T: String", "", false, 1)}));
  host->RegisterEasyObject(":Probe", [&shown](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    if (Command == 1) shown.push_back(NvxUtf16ToUtf8(Stack.Text(2)));
  });
  // The members are called without naming their class or an object. The device name lies in the
  // test's own folder, where no such file was made, so CommOpen has to fail with -1 on any
  // machine.
  Source("m.mod", "vardef t: String\nvardef n: Integer\n"
                  "t := StrAdd('12.50', '7.25')\nZeige(t)\n"
                  "n := GetDrive(2)\nZeige(Str(n))\n"
                  "n := CommOpen('" + dir.File("kein-geraet") + "', 0, 0)\nZeige(Str(n))\n");
  BuildAndLoad({"m.mod"}, "m.mod");
  module.RunProcedure(1, dir.File("out.txt"), false);
  EXPECT_EQ(shown, (std::vector<std::string>{"19.75", "3", "-1"}));
}

} // namespace

namespace {

// Runs small programs against the table of the fixture and collects, in order, the texts they pass
// to Zeige.
class SystemTables : public SystemClass {
protected:
  void SetUp() override {
    SystemClass::SetUp();
    host->RegisterEasyClass(":Probe", "", hosttest::Records({hosttest::Member(1, "Zeige", "T: String", "", false, 1)}));
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) shown.push_back(NvxUtf16ToUtf8(Stack.Text(2)));
    });
    // Kept as text because it is pasted into the program sources as a number.
    slot = std::to_string(NvxEngCursor(table->CursorHandle())->Slot());
  }

  void Run(const std::string& Text) {
    // Each call writes m.mod anew and builds it again, so a test can run several programs one
    // after another. The variable n is declared for all of them; shown is not cleared in between.
    Source("m.mod", "vardef n: Integer\n" + Text);
    BuildAndLoad({"m.mod"}, "m.mod");
    module.RunProcedure(1, dir.File("out.txt"), false);
  }

  std::vector<std::string> shown;
  std::string slot;
};

TEST_F(SystemTables, FieldsOfTheCurrentRecord) {
  // Field 3 is Menge, which goes from 7 to 8. Field 2 is the text Name, which IncField leaves as
  // it is. For slot 77, which is not open, TestField answers 0 and the program runs on.
  Run("Zeige(Str(TestField(" + slot + ", 3)))\nZeige(Str(TestField(" + slot + ", 2)))\n"
      "IncField(" + slot + ", 3)\nIncField(" + slot + ", 2)\nZeige(Str(Kunden.Menge))\nZeige(Kunden.Name)\n"
      "Zeige(Str(TestField(77, 3)))\n");
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "1", "8", "Meier", "0"}));
}

TEST_F(SystemTables, OpenAndCloseTables) {
  apitest::TTableDefinition lager;
  lager.Spec.Name = "Lager";
  lager.Spec.Level = 5;
  lager.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Menge", ctLongInt)};
  ASSERT_EQ(lager.Create(session), 0) << LastError(session);
  // The program asks for the mode of the slot before and after closing it: FileMode answers a
  // closed slot with an empty text and does not fail.
  Run("n := OpenDB('Lager', '', 0, 3)\nZeige(Str(n))\nZeige(FileMode(n))\nZeige(Str(CloseDB(n)))\n"
      "Zeige(FileMode(n))\nZeige(FileMode(" + slot + "))\n");
  // A program that stopped early would leave fewer texts, and the lines below index into them.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_GT(std::stoi(shown[0]), 0);
  EXPECT_EQ(shown[1], "NE") << "opened to insert and modify";
  EXPECT_EQ(shown[2], "0");
  EXPECT_EQ(shown[3], "") << "closed";
  EXPECT_EQ(shown[4], "NELI") << "the data set's table";
  struct Case {
    const char* Statement;
    const char* Reason;
  };
  // Closing a slot that is not open and opening a table that does not exist end the program,
  // unlike FileMode, and the reason names the slot or the table.
  for (const Case& c : {Case{"n := CloseDB(77)\n", "#77"}, Case{"n := OpenDB('Fehlt', '', 0, 0)\n", "Fehlt"}}) {
    try {
      Run(c.Statement);
      ADD_FAILURE() << c.Statement << " did not fail";
    } catch (const EEasyRuntime& e) {
      EXPECT_NE(e.Reason.find(c.Reason), std::string::npos) << e.Reason;
    }
  }
}

TEST_F(SystemTables, DelTableDeletesATableWithItsFiles) {
  enum : uint16_t { kDelTable = 33 };
  apitest::TTableDefinition lager;
  lager.Spec.Name = "Lager";
  lager.Spec.Level = 5;
  lager.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1)};
  ASSERT_EQ(lager.Create(session), 0) << LastError(session);
  const auto files = [this] {
    size_t count = 0;
    // Counted by the name without its extension, so all files of the table are covered whatever
    // their kind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("db")))
      count += entry.path().stem() == "Lager" ? 1 : 0;
    return count;
  };
  // Without this the count of 0 at the end would prove nothing.
  ASSERT_GT(files(), 0u);
  // The result 0 is also that of a successful deletion, so the files have to be counted to see the
  // difference.
  EXPECT_EQ(TMemberCall(*system, kDelTable, {u"Lager", u"", int64_t{0}}, false).Integer(), 0);
  EXPECT_GT(files(), 0u) << "without ExtMode nothing is deleted";
  TMemberCall deleted(*system, kDelTable, {u"Lager", u"", int64_t{0}});
  EXPECT_EQ(deleted.Integer(), 0);
  EXPECT_EQ(deleted.Error(), 0);
  EXPECT_EQ(files(), 0u);
  // The table is gone by now, so the same call has to fail: a positive result and the error -9999.
  TMemberCall missing(*system, kDelTable, {u"Lager", u"", int64_t{0}});
  EXPECT_GT(missing.Integer(), 0) << "the engine's error, negated";
  EXPECT_EQ(missing.Error(), -9999);
}

} // namespace

namespace {

// A table with a memo column open in the session, whose memo file a test
// can damage by hand: a block written outside every chain is lost space.
class SystemChecks : public SystemClass {
protected:
  void SetUp() override {
    SystemClass::SetUp();
    apitest::TTableDefinition notizen;
    notizen.Spec.Name = "Notizen";
    notizen.Spec.Level = 5;
    notizen.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Text", ctMemo)};
    ASSERT_EQ(notizen.Create(session), 0) << LastError(session);
    // Opened for this session alone, and kept open for the test, as CheckMemos takes the slot of
    // an open table.
    const TNvxResult opened = NvxEngLocalSession(session)->OpenTable("Notizen", u"", false, false, false, kNvxOpenRights | kNvxOpenExclusive);
    ASSERT_TRUE(opened.Ok()) << LastError(session);
    slot = static_cast<TNvxRltnIdx>(opened.Value());
  }

  void LoseAMemoBlock() {
    nvx::engine::TNvxTable* notizen = NvxEngLocalSession(session)->RelationBySlot(slot)->EngineTable();
    ASSERT_NE(notizen, nullptr);
    // The text is written straight into the memo file and no record points to it. The result is
    // positive when the write succeeded.
    ASSERT_GT(notizen->MemoFile()->WriteString(0, "niemandem"), 0);
  }

  // The descriptions in the check report of a slot.
  std::vector<std::string> ReportLines(int64_t Report) {
    TNvxRelation& report = *NvxEngLocalSession(session)->RelationBySlot(static_cast<TNvxRltnIdx>(Report));
    std::vector<std::string> lines;
    std::vector<uint8_t> record(static_cast<size_t>(report.GetRecordSize()));
    for (int32_t row = 1; row <= report.GetRecordCount(); ++row) {
      // EXPECT and not ASSERT, because a fatal assertion of GoogleTest returns without a value and
      // so cannot stand in a function that returns one.
      EXPECT_TRUE(report.ReadRecord(row, record.data()).Ok());
      std::string description;
      // Field 5 of the report holds the description.
      EXPECT_TRUE(report.GetFieldAsString(record.data(), 5, description));
      lines.push_back(description);
    }
    return lines;
  }

  TNvxRltnIdx slot = 0;
};

TEST_F(SystemChecks, CheckMemosShowsWhatTheMemoFileHolds) {
  enum : uint16_t { kCheckMemos = 8 };
  EXPECT_EQ(TMemberCall(*system, kCheckMemos, {int64_t{slot}}).Integer(), 0) << "sound";
  LoseAMemoBlock();
  EXPECT_EQ(TMemberCall(*system, kCheckMemos, {int64_t{slot}}).Integer(), 1) << "lost blocks";
  // No table is open under these slots. The result 0 also means a sound file, so just the error
  // -88 tells a wrong slot from a good one.
  for (const int64_t closed : {int64_t{0}, int64_t{77}, int64_t{-3}}) {
    TMemberCall missing(*system, kCheckMemos, {closed});
    EXPECT_EQ(missing.Error(), -88) << closed;
    EXPECT_EQ(missing.Integer(), 0) << closed;
    EXPECT_EQ(NvxUtf16ToUtf8(hosttest::KeptMessage(*system)), "#" + std::to_string(closed));
  }
}

TEST_F(SystemChecks, CheckDatabaseReportsIntoATableOfItsOwn) {
  enum : uint16_t { kCheckDatabase = 36 };
  EXPECT_EQ(TMemberCall(*system, kCheckDatabase, {}, false).Integer(), 0) << "nothing without ExtMode";
  TMemberCall sound(*system, kCheckDatabase, {});
  ASSERT_EQ(sound.Error(), 0) << NvxUtf16ToUtf8(hosttest::KeptMessage(*system));
  ASSERT_GT(sound.Integer(), 0);
  // A sound database still gets a report table, one without rows.
  EXPECT_EQ(ReportLines(sound.Integer()), std::vector<std::string>{});
  LoseAMemoBlock();
  TMemberCall damaged(*system, kCheckDatabase, {});
  ASSERT_EQ(damaged.Error(), 0);
  ASSERT_GT(damaged.Integer(), 0);
  // The first report's slot is not used again, so its contents stay apart from those of the
  // second.
  EXPECT_NE(damaged.Integer(), sound.Integer()) << "a report of its own";
  const std::vector<std::string> lines = ReportLines(damaged.Integer());
  // One lost block gives one line, and nothing else is reported.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Unused block"), std::string::npos) << lines[0];
}

} // namespace
