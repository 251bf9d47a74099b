/*
 * Checks the engine's numbered message texts: their exact bytes in code page 1252, the form of
 * their patterns, how an argument is put into them, and how the table behaves when it is changed,
 * emptied and loaded again. The table is state shared by the whole process, reached through free
 * functions. Most tests only read it and expect the built-in texts; those that change it run in a
 * fixture that loads it again afterwards, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxMessages.h"

namespace {

// The numbers that have no text.
const std::set<int32_t> kNumbersWithoutText = {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163};

} // namespace

TEST(NvxMessages, SampleTextsAreExactCodePage1252Bytes) {
  struct Case {
    int32_t number;
    // A hex escape takes in every hex digit that follows it, so a literal is split where the next
    // letter is one: "\xF6" "ffnen" would otherwise read the two f's as part of the escape.
    // "\xFCltige" needs no split, since l is no hex digit.
    const char* bytes; // code page 1252, written byte for byte
  } cases[] = {
      {1, "Kann Datei \"%s\" nicht \xF6" "ffnen"},
      {10, "Fehler beim Schlie\xDF" "en der Datei \"%s\""},
      {12, "Fehler beim \xD6" "ffnen des Index \"%s\""},
      {14, "\"%s\" ist kein Datenfeld"},
      {19, "Datensatz nicht gefunden"},
      {43, "Der Wert ist au\xDF" "erhalb des erlaubten Bereichs"},
      {54, "'=' fehlt"},
      {59, "Anzahl der Tabellenspalten \xFC" "berschreitet 1000 oder Datensatzgr\xF6\xDF" "e \xFC" "ber 32 KB"},
      {70, "Ung\xFCltige Bereichs-\xDC" "berpr\xFC" "fung"},
      {81, "Der Wert ist au\xDF" "erhalb des zugelassenen Bereichs"},
      {105, "Datensatz wird bereits editiert"},
      {135, "%s"},
      {146, "Der Verbund \"%s\" enth\xE4lt ein inkompabibles Feld-Paar"},
      {176, "\"%s\" is kein g\xFCltiger Index-Name. Index-Namen m\xFCssen g\xFCltige Norvex Bezeichner sein und "
            "d\xFCrfen nicht mit \"sys\" oder \"tmpIdx\" beginnen\""},
      {178, "Division durch 0"},
      {188, "Elemente der ORDER BY-Klausel m\xFCssen sich auf Spalten der Ergebnistabelle beziehen"},
  };
  for (const Case& c : cases) EXPECT_EQ(NvxEngineMessage(c.number), c.bytes) << "message " << c.number;

  // The longest text, checked by its ends and its length.
  const std::string longest = NvxEngineMessage(20);
  EXPECT_EQ(longest.size(), 210u);
  EXPECT_EQ(longest.substr(0, 26), "Modul \"%s\" nicht gefunden.");
  const std::string tail = "Lesen Sie die Online-Hilfe zu ExecMacro)";
  EXPECT_EQ(longest.substr(longest.size() - tail.size()), tail);
}

TEST(NvxMessages, EveryNumberedTextIsAWellFormedPattern) {
  int withText = 0;
  for (int32_t n = 1; n <= kNvxEngineMessageCount; ++n) {
    const std::string text = NvxEngineMessage(n);
    if (kNumbersWithoutText.count(n)) {
      EXPECT_TRUE(text.empty()) << "message " << n;
      continue;
    }
    ++withText;
    EXPECT_FALSE(text.empty()) << "message " << n;
    // 210 is the length of text 20, so this also holds that no other text is longer.
    EXPECT_LE(text.size(), 210u) << "message " << n;
    // At most one placeholder and no other "%" sequence.
    const size_t first = text.find('%');
    if (first != std::string::npos) {
      // A lone "%" at the end of a text fails here too, because the one character left does not
      // equal "%s".
      EXPECT_EQ(text.compare(first, 2, "%s"), 0) << "message " << n;
      EXPECT_EQ(text.find('%', first + 1), std::string::npos) << "message " << n;
    }
    // No character was lost on the way to code page 1252.
    EXPECT_EQ(text.find('?'), std::string::npos) << "message " << n;
  }
  // 188 slots less the 14 without text. The loop alone would still pass if the table lost slots at
  // its end.
  EXPECT_EQ(withText, 174);
}

TEST(NvxMessages, NumbersWithoutTextGiveEmptyText) {
  // The edges of the table from outside, 0 and 189, and the extremes of the type. -19 shows that
  // the sign is not dropped, as 19 has a text.
  for (int32_t n : {0, -1, -19, 189, 255, 9999, INT_MAX, INT_MIN}) {
    EXPECT_EQ(NvxEngineMessage(n), "") << n;
    EXPECT_EQ(NvxFormatEngineMessage(n, "x"), "") << n;
  }
  // Without a pattern the argument must not show up in the result either.
  for (int32_t n : kNumbersWithoutText) EXPECT_EQ(NvxFormatEngineMessage(n, "x"), "") << n;
}

TEST(NvxMessages, FormattingFillsThePlaceholder) {
  EXPECT_EQ(NvxFormatEngineMessage(1, "a.dat"), "Kann Datei \"a.dat\" nicht \xF6" "ffnen");
  EXPECT_EQ(NvxAnsiToUtf8(NvxFormatEngineMessage(1, "a.dat")), "Kann Datei \"a.dat\" nicht öffnen");
  // Pattern 135 is the placeholder alone, so the argument's code page 1252 byte must come through
  // unchanged.
  EXPECT_EQ(NvxFormatEngineMessage(135, "Freitext \xE4"), "Freitext \xE4");
  EXPECT_EQ(NvxFormatEngineMessage(19, "ignored"), "Datensatz nicht gefunden");
  EXPECT_EQ(NvxFormatEngineMessage(7, ""), "Die Suchbedingung ist ung\xFCltig: ");
  // The wide form keeps characters that code page 1252 cannot hold.
  EXPECT_EQ(NvxFormatEngineMessageW(88, u"\u03A9-Tabelle"), u"Tabelle \"\u03A9-Tabelle\" nicht gefunden");
}

TEST(NvxMessages, PercentSequencesInAnArgumentComeOutLiterally) {
  // The argument is put in as plain text and not scanned again: neither its "%s" is filled nor its
  // "%%" shortened, though a pattern's "%%" is.
  for (const char* argument : {"%s", "%n%n%n", "100%", "%d %x %%", "%"}) {
    EXPECT_EQ(NvxFormatEngineMessage(88, argument), std::string("Tabelle \"") + argument + "\" nicht gefunden")
        << argument;
    EXPECT_EQ(NvxFormatEngineMessage(135, argument), argument) << argument;
  }
  EXPECT_EQ(NvxFormatEngineMessageW(135, u"%s%%"), u"%s%%");
}

TEST(NvxMessages, PatternRules) {
  struct Case {
    const char* pattern;
    const char* expected; // with the argument "A"
  } cases[] = {
      {"", ""},
      {"%s", "A"},
      {"x %s y %s", "x A y %s"}, // only the first placeholder
      {"50%% von %s", "50% von A"},
      {"%d und %s", "%d und A"}, // no other conversions
      {"Ende %", "Ende %"},
      {"%%s", "%s"},
  };
  // Patterns are read from left to right: in "%%s" the first two characters already make a "%",
  // which leaves the s as an ordinary letter and no placeholder for "A".
  for (const Case& c : cases) EXPECT_EQ(NvxFormatMessage(c.pattern, "A"), c.expected) << c.pattern;
}

class NvxMessagesTable : public ::testing::Test {
protected:
  // Runs even when a test has failed, so a slot changed or emptied here does not reach the tests
  // that expect the built-in texts.
  void TearDown() override { NvxLoadEngineMessages(); }
};

TEST_F(NvxMessagesTable, SetCutsAndIgnoresNumbersWithoutSlot) {
  // Slot 15 exists but has no built-in text, so what is read back can only come from this call:
  // 300 characters go in, the first 255 remain.
  NvxSetEngineMessage(15, std::string(300, 'x'));
  EXPECT_EQ(NvxEngineMessage(15), std::string(255, 'x'));
  NvxSetEngineMessage(0, "none");
  NvxSetEngineMessage(189, "none");
  EXPECT_EQ(NvxEngineMessage(0), "");
  EXPECT_EQ(NvxEngineMessage(189), "");
}

TEST_F(NvxMessagesTable, FreeEmptiesAndLoadRestores) {
  // A changed text shows that loading brings back the built-in one and not the last one set.
  NvxSetEngineMessage(19, "anders");
  NvxFreeEngineMessages();
  for (int32_t n = 1; n <= kNvxEngineMessageCount; ++n) EXPECT_EQ(NvxEngineMessage(n), "") << n;
  NvxLoadEngineMessages();
  EXPECT_EQ(NvxEngineMessage(19), "Datensatz nicht gefunden");
  EXPECT_EQ(NvxEngineMessage(15), "");
}
