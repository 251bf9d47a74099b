#include <gtest/gtest.h>

#include "foundation/NvxCommon.h"

TEST(NvxCommon, EngineExceptionCarriesCodeAndDescription) {
  const ENvxEngine e(1, u"Kunden.dat");
  EXPECT_EQ(e.Code(), 1);
  EXPECT_EQ(e.Description(), u"Kunden.dat");
  EXPECT_STREQ(e.what(), "Code = 1, Description = Kunden.dat");

  // An empty description ends the message right after its label.
  EXPECT_STREQ(ENvxEngine(19, u"").what(), "Code = 19, Description = ");
  // The message is UTF-8; a "%" in the description is plain text.
  EXPECT_STREQ(ENvxEngine(88, u"\u00C4rger 100%s").what(), "Code = 88, Description = \xC3\x84rger 100%s");
}

TEST(NvxCommon, RaiseEngineErrorTakesThePositiveNumber) {
  for (int16_t code : {int16_t(30), int16_t(-30)}) {
    try {
      NvxRaiseEngineError(code, u"Nr");
      FAIL();
    } catch (const ENvxEngine& e) {
      EXPECT_EQ(e.Code(), 30);
      EXPECT_EQ(e.Description(), u"Nr");
    }
  }
  // It is a platform exception like every other.
  EXPECT_THROW(NvxRaiseEngineError(99, u""), platform::Exception);
}

TEST(NvxCommon, ObjectTypeCodes) {
  struct Case {
    uint16_t code;
    bool isObject;
  } cases[] = {{7, true}, {1000, true}, {65535, true}, {6, false}, {8, false}, {999, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(NvxIsObjectType(c.code), c.isObject) << c.code;
}

TEST(NvxCommon, NativeTypeValuesAreStoredBytes) {
  EXPECT_EQ(tntNone, 0);
  EXPECT_EQ(tntI4, 3);
  EXPECT_EQ(tntR8, 6);
  EXPECT_EQ(tntU8, 10);
  EXPECT_EQ(tntLPStr, 11);
  EXPECT_EQ(tntLPWStr, 12);
  EXPECT_EQ(sizeof(TNvxNativeType), 1u);
}

TEST(NvxCommon, DatabaseNamesSplitAtTheFirstAtSign) {
  struct Case {
    const char* name;
    bool hasServer;
    const char* server;
    const char* database;
  } cases[] = {
      {"db@srv", true, "srv", "db"},
      {"db@srv@x", true, "srv@x", "db"},
      {"lokal", false, "", "lokal"},
      {"@srv", true, "srv", ""},
      {"db@", true, "", "db"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NvxHasServerPart(c.name), c.hasServer) << c.name;
    EXPECT_EQ(NvxServerPart(c.name), c.server) << c.name;
    EXPECT_EQ(NvxDatabasePart(c.name), c.database) << c.name;
  }
}

TEST(NvxCommon, ClearingBlobDataKeepsTheLength) {
  TNvxBlobDataList list = {{3, "Memo", u""}, {5, "", u"Wide"}, {0, "", u""}};
  NvxClearBlobDataList(list);
  ASSERT_EQ(list.size(), 3u);
  for (const TNvxBlobData& entry : list) {
    EXPECT_EQ(entry.ColumnNo, 0);
    EXPECT_TRUE(entry.Text.empty());
    EXPECT_TRUE(entry.WideText.empty());
  }
}
