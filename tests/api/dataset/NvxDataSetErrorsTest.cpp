// The message forms of the data sets' exceptions, for every result code of
// the interface's table, with and without an engine error in the session.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/statement/NvxEngStatement.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "tests/api/ApiTestSupport.h"

namespace nvx::dataset {

namespace {

// One row of the interface's code table: a result code and the text that belongs to it.
struct TCodeCase {
  int16_t Code;
  std::string Text; // the table's text, UTF-8
};

// Every code of the interface's text table, generated from the table itself.
std::vector<TCodeCase> AllTextedCodes() {
  // The macro below turns each row of NVX_API_RESULT_CODES into one push_back, so a code added to
  // that table is tested without a change here.
  std::vector<TCodeCase> cases;
#define NVX_DATASET_TEST_CASE(Name, Code, Text) cases.push_back({Code, Text});
  NVX_API_RESULT_CODES(NVX_DATASET_TEST_CASE)
#undef NVX_DATASET_TEST_CASE
  return cases;
}

// These four codes are raised as a plain EDatabaseError instead of an ENorvexError, and the
// session's engine error is left out of their message.
bool IsTransportOrSessionCode(int16_t Code) { return Code >= -108 && Code <= -105; }

// What the user must read after Action failed with Code, built from the
// three message forms independently of the code under test.
std::string ExpectedMessage(const std::string& Action, const TCodeCase& Case, const std::string& EngineText) {
  // Code -100 contributes no text of its own. With an engine error the message is the action and
  // the engine's text; without one it ends after the colon and space, as in "Fetching record: ".
  const std::string codeText = Case.Code == -100 ? "" : Case.Text;
  // This test has to come first, because the transport and session codes ignore an engine text
  // even when there is one. Other codes get both texts, joined by a full stop and a space.
  if (IsTransportOrSessionCode(Case.Code) || EngineText.empty()) return Action + ": " + codeText;
  if (Case.Code == -100) return Action + ": " + EngineText;
  return Action + ": " + codeText + ". " + EngineText;
}

class DataSetErrors : public apitest::ApiTest {
protected:
  // Runs Raise and checks the exception class, its message and its numbers.
  template <class TRaise>
  void ExpectRaised(TRaise Raise, int16_t Code, const std::string& Message, int16_t EngineError) {
    // ENorvexError is caught first, so the second handler sees only database errors that are not
    // of that class. Each handler also checks that the code belongs to its class, which makes a
    // right message in the wrong exception fail. A raise that returns is reported as a failure
    // too.
    try {
      Raise();
      ADD_FAILURE() << "nothing raised for " << Code;
    } catch (const ENorvexError& error) {
      EXPECT_FALSE(IsTransportOrSessionCode(Code)) << Code;
      EXPECT_EQ(error.Message(), Message);
      EXPECT_EQ(error.ErrorCode(), Code);
      EXPECT_EQ(error.EngineError(), EngineError) << Code;
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_TRUE(IsTransportOrSessionCode(Code)) << Code;
      EXPECT_EQ(error.Message(), Message);
    }
  }
};

TEST_F(DataSetErrors, EveryCodeGivesItsMessageFormWithAndWithoutAnEngineError) {
  const int16_t session = NewSession();
  const std::string engineText = "Datensatz nicht gefunden"; // engine error 19
  for (const TCodeCase& c : AllTextedCodes()) {
    SCOPED_TRACE(c.Code);
    // One session serves every code, so the engine error set in the previous pass has to be
    // cleared before the form without an engine error is checked.
    NvxEngServices(session)->ClearError();
    ExpectRaised([&] { NvxRaiseApiError(session, "Fetching record", c.Code); }, c.Code,
                 ExpectedMessage("Fetching record", c, ""), 0);
    // The same code is raised again with an engine error present. For the transport and session
    // codes the expected message does not change; the others must add the engine's text and report
    // its number.
    NvxEngServices(session)->SetError(NvxErr::RecordNotFound, "");
    ExpectRaised([&] { NvxRaiseApiError(session, "Fetching record", c.Code); }, c.Code,
                 ExpectedMessage("Fetching record", c, IsTransportOrSessionCode(c.Code) ? "" : engineText),
                 IsTransportOrSessionCode(c.Code) ? 0 : NvxErr::RecordNotFound);
  }
}

TEST_F(DataSetErrors, TheEdgeCasesReadAsWritten) {
  const int16_t session = NewSession();
  // The messages in this test are written out in full instead of being taken from the code table,
  // so a change of wording in the table shows up here.
  ExpectRaised([&] { NvxRaiseApiError(session, "Fetching record", -11); }, -11,
               "Fetching record: Datensatz existiert nicht", 0);
  ExpectRaised([&] { NvxRaiseApiError(session, "Comparing bookmarks", -101); }, -101,
               "Comparing bookmarks: Der Handle der Tabelle ist ungültig", 0);
  // A session that does not exist is never asked for its error.
  ExpectRaised([&] { NvxRaiseApiErrorFmt(-1, "Opening database \"%s\"", "x@server", -106); }, -106,
               "Opening database \"x@server\": Der Datenbank-Server ist nicht verfügbar", 0);
  // The engine error is set only now, because the cases above expect an engine number of 0.
  NvxEngServices(session)->SetError(NvxErr::RecordNotFound, "");
  ExpectRaised([&] { NvxRaiseApiError(session, "Locating", -100); }, -100, "Locating: Datensatz nicht gefunden",
               NvxErr::RecordNotFound);
}

TEST_F(DataSetErrors, CheckApiResultPassesSuccessOnAndRaisesFailures) {
  const int16_t session = NewSession();
  // 70000 does not fit into 16 bits, so this shows that a count passes through at full width. Zero
  // is a success as well; a negative result raises.
  EXPECT_EQ(NvxCheckApiResult(70000, session, "Counting"), 70000);
  EXPECT_EQ(NvxCheckApiResult(0, session, "Counting"), 0);
  ExpectRaised([&] { NvxCheckApiResult(-16, session, "Opening index \"%s\"", "Name"); }, -16,
               "Opening index \"Name\": Der Index existiert nicht", 0);
}

TEST_F(DataSetErrors, AnExpressionErrorShowsTheSourceUpToTheErrorPosition) {
  const int16_t session = OpenDirectoryDatabase();
  const std::u16string expression = u"1 + (2 *";
  uint8_t code[512];
  // The unclosed bracket makes the compilation fail on purpose. The failure leaves its source
  // position and engine error in the session, where NvxRaiseExpressionError finds them later.
  const int16_t result = NvxExecuteStatements(session, 0, nullptr, 0, code, expression.c_str(), sizeof code);
  ASSERT_EQ(result, -61);
  // The limit passed is one less than the array's size, which leaves room for the terminating
  // zero.
  char16_t source[256] = {};
  const int16_t position = NvxGetErrorSource(session, source, 255);
  ASSERT_GE(position, 0);
  // The position is the index of the last character to show, so the cut is one character longer
  // than the number: position 0 would give one character. The assertion above keeps a negative
  // result from being converted to a huge length.
  const std::u16string cut = std::u16string(source).substr(0, static_cast<size_t>(position) + 1);
  int16_t engineNumber = 0;
  char engineText[256] = {};
  // Reading the error here must not use it up, since the raise below has to report the same number
  // and text again.
  ASSERT_EQ(NvxGetLastError(session, &engineNumber, engineText, 255), 0);
  ASSERT_NE(engineNumber, 0);
  try {
    NvxRaiseExpressionError(session, expression, result);
    FAIL() << "nothing raised";
  } catch (const ENorvexExpressionError& error) {
    // The message joins the heading, the whole expression, "Hinter", the source up to the error
    // and the engine's text. The source arrives as UTF-16 and the engine's text in the ANSI code
    // page, so both are converted to UTF-8 first.
    EXPECT_EQ(error.Message(), "Fehler beim Kompilieren\r\n1 + (2 *\r\nHinter\r\n" + NvxUtf16ToUtf8(cut) + "\r\n" +
                                   NvxAnsiToUtf8(engineText));
    EXPECT_EQ(error.SourceText(), cut);
    EXPECT_EQ(error.Expression(), expression);
    EXPECT_EQ(error.EngineMessage(), NvxAnsiToUtf8(engineText));
    EXPECT_EQ(error.EngineError(), engineNumber);
    EXPECT_EQ(error.ErrorCode(), -61);
  }
}

} // namespace

} // namespace nvx::dataset
