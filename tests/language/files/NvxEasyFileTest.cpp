/*
 * Exercises the language's text-file calls and its CGI output against real files, a Python
 * interpreter and child processes. A file is opened by name, encoding and mode, the integer handle
 * it yields goes to the reads or writes, and files written here are closed before their bytes are
 * checked. Engine failures arrive as ENvxEngine exceptions, which RaisedCode turns into numbers
 * the tests can compare. Handle 255 stands for the RAM text, which belongs to the process and not
 * to a disk file. The CGI tests run in a child where the real standard output has to be captured
 * or closed.
 */
#include "language/files/NvxEasyFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "language/files/NvxCgi.h"
#include "language/files/NvxRamFiles.h"
#include "platform/File.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

namespace {

using nvxtest::LanguageTest;
using nvxtest::ReadText;
using nvxtest::TempDir;
using nvxtest::WriteText;

using TextFiles = LanguageTest;
using CgiOutput = LanguageTest;

std::u16string Wide(const std::string& Path) { return NvxUtf8ToUtf16(Path); }

// The engine error an operation raises, 0 when it raises none.
template <class F>
int16_t RaisedCode(F&& Operation, std::u16string* Argument = nullptr) {
  // Other exception types pass through and fail the test, so a 0 really means that the operation
  // finished.
  try {
    Operation();
  } catch (const ENvxEngine& e) {
    // The description carries the error's argument, such as the file name. The caller's string
    // keeps its old value when nothing is raised.
    if (Argument != nullptr) *Argument = e.Description();
    return e.Code();
  }
  return 0;
}

// The Python codec of each encoding.
struct Encoding {
  uint8_t code;
  const char* codec;
};
constexpr Encoding kEncodings[] = {
    {kEncodingAnsi, "cp1252"}, {kEncodingOem, "cp850"}, {kEncodingAnsiRaw, "cp1252"},
    {kEncodingUtf16, "utf-16-le"}, {kEncodingUtf16Alt, "utf-16-le"}};

// Characters every codec above can hold, the euro sign only where the code page has it.
std::u16string SampleText(uint8_t Encoding) {
  std::u16string text = u"Grüße, Öl & Maß: ½ ± ©";
  if (Encoding != kEncodingOem) text += u" €";
  // Box-drawing characters exist in code page 850 but not in 1252, so mixing up the two code pages
  // cannot go unnoticed.
  if (Encoding == kEncodingOem) text += u" ╔═╗";
  // The comparison relies on both UTF-16 codes being numbered above the single-byte ones; the
  // codecs cp1252 and cp850 could not encode these characters.
  if (Encoding >= kEncodingUtf16) text += u" Ωπ 漢字";
  return text;
}

std::string Hex(std::string_view Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Going through unsigned char keeps c >> 4 within 0..15. As a signed char, a byte such as 0xC3
  // would give a negative index instead of "c3".
  for (unsigned char c : Bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

TEST_F(TextFiles, EncodingsAgreeWithPythonCodecs) {
  if (!nvxtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
  TempDir dir;
  // The language writes a file per encoding; one Python run reads each with its
  // codec and writes the same text for the language to read back.
  std::string script = "results = []\n";
  for (const Encoding& e : kEncodings) {
    const std::u16string text = SampleText(e.code);
    const std::string ours = dir.File("ours" + std::to_string(e.code) + ".txt");
    const std::string theirs = dir.File("theirs" + std::to_string(e.code) + ".txt");
    const int64_t handle = EasyFileOpen(Wide(ours), e.code, kEasyFileCreate);
    EasyFileWriteLine(text, handle);
    EasyFileWrite(u"Ende", handle);
    // The file must be closed before Python reads it, which happens once after the loop for all
    // encodings.
    EasyFileClose(handle);
    // EasyFileWriteLine ends its text with CR LF while EasyFileWrite adds nothing, so "Ende"
    // stands last without a break.
    const std::string expected = NvxUtf16ToUtf8(text) + "\r\nEnde";
    // The expected text travels as hex of its UTF-8 bytes, which keeps umlauts and line breaks out
    // of the script's source. Both files are opened in binary mode so that Python does not
    // translate the CR LF.
    script += "expected = bytes.fromhex('" + Hex(expected) + "').decode('utf-8')\n"
              "text = open(r'" + ours + "', 'rb').read().decode('" + e.codec + "')\n"
              "results.append('same' if text == expected else 'differs: ' + repr(text))\n"
              "open(r'" + theirs + "', 'wb').write(expected.encode('" + e.codec + "'))\n";
  }
  script += "print(' '.join(results))\n";
  std::string output;
  ASSERT_TRUE(nvxtest::RunPython(script, output)) << output;
  // One "same" per entry of kEncodings: a new encoding needs another word here. A mismatch prints
  // the decoded text instead.
  EXPECT_EQ(output, "same same same same same\n");

  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.codec);
    const int64_t reader = EasyFileOpen(Wide(dir.File("theirs" + std::to_string(e.code) + ".txt")), e.code,
                                        kEasyFileRead);
    EXPECT_EQ(EasyFileReadLine(reader), SampleText(e.code));
    EXPECT_EQ(EasyFileReadLine(reader), u"Ende");
    EXPECT_EQ(EasyFileEof(reader), 1);
    EasyFileClose(reader);
  }
}

TEST_F(TextFiles, Utf16WritesTwoBytesPerCharacter) {
  TempDir dir;
  const int64_t handle = EasyFileOpen(Wide(dir.File("w.txt")), kEncodingUtf16, kEasyFileCreate);
  EasyFileWrite(u"0123456789", handle);
  EasyFileClose(handle);
  // Ten characters of two bytes give 20, which leaves no room for a byte order mark.
  EXPECT_EQ(EasyFileSize(Wide(dir.File("w.txt"))), 20);
  const int64_t reader = EasyFileOpen(Wide(dir.File("w.txt")), kEncodingUtf16, kEasyFileRead);
  // The count is in characters, not bytes: 4 takes eight bytes from the file.
  EXPECT_EQ(EasyFileRead(4, reader), u"0123");
  EXPECT_EQ(EasyFileRead(0, reader), u"456789") << "a count below 1 reads the rest";
  EXPECT_EQ(EasyFileRead(5, reader), u"");
  EasyFileClose(reader);
}

TEST_F(TextFiles, CtrlZIsDroppedOnlyUnderEncodingZero) {
  TempDir dir;
  // The literal is split because "\x1Ac" would be read as one longer hex escape. The 8 counts a,
  // b, 0x1A, c, CR, LF, d, 0x1A.
  WriteText(dir.File("z.txt"), std::string("ab\x1A" "c\r\nd\x1A", 8));
  const int64_t zero = EasyFileOpen(Wide(dir.File("z.txt")), kEncodingAnsi, kEasyFileRead);
  const int64_t raw = EasyFileOpen(Wide(dir.File("z.txt")), kEncodingAnsiRaw, kEasyFileRead);
  // Both 0x1A bytes vanish, the one inside the line as well as the one at the end.
  EXPECT_EQ(EasyFileRead(0, zero), u"abc\r\nd");
  EXPECT_EQ(EasyFileReadLine(raw), u"ab\x1A" u"c");
  EXPECT_EQ(EasyFileReadLine(raw), u"d\x1A");
  EasyFileClose(zero);
  EasyFileClose(raw);
}

TEST_F(TextFiles, AppendWritesAtTheEnd) {
  TempDir dir;
  WriteText(dir.File("a.txt"), "eins\r\n");
  const int64_t handle = EasyFileOpen(Wide(dir.File("a.txt")), kEncodingAnsi, kEasyFileAppend);
  EasyFileWriteLine(u"zwei", handle);
  EasyFileClose(handle);
  EXPECT_EQ(ReadText(dir.File("a.txt")), "eins\r\nzwei\r\n");
}

TEST_F(TextFiles, HandlesSkip255AndRefuseWhatIsNotOpen) {
  TempDir dir;
  std::vector<int64_t> handles;
  for (int i = 1; i <= 255; ++i)
    handles.push_back(EasyFileOpen(Wide(dir.File("f" + std::to_string(i))), kEncodingAnsi, kEasyFileCreate));
  EXPECT_EQ(handles[0], 1);
  EXPECT_EQ(handles[253], 254);
  EXPECT_EQ(handles[254], 256) << "255 stays the RAM text";
  // The free count is 100 less the open files and is not held at zero: here it is -155.
  EXPECT_EQ(EasyFileFreeCount(), 100 - 255);

  EasyFileClose(handles[9]);
  EXPECT_EQ(RaisedCode([&] { EasyFileClose(handles[9]); }), 37);
  EXPECT_EQ(RaisedCode([] { EasyFileClose(0); }), 37);
  // 257 is the next number to be given out, so at this point it still names nothing.
  EXPECT_EQ(RaisedCode([] { EasyFileWrite(u"x", 257); }), 37);
  // The low 32 bits of this value are exactly 255; a handle narrowed on its way would be taken for
  // the RAM text.
  EXPECT_EQ(RaisedCode([] { EasyFileEof(int64_t{1} << 32 | 255); }), 37) << "only 255 itself is the RAM text";
  EXPECT_EQ(EasyFileOpen(Wide(dir.File("next")), kEncodingAnsi, kEasyFileCreate), 257)
      << "emptied entries are reused only from 1000 entries on";

  EasyFileCloseAll();
  EXPECT_EQ(EasyFileFreeCount(), 100);
  EXPECT_EQ(RaisedCode([&] { EasyFileReadLine(handles[0]); }), 37);
}

TEST_F(TextFiles, FromAThousandEntriesEmptiedOnesAreReused) {
  TempDir dir;
  std::vector<int64_t> handles;
  for (int i = 0; i < 1000; ++i)
    handles.push_back(EasyFileOpen(Wide(dir.File("f" + std::to_string(i))), kEncodingAnsi, kEasyFileCreate));
  EXPECT_EQ(handles.back(), 1001);
  // With 255 left out, index 499 holds handle 501, while index 2 still holds 3.
  EasyFileClose(handles[499]);
  EasyFileClose(handles[2]);
  EXPECT_EQ(EasyFileOpen(Wide(dir.File("again")), kEncodingAnsi, kEasyFileCreate), 3);
  EXPECT_EQ(EasyFileOpen(Wide(dir.File("again2")), kEncodingAnsi, kEasyFileCreate), handles[499]);
}

TEST_F(TextFiles, FailuresNameTheFile) {
  TempDir dir;
  const std::u16string missing = Wide(dir.File("missing.txt"));
  std::u16string argument;
  EXPECT_EQ(RaisedCode([&] { EasyFileOpen(missing, kEncodingAnsi, kEasyFileRead); }, &argument), 1);
  EXPECT_EQ(argument, missing);
  // Creating a file does not create the folders above it.
  EXPECT_EQ(RaisedCode([&] { EasyFileOpen(Wide(dir.File("no/such/dir.txt")), 0, kEasyFileCreate); }), 1);
  EXPECT_EQ(EasyFileSize(missing), -1);
  WriteText(dir.File("sized.dat"), "12345");
  EXPECT_EQ(EasyFileSize(Wide(dir.File("SIZED.DAT"))), 5) << "names are matched without regard to case";
  EXPECT_EQ(EasyFileSize(Wide(dir.File("s*.dat"))), 5);
}

TEST_F(TextFiles, RamTextIsHandle255) {
  RamTextAppend(u"alt");
  EXPECT_EQ(EasyFileOpen(u"RamText", kEncodingAnsi, kEasyFileAppend), kRamTextHandle);
  EXPECT_EQ(RamTextLength(), 0) << "opening it to append empties it";
  EasyFileWriteLine(u"eins", kRamTextHandle);
  EasyFileWrite(u"zwei", kRamTextHandle);
  EasyFileClose(kRamTextHandle);
  // The text outlives the close: "eins", CR LF and "zwei" make 10 characters.
  EXPECT_EQ(EasyFileSize(u"RAMTEXT"), 10);

  EXPECT_EQ(EasyFileOpen(u"ramtext", kEncodingAnsi, kEasyFileRead), kRamTextHandle);
  EXPECT_EQ(EasyFileReadLine(kRamTextHandle), u"eins");
  EXPECT_EQ(EasyFileEof(kRamTextHandle), 0);
  EXPECT_EQ(EasyFileRead(0, kRamTextHandle), u"zwei");
  EXPECT_EQ(EasyFileEof(kRamTextHandle), 1);
  std::u16string argument;
  // At the end of the RAM text a further line raises an error, and its argument is the name in
  // capitals, however it was spelled on opening.
  EXPECT_EQ(RaisedCode([] { EasyFileReadLine(kRamTextHandle); }, &argument), kRamTextEnd);
  EXPECT_EQ(argument, u"RAMTEXT");
}

TEST_F(TextFiles, AnotherProcessCannotWriteAFileBeingRead) {
  TempDir dir;
  const std::string path = dir.File("shared.txt");
  WriteText(path, "x");
  const int64_t handle = EasyFileOpen(Wide(path), kEncodingAnsi, kEasyFileRead);
  // The child asks for no sharing restriction itself, so a refusal comes from the handle the
  // parent holds until after Wait. The exit code adds 1 for a read and 2 for a write that opened:
  // 1 is wanted, 3 would mean that writing was possible too.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
    const bool canRead = platform::File::Open(path, platform::fmOpenRead | platform::fmShareDenyNone).IsOpen();
    const bool canWrite = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyNone).IsOpen();
    return (canRead ? 1 : 0) + (canWrite ? 2 : 0);
  });
  EXPECT_EQ(child.Wait(), 1) << "others may read but not write";
  EasyFileClose(handle);
}

// ---- CGI

TEST_F(CgiOutput, ReachesTheStandardOutputWhole) {
  const std::u16string longText(700, u'x');
  int exitCode = -1;
  const std::string written = nvxtest::StandardOutputOfChild(
      [&] {
        CgiWriteLn(u"Content-Type: text/html; charset=windows-1252");
        CgiWriteLn(u"");
        CgiWrite(longText);
        CgiWriteHtml(u"<Grüße & €> 𝄞");
        // _Exit flushes no stdio buffers, so the bytes must have gone out during the calls
        // themselves. Code 3 reports a pending write error.
        std::_Exit(CgiTakeIOResult() == 0 ? 0 : 3);
      },
      &exitCode);
  EXPECT_EQ(exitCode, 0);
  // The empty line ends the header. Characters without a named entity here become decimal
  // references: the euro sign is 8364, and the clef, a surrogate pair in UTF-16, becomes the
  // single number 119070.
  EXPECT_EQ(written, "Content-Type: text/html; charset=windows-1252\r\n\r\n" + std::string(700, 'x') +
                         "&lt;Gr&uuml;&szlig;e &amp; &#8364;&gt; &#119070;");
}

TEST_F(CgiOutput, AFailedWriteIsThePendingResult) {
  std::string seen;
  // The sink fails every text but accepts a line break, so a break written after the failed "x"
  // would show up in seen.
  NvxSetCgiOutput([&](std::string_view bytes) {
    seen += bytes;
    return bytes == "\r\n" ? 0u : 5u;
  });
  CgiWriteLn(u"x");
  EXPECT_EQ(seen, "x") << "the line break is not written after a failed text";
  EXPECT_EQ(CgiTakeIOResult(), 5u);
  EXPECT_EQ(CgiTakeIOResult(), 0u) << "reading the result clears it";

  // An empty function removes the sink, which refers to the local string, and sends output to the
  // standard output again.
  NvxSetCgiOutput({});
  int exitCode = -1;
  nvxtest::StandardOutputOfChild(
      [] {
        ::close(STDOUT_FILENO);
        // Only the child's descriptor is closed; the parent keeps its own. Here 0 means that an
        // error was pending, the reverse of the test above.
        CgiWrite(u"lost");
        std::_Exit(CgiTakeIOResult() != 0 ? 0 : 3);
      },
      &exitCode);
  EXPECT_EQ(exitCode, 0) << "no standard output: the write's failure is pending";
}

} // namespace
