// The check-only link call: a line is judged as NvxAddTableLink judges it,
// with the session's last error set on a refusal, and the session's links
// stay exactly as they were.

#include <gtest/gtest.h>

#include <string>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "tests/api/ApiTestSupport.h"

namespace {

class EngineCheckTableLink : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    TNvxLocalSession& local = *NvxEngLocalSession(session_);
    for (const char* name : {"Orte", "Kunden"}) {
      TNvxNewTable table;
      table.Name = name;
      table.Specs = {NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Ort", ctString, 20),
                     NvxColumnSpec("Nummer", ctSmallInt)};
      ASSERT_TRUE(local.CreateTable(table).Ok()) << LastError(session_);
      const std::u16string wide = NvxAnsiToWide(name);
      ASSERT_GT(NvxOpenTable(session_, wide.c_str(), u"", 0x0F, 0, 0), 0) << LastError(session_);
    }
    ASSERT_EQ(NvxSetTableLinks(session_, kKept), 0) << LastError(session_);
  }
  std::u16string Links() {
    char16_t buffer[512] = {};
    (void)NvxGetTableLinks(session_, buffer, 511);
    return buffer;
  }
  static int16_t LastErrorNumber(int16_t Session) {
    int16_t number = 0;
    char text[256] = {};
    (void)NvxGetLastError(Session, &number, text, sizeof text - 1);
    return number;
  }
  static constexpr const char16_t* kKept = u"$Kunden[Ort]=$Orte[Name]";
  int16_t session_ = 0;
};

TEST_F(EngineCheckTableLink, JudgesAsAddingWouldAndAddsNothing) {
  struct TCase {
    const char16_t* Link;
    bool Valid;
  };
  for (const TCase& c : {
           TCase{u"$Orte[Ort]=$Kunden[Name]", true},
           TCase{u"$Kunden[Name,Ort]=$Orte[Name,Ort]", true},
           TCase{u"$Kunden[Nummer]=$Orte[Nummer]", true},
           TCase{u"$Kunden[Ort]$Orte[Name]", false},      // no "="
           TCase{u"$Fehlt[Ort]=$Orte[Name]", false},      // a table the session does not have open
           TCase{u"$Kunden[Fehlt]=$Orte[Name]", false},   // a column the table lacks
           TCase{u"$Kunden[Ort]=$Orte[Nummer]", false},   // text against a number
           TCase{u"$Kunden[Name,Ort]=$Orte[Name]", false}, // two parts against one
           TCase{u"$Kunden Ort=$Orte Name", false},       // no brackets
       }) {
    const std::string what = NvxWideToAnsi(c.Link);
    const int16_t checked = NvxCheckTableLink(session_, c.Link);
    // The add call gives the same verdict (the links are set back below).
    const int16_t addedResult = NvxAddTableLink(session_, what.c_str());
    EXPECT_EQ(checked == 0, c.Valid) << what << ": " << LastError(session_);
    EXPECT_EQ(checked, addedResult) << what;
    if (!c.Valid) {
      EXPECT_GT(LastErrorNumber(session_), 0) << what << ": a refusal sets the last error";
    }
    ASSERT_EQ(NvxSetTableLinks(session_, kKept), 0);
  }
}

TEST_F(EngineCheckTableLink, LeavesTheLinksAsTheyWere) {
  const std::u16string before = Links();
  ASSERT_EQ(before, kKept);
  EXPECT_EQ(NvxCheckTableLink(session_, u"$Orte[Ort]=$Kunden[Name]"), 0);
  EXPECT_LT(NvxCheckTableLink(session_, u"$Orte[Ort]=$Kunden[Nummer]"), 0);
  EXPECT_EQ(Links(), before);
}

TEST_F(EngineCheckTableLink, BadSessionsAndClosedDatabasesAreRefused) {
  EXPECT_EQ(NvxCheckTableLink(7, kKept), -105);
  EXPECT_LT(NvxCheckTableLink(session_, nullptr), 0) << "a null text is no link";
  ASSERT_EQ(NvxCloseDatabase(session_), 0);
  EXPECT_EQ(NvxCheckTableLink(session_, kKept), -105);
}

} // namespace
