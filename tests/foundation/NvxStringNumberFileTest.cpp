// Number texts and file names of NvxString.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/NvxFormatInteger.h"
#include "foundation/NvxString.h"
#include "platform/File.h"
#include "platform/LastError.h"
#include "tests/support/TempDir.h"

// ---------------------------------------------------------------------------
// Numbers

TEST(NvxNumbers, IntegerTexts) {
  // Result 0 means accepted and -1 refused; the value column counts only for accepted texts. The
  // 19-digit rows sit on both sides of each int64_t limit: 9223372036854775807 must parse and
  // ...808 must be refused instead of wrapping to a negative number.
  struct Case {
    std::u16string text;
    int32_t result;
    int64_t value;
  } cases[] = {
      {u"0", 0, 0},
      {u"-42", 0, -42},
      {u"+7", 0, 7},
      {u"9223372036854775807", 0, INT64_MAX},
      {u"-9223372036854775808", 0, INT64_MIN},
      {u"9223372036854775808", -1, 0},
      {u"-9223372036854775809", -1, 0},
      {u"", -1, 0},
      {u"-", -1, 0},
      {u" 1", -1, 0},
      {u"1 ", -1, 0},
      {u"12a", -1, 0},
      {u"0x10", -1, 0},
      {u"\uFF11", -1, 0}, // a full-width digit is no digit
  };
  for (const Case& c : cases) {
    // No row expects 12345, so a parser that returns 0 without storing a value fails here. What
    // the variable holds after a refusal is left open.
    int64_t value = 12345;
    EXPECT_EQ(NvxValInt64W(c.text, value), c.result);
    if (c.result == 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(NvxNumbers, FloatTexts) {
  // Underflow and overflow are treated differently: "1e-400" is accepted as 0, while "1e400" is
  // refused. One digit on either side of the point is enough (".5", "5."), but "." has none, and
  // "1e" lacks its exponent digits.
  struct Case {
    std::u16string text;
    int32_t result;
    double value;
  } cases[] = {
      {u"1.5", 0, 1.5},    {u"-0.25", 0, -0.25}, {u"+3", 0, 3},     {u".5", 0, 0.5},     {u"5.", 0, 5},
      {u"1e3", 0, 1000},   {u"1E-2", 0, 0.01},   {u"2.5e+1", 0, 25}, {u"1e-400", 0, 0.0}, {u"1e400", -1, 0},
      {u"1,5", -1, 0},     {u"", -1, 0},         {u".", -1, 0},     {u"1e", -1, 0},      {u"e5", -1, 0},
      {u"inf", -1, 0},     {u"nan", -1, 0},      {u"1.5 ", -1, 0},  {u"--1", -1, 0},
  };
  for (const Case& c : cases) {
    double value = 99;
    EXPECT_EQ(NvxValFloatW(c.text, value), c.result) << std::string(c.text.begin(), c.text.end());
    if (c.result == 0) {
      // Exact comparison is intended: "1E-2" must give the same double as the literal 0.01, not
      // just a close one.
      EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    }
  }
}

TEST(NvxNumbers, FormatFloat) {
  // The arguments are width, decimals, thousands separator, decimal separator, fill character and
  // value. A zero thousands separator turns grouping off.
  EXPECT_EQ(NvxFormatFloat(0, 2, '.', ',', ' ', -1234567.891), "-1.234.567,89");
  // Rounding comes before grouping: .891 carries 567 up to 568. With no decimals the decimal
  // separator disappears too.
  EXPECT_EQ(NvxFormatFloat(0, 0, '.', ',', ' ', -1234567.891), "-1.234.568");
  EXPECT_EQ(NvxFormatFloat(0, 2, ',', '.', ' ', 1234567.89), "1,234,567.89");
  // Three digits need no separator, and the sign must not count as a digit; otherwise this would
  // become "-,123.45".
  EXPECT_EQ(NvxFormatFloat(0, 2, ',', '.', ' ', -123.45), "-123.45");
  EXPECT_EQ(NvxFormatFloat(0, 0, ',', '.', ' ', 1234), "1,234");
  EXPECT_EQ(NvxFormatFloat(0, 0, ',', '.', ' ', 123), "123");
  // "3.14" has four characters, so width 10 puts six fill characters in front.
  EXPECT_EQ(NvxFormatFloat(10, 2, 0, '.', '*', 3.14159), "******3.14");
  EXPECT_EQ(NvxFormatFloat(0, 20, 0, '.', ' ', 0.5), "0.50000000000"); // at most 11 decimals
  EXPECT_EQ(NvxFormatFloat(200, 0, 0, '.', '0', 7).size(), 80u);     // width at most 80
}

TEST(NvxNumbers, FormatIntegerIsExactAndAgreesWithFormatFloatWhereADoubleIsExact) {
  // A detour through double would spoil these rows: 2^53 + 1 is the first positive integer a
  // double cannot hold and would come out as 9007199254740992. INT64_MIN has no positive
  // counterpart in int64_t, so its digits cannot be had by simply negating it.
  const struct {
    int64_t Value;
    int32_t Width, Decimals;
    char Thousands;
    const char* Text;
  } cases[] = {
      {INT64_MAX, 0, 0, 0, "9223372036854775807"},
      {INT64_MIN, 0, 2, '.', "-9.223.372.036.854.775.808,00"},
      {(int64_t{1} << 53) + 1, 0, 0, 0, "9007199254740993"},
      {-(int64_t{1} << 53) - 1, 20, 0, 0, "   -9007199254740993"},
      {123, 0, 20, 0, "123,00000000000"}, // at most 11 decimals
      {7, 200, 0, 0, nullptr},            // width at most 80
  };
  for (const auto& c : cases) {
    const std::string text = NvxFormatInteger(c.Width, c.Decimals, c.Thousands, ',', ' ', c.Value);
    // A null text marks the row where only the length is compared.
    if (c.Text != nullptr) EXPECT_EQ(text, c.Text) << c.Value;
    else EXPECT_EQ(text.size(), 80u);
  }
  // Each of these values lies within plus or minus 2^53, so the cast to double below is exact and
  // both formatters must agree. 999 and -1000 lie on either side of the first thousands separator.
  // With 11 decimals the text outgrows width 12, so that case runs without fill.
  for (const int64_t value : {int64_t{0}, int64_t{-1}, int64_t{999}, int64_t{-1000}, int64_t{1234567},
                              (int64_t{1} << 53), -(int64_t{1} << 53), int64_t{-123456789012}})
    for (const int32_t decimals : {0, 2, 11})
      for (const char thousands : {'\0', '.'})
        EXPECT_EQ(NvxFormatInteger(12, decimals, thousands, ',', '*', value),
                  NvxFormatFloat(12, decimals, thousands, ',', '*', static_cast<double>(value)))
            << value << " " << decimals;
}

TEST(NvxNumbers, ShortestTextAndDecimalRounding) {
  EXPECT_EQ(NvxFloatToShortStr(0.1), "0.1");
  EXPECT_EQ(NvxFloatToShortStr(2), "2");
  EXPECT_EQ(NvxFloatToShortStr(-2), "-2");
  // Negative zero loses its sign.
  EXPECT_EQ(NvxFloatToShortStr(-0.0), "0");
  EXPECT_EQ(NvxFloatToShortStr(1.0 / 3), "0.33333333333333");
  EXPECT_EQ(NvxFloatToShortStr(-123.456), "-123.456");
  // A double holds 1e14 + 0.25 exactly, so the missing fraction comes from the limit on shown
  // digits and not from the argument.
  EXPECT_EQ(NvxFloatToShortStr(1e14 + 0.25), "100000000000000");
  EXPECT_EQ(NvxFloatToShortStr(1e20), "100000000000000000000");
  EXPECT_EQ(NvxFloatToShortStr(1e300), "1e+300"); // would not fit a short string
  EXPECT_EQ(NvxFloatToShortStr(1e-20), "0.");     // every shown decimal 0: the point stays

  // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
  // give 2.67. The expected 2.68 treats it as the written decimal number, with halves going away
  // from zero on both signs. Hence 2.5 becomes 3 here, whereas NvxRoundClamped gives 2.
  struct Case {
    double value;
    int32_t decimals;
    double expected;
  } cases[] = {
      {2.675, 2, 2.68}, {2.674, 2, 2.67}, {-2.675, 2, -2.68}, {1.5, 0, 2.0}, {2.5, 0, 3.0},
      {0.125, 5, 0.125}, {7, 2, 7},       {1.0049, 2, 1.0},
  };
  for (const Case& c : cases) {
    double value = c.value;
    // The value is rounded in place, so each round works on a copy of the constant row.
    NvxRoundToDecimals(value, c.decimals);
    EXPECT_EQ(value, c.expected) << c.value << " to " << c.decimals;
  }

  EXPECT_EQ(NvxFloatToStrDec(1.5, 2), "1.50");
  // With -1 the text takes as many decimals as the value needs, up to 15, without trailing zeros;
  // a count of 0 or more, as in the line above, fixes the number of decimals.
  EXPECT_EQ(NvxFloatToStrDec(2.5, -1), "2.5");
  EXPECT_EQ(NvxFloatToStrDec(1.0 / 3, -1), "0.333333333333333");
  EXPECT_EQ(NvxFloatToStrDec(-0.125, 1), "-0.1");
  char buffer[64];
  NvxFloatToPChar(1.5, buffer, 40);
  EXPECT_STREQ(buffer, "1.500000000000000");
  // The last argument limits the characters, not the decimals: 3 leaves room for "1.5" exactly.
  // With 40 the text ends by itself after 15 decimals.
  NvxFloatToPChar(1.5, buffer, 3);
  EXPECT_STREQ(buffer, "1.5");
}

TEST(NvxNumbers, TextsIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The pointer from setlocale may become invalid with the next setlocale call, so the name is
  // copied before the locale changes.
  const std::string saved = previous ? previous : "C";
  // The second spelling is tried only if the first is refused. A refused call changes nothing, so
  // the skip needs no restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  double value = 0;
  // Under a decimal-comma locale, the C library's own number parsing would stop at the point and
  // read just 1.
  EXPECT_EQ(NvxValFloatW(u"1.5", value), 0);
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(NvxFormatFloat(0, 1, 0, '.', ' ', 2.5), "2.5");
  EXPECT_EQ(NvxFloatToShortStr(0.1), "0.1");
  // The locale belongs to the whole process and would leak into later tests. The checks above are
  // EXPECT and not ASSERT, so a failed one still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NvxNumbers, RoundingClampingAndWords) {
  EXPECT_EQ(NvxRoundClamped(3e9), 2147483647);
  EXPECT_EQ(NvxRoundClamped(-3e9), -2147483647);
  // The lower limit mirrors the upper one: even -2147483648, which an int32_t could hold, is
  // raised to -2147483647.
  EXPECT_EQ(NvxRoundClamped(-2147483648.0), -2147483647);
  // Halves go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4.
  EXPECT_EQ(NvxRoundClamped(2.5), 2);
  EXPECT_EQ(NvxRoundClamped(3.5), 4);
  EXPECT_EQ(NvxRoundClamped(-1.6), -2);
  EXPECT_EQ(NvxRoundClamped(std::nan("")), 0);

  // The step does not drop below 1, neither for 0 nor for a negative argument.
  EXPECT_EQ(NvxProgressStep(0), 1);
  EXPECT_EQ(NvxProgressStep(250), 2);
  EXPECT_EQ(NvxProgressStep(-500), 1);

  // The sign is dropped and the digit words are joined with "*". \xFC is the u-umlaut in code page
  // 1252.
  EXPECT_EQ(NvxSpellDigits(-405), "vier*null*f\xFCnf");
  EXPECT_EQ(NvxSpellDigits(0), "null");
  EXPECT_EQ(NvxSpellDigits(123), "eins*zwei*drei");
  // The digits begin 9, 2, 2. The smallest int64_t has no positive counterpart, so dropping its
  // sign needs more than a negation.
  EXPECT_EQ(NvxSpellDigits(INT64_MIN).substr(0, 13), "neun*zwei*zwe");

  const std::string random = NvxRandomStr(50);
  ASSERT_EQ(random.size(), 50u);
  for (char c : random) EXPECT_TRUE(c >= 'a' && c <= 'z');
  EXPECT_EQ(NvxRandomStr(0), "");
}

// ---------------------------------------------------------------------------
// File names

TEST(NvxFileNames, SplitAndJoin) {
  // The folder part ends with the last '/', '\' or ':' and keeps it. The extension starts at the
  // last dot behind that and keeps the dot, so the dot in "dir.v2/file" starts none. In each row
  // the three parts put together give the path again.
  struct Case {
    std::string path, dir, name, ext;
  } cases[] = {
      {"C:\\data\\kunden.dat", "C:\\data\\", "kunden", ".dat"},
      {"C:\\data\\liesmich", "C:\\data\\", "liesmich", ""},
      {"/var/db/archiv.tar.gz", "/var/db/", "archiv.tar", ".gz"},
      {"C:kunden.dat", "C:", "kunden", ".dat"},
      {"name", "", "name", ""},
      {"dir.v2/file", "dir.v2/", "file", ""},
      {"dir.v2\\file", "dir.v2\\", "file", ""},
      {"a.b:c", "a.b:", "c", ""},
      {"x.averyveryverylongextension", "", "x", ".averyveryverylongextension"}, // never cut
  };
  for (const Case& c : cases) {
    std::string dir, name, ext;
    NvxSplitPathShort(c.path, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
    EXPECT_EQ(NvxExtractBaseNameShort(c.path), c.name);
    EXPECT_EQ(NvxExtractExtShort(c.path), c.ext) << c.path;
  }
  // The added separator follows the style of the folder: a backslash after "C:\out", a slash after
  // "/tmp". None is added when the folder already ends in one or is empty.
  EXPECT_EQ(NvxReplaceDirAndExt("C:\\out", "C:\\data\\kunden.dat", ".bak"), "C:\\out\\kunden.bak");
  EXPECT_EQ(NvxReplaceDirAndExt("/tmp", "x.dat", ".idx"), "/tmp/x.idx");
  EXPECT_EQ(NvxReplaceDirAndExt("/tmp/", "/a/x.dat", ".idx"), "/tmp/x.idx");
  EXPECT_EQ(NvxReplaceDirAndExt("", "x.dat", ".idx"), "x.idx");
  EXPECT_EQ(NvxJoinFileName("/data", "kunden", ".dat"), "/data/kunden.dat");
  EXPECT_EQ(NvxJoinFileName("C:\\data\\", "kunden", ".dat"), "C:\\data\\kunden.dat");
}

TEST(NvxFileNames, MediaTypes) {
  // Only the last extension decides, whatever its case: "a.jpg.txt" gives 0, as does "jpg", which
  // has no dot. Kind 0 also stands for an extension that is not recognised, such as ".png".
  struct Case {
    const char* name;
    int32_t kind;
  } cases[] = {{"a.bmp", 1}, {"a.DIB", 1}, {"a.pcx", 2}, {"a.wav", 3}, {"a.wmf", 4}, {"a.Emf", 4},
               {"a.gif", 5}, {"a.jpg", 6}, {"C:\\x\\a.JPEG", 6}, {"a.png", 0}, {"jpg", 0}, {"a.jpg.txt", 0}};
  for (const Case& c : cases) EXPECT_EQ(NvxMediaTypeOfFile(c.name), c.kind) << c.name;
}

namespace {

// Runs a piece of code with the given current folder and restores the former one.
class CurrentFolderScope {
public:
  // The initializer saves the current folder before the body changes it. If the change throws, the
  // destructor does not run, and nothing needs restoring.
  explicit CurrentFolderScope(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs on an early return from an ASSERT or on an exception as well; the current folder is
  // shared by the whole process.
  ~CurrentFolderScope() { std::filesystem::current_path(saved_); }

private:
  std::filesystem::path saved_;
};

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string, so
// compare with non-empty contents to notice it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  // The unnamed stream is flushed and closed at the end of this statement. The copy and erase
  // tests depend on that, since an open handle could make those calls fail.
  std::ofstream(path, std::ios::binary) << contents;
}

} // namespace

TEST(NvxFileNames, ExpandResolvesRelativeNamesAndDotFolders) {
  nvxtest::TempDir temp;
  // The system reports the current folder with symbolic links resolved, so the expected prefix
  // must be resolved too, or the comparison fails where the temporary folder lies behind a link.
  const std::string folder = std::filesystem::canonical(temp.Path()).string();
  // Declared after temp and therefore destroyed before it, so the process has left the folder by
  // the time temp ends.
  CurrentFolderScope scope(folder);
  EXPECT_EQ(NvxExpandFileNameShort("kunden.dat"), folder + "/kunden.dat");
  // This test never creates "sub": dot folders are resolved on the text alone, without asking the
  // file system.
  EXPECT_EQ(NvxExpandFileNameShort(".\\sub\\..\\kunden.dat"), folder + "/kunden.dat");
  EXPECT_EQ(NvxExpandFileNameShort("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(NvxExpandFileNameShort("/a/b/"), "/a/b/");
  // The root has no parent, so ".." stays there.
  EXPECT_EQ(NvxExpandFileNameShort("/.."), "/");
  EXPECT_EQ(NvxExpandFileNameShort("C:\\data\\x.dat"), "C:/data/x.dat"); // a drive cannot be resolved here
  EXPECT_EQ(NvxExpandFileNameShort(""), "");
}

TEST(NvxFileNames, ExpandRaisesForAPathBeyondAShortString) {
  // 301 characters, against the 255 a short string can hold.
  const std::string longPath = "/" + std::string(300, 'x');
  try {
    NvxExpandFileNameShort(longPath);
    // Reached only if the call returns. An exception of another type is not caught below and fails
    // the test as well.
    FAIL() << "no exception";
  } catch (const ENvxFileNameError& e) {
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_FILENAME_EXCED_RANGE);
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos);
  }
  // The boundary from the other side: the slash and 254 letters make exactly 255, which still
  // fits.
  EXPECT_EQ(NvxExpandFileNameShort("/" + std::string(254, 'x')).size(), 255u);
}

TEST(NvxFileNames, ExpandRaisesForAFolderOutsideTheCodePage) {
  nvxtest::TempDir temp;
  const std::filesystem::path folder = temp.Path() / "\xE4\xB8\xAD"; // a CJK character, UTF-8
  std::filesystem::create_directory(folder);
  CurrentFolderScope scope(folder);
  try {
    // The name itself is plain ASCII; the error comes from the current folder put in front of it,
    // whose name the code page cannot express. It must be raised and not hidden behind a
    // substitute character.
    NvxExpandFileNameShort("x.dat");
    FAIL() << "no exception";
  } catch (const ENvxFileNameError& e) {
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_INVALID_NAME);
  }
}

TEST(NvxFiles, CopyReplacesTheTargetWhole) {
  nvxtest::TempDir temp;
  const std::string source = temp.File("quelle.dat"), target = temp.File("ziel.dat");
  std::string contents(200000, '\0');
  // As 7 is odd, the low byte runs through all 256 values before repeating. Zero bytes and line
  // ends are thus included, and a copy that stops at or translates them is noticed.
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  WriteFile(source, contents);
  WriteFile(target, "old and longer than nothing");
  EXPECT_EQ(NvxCopyFile(source, target), 0);
  EXPECT_EQ(ReadFile(target), contents);
  // Only the two files are left: no temporary copy behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()), 2);
}

TEST(NvxFiles, FailedCopyLeavesTheTargetAlone) {
  nvxtest::TempDir temp;
  const std::string target = temp.File("ziel.dat");
  WriteFile(target, "keep me");
  EXPECT_EQ(NvxCopyFile(temp.File("missing.dat"), target), 101);
  // Result 101 only says that the copy failed; the reason is in the last error, which is read
  // before another call can replace it.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadFile(target), "keep me");
  EXPECT_EQ(NvxCopyFile(target, temp.File("no/such/folder/x.dat")), 101);
  EXPECT_EQ(NvxCopyFile(temp.Path().string(), temp.File("x.dat")), 101); // a folder is no file
  // One entry left: the failed copies created neither "x.dat" nor a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(NvxFiles, BackslashesSeparateFolders) {
  nvxtest::TempDir temp;
  std::filesystem::create_directory(temp.Path() / "sub");
  WriteFile(temp.File("sub/a.dat"), "x");
  std::string name = temp.File("sub/a.dat");
  // The whole path is turned, including the temporary folder. On POSIX a backslash is an ordinary
  // name character, so without translation the lookup would seek one long file name.
  std::replace(name.begin(), name.end(), '/', '\\');
  EXPECT_TRUE(NvxIsRegularFile(name));
}

TEST(NvxFiles, EraseAttributesAndKind) {
  nvxtest::TempDir temp;
  const std::string file = temp.File("a.dat");
  WriteFile(file, "x");
  EXPECT_TRUE(NvxIsRegularFile(file));
  EXPECT_FALSE(NvxIsRegularFile(temp.Path().string()));
  EXPECT_FALSE(NvxIsRegularFile(temp.File("missing")));

  EXPECT_EQ(NvxSetFileRecAttr(file, 0x01), 0);
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 0222 covers the write bits of owner, group and others; attribute 0x01 must clear all three.
  // Afterwards 0x20 has to give back at least the owner's.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  EXPECT_EQ(NvxSetFileRecAttr(file, 0x20), 0);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(NvxSetFileRecAttr(temp.File("missing"), 0), -3);

  // Set again because the 0x20 call above made the file writable.
  NvxSetFileRecAttr(file, 0x01);
  EXPECT_EQ(NvxEraseFile(file), 0u); // read-only files are deleted too
  EXPECT_FALSE(NvxIsRegularFile(file));
  EXPECT_EQ(NvxEraseFile(file), platform::ERROR_FILE_NOT_FOUND);
}

TEST(NvxFiles, CopyRespectsOtherHandles) {
  nvxtest::TempDir temp;
  const std::string source = temp.File("quelle.dat"), target = temp.File("ziel.dat");
  WriteFile(source, "new");
  WriteFile(target, "old");
  {
    // A target that another handle holds open is not replaced.
    platform::File holder = platform::File::Open(target, platform::fmOpenRead | platform::fmShareDenyNone);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_EQ(NvxCopyFile(source, target), 101);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(target), "old");
  }
  {
    // A source that another handle may write is not copied.
    platform::File writer = platform::File::Open(source, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(NvxCopyFile(source, target), 101);
  }
  // Both handles ended with their blocks. The same call now succeeds, which shows that only the
  // handles stood in the way.
  EXPECT_EQ(NvxCopyFile(source, target), 0);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(NvxFiles, NamesAreEngineTextAndFoundWithoutRegardToCase) {
  nvxtest::TempDir temp;
  WriteFile(temp.File("M\xC3\xBCller.dat"), "x"); // "Müller.dat" as the file system holds it (UTF-8)
  const std::string engineName = temp.File("M\xFCller.dat");  // the same name in code page 1252
  EXPECT_TRUE(NvxIsRegularFile(engineName));
  // \xDC is the capital of \xFC in code page 1252, so the lookup must ignore case beyond ASCII as
  // well.
  EXPECT_TRUE(NvxIsRegularFile(temp.File("M\xDCLLER.DAT")));
  EXPECT_EQ(NvxCopyFile(temp.File("m\xFCller.dat"), temp.File("Kopie.dat")), 0);
  EXPECT_EQ(ReadFile(temp.File("Kopie.dat")), "x");
  {
    platform::File holder =
        platform::File::Open(temp.File("Kopie.dat"), platform::fmOpenRead | platform::fmShareDenyNone);
    // The holder denies nothing to others, yet its open handle alone blocks the deletion.
    EXPECT_EQ(NvxEraseFile(temp.File("Kopie.dat")), platform::ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(NvxEraseFile(temp.File("KOPIE.DAT")), 0u);
  EXPECT_EQ(NvxEraseFile(engineName), 0u);
  EXPECT_FALSE(NvxIsRegularFile(engineName));
}
