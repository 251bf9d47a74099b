// The import wizard's column assignment and the mapping lines made of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designers/batchmove/NvxColumnMapping.h"

using designers::batchmove::NvxMappingLines;
using designers::batchmove::NvxUnnamedColumnEntry;
using designers::batchmove::TNvxColumnMapping;

namespace {

// Follows one mapping through a chain of steps, so each expectation rests on the state the step
// before it left behind.
TEST(NvxColumnMappingTest, ManualAssignmentMovesNamesBetweenTheLists) {
  TNvxColumnMapping mapping;
  mapping.Reset({"Nr", "Name", "Ort"}, {"A", "B", "C"});
  // Only the source is picked here. Reset leaves the first target selected, which is why B lands
  // on Nr.
  mapping.SetSourceIndex(1);
  mapping.Assign(); // Nr=B, the next target selected, the source's place kept
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr=B", "Name", "Ort"}));
  EXPECT_EQ(mapping.Sources(), (QStringList{"A", "C"}));
  EXPECT_EQ(mapping.TargetIndex(), 1);
  // The index is the same but the entry is not: with B gone, place 1 holds C, which the next
  // Assign takes.
  EXPECT_EQ(mapping.SourceIndex(), 1);
  mapping.Assign(); // the last source: the one before it is selected
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr=B", "Name=C", "Ort"}));
  EXPECT_EQ(mapping.SourceIndex(), 0);
  mapping.SetTargetIndex(0);
  mapping.Assign(); // a target that has a source gives it back first
  // B goes to the end of the sources, giving A, B, and then index 0 takes A. Put back at the
  // front, B would be taken again at once.
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr=A", "Name=C", "Ort"}));
  EXPECT_EQ(mapping.Sources(), (QStringList{"B"}));
  mapping.SetTargetIndex(1);
  mapping.Unassign();
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr=A", "Name", "Ort"}));
  EXPECT_EQ(mapping.Sources(), (QStringList{"B", "C"}));
  mapping.UnassignAll();
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr", "Name", "Ort"}));
  // Returned sources are appended and not sorted back into their first order: A joins B and C at
  // the end.
  EXPECT_EQ(mapping.Sources(), (QStringList{"B", "C", "A"}));
}

// Pairs are made in list order until either list runs out. Sources left over stay available, and
// targets left over keep their bare name without "=".
TEST(NvxColumnMappingTest, AssignAllStopsAtTheLastTargetOrTheLastSource) {
  struct Case {
    QStringList Targets;
    QStringList Sources;
    QStringList AssignedTargets;
    QStringList LeftSources;
  };
  const std::vector<Case> cases = {
      {{"Nr", "Name"}, {"A", "B", "C", "D"}, {"Nr=A", "Name=B"}, {"C", "D"}},
      {{"Nr", "Name", "Ort"}, {"A"}, {"Nr=A", "Name", "Ort"}, {}},
      {{"Nr"}, {"A", "B"}, {"Nr=A"}, {"B"}},
      {{"Nr", "Name"}, {}, {"Nr", "Name"}, {}},
  };
  for (const Case& c : cases) {
    TNvxColumnMapping mapping;
    mapping.Reset(c.Targets, c.Sources);
    mapping.AssignAll();
    EXPECT_EQ(mapping.Targets(), c.AssignedTargets) << c.Targets.join(',').toStdString();
    EXPECT_EQ(mapping.Sources(), c.LeftSources) << c.Targets.join(',').toStdString();
  }
}

TEST(NvxColumnMappingTest, AutomaticAssignmentByNameOrByPosition) {
  TNvxColumnMapping mapping;
  // The names differ from the targets in case and order, so a match shows that neither counts. The
  // assigned entry keeps each side's own spelling, as in "Ort=ORT".
  mapping.Reset({"Nr", "Name", "Ort"}, {"ORT", "Extra", "name"});
  mapping.AutoAssign(true);
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr", "Name=name", "Ort=ORT"}));
  // Everything back first (to the end of the sources, in target order).
  mapping.AutoAssign(false);
  // Extra was the one source left; name and ORT are appended behind it, giving Extra, name, ORT,
  // which pair off by place. From the order given to Reset, Nr would have got ORT.
  EXPECT_EQ(mapping.Targets(), (QStringList{"Nr=Extra", "Name=name", "Ort=ORT"}));
}

TEST(NvxColumnMappingTest, MappingLinesNameColumnsByNumberOrName) {
  // The blanks around the sample text are trimmed in the entry. The third source is a plain column
  // name, so both kinds are looked up in one list.
  const QStringList sources = {NvxUnnamedColumnEntry(1, " Müller "), NvxUnnamedColumnEntry(2, "Köln"), "Menge"};
  EXPECT_EQ(sources.first(), "Spalte #1 (Müller)");
  struct Case {
    QStringList Targets;
    // True writes "$" and the source's place counted from 1, false the source's name. "Nr=menge"
    // becomes "Nr=$3" because Menge is third and case is ignored. A target without a source gives
    // no line, nor does one whose source is not in the list, like Unbekannt.
    bool ByPosition;
    bool SkipNr;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases = {
      {{"Name=Spalte #1 (Müller)", "Ort=Spalte #2 (Köln)", "Menge"}, true, false, {"Name=$1", "Ort=$2"}},
      {{"Nr=menge", "Name=Spalte #1 (Müller)"}, true, false, {"Nr=$3", "Name=$1"}},
      // The auto-number target left out while new numbers are made.
      {{"Nr=Menge", "Name=Spalte #1 (Müller)"}, true, true, {"Name=$1"}},
      {{"Menge=Menge", "Ort=Unbekannt"}, false, false, {"Menge=Menge"}},
  };
  for (const Case& c : cases) {
    // The predicate gets the target's name alone, "Nr" and not "Nr=Menge", and answering true
    // drops that line.
    const auto lines = NvxMappingLines(c.Targets, sources, c.ByPosition,
                                       [&c](const QString& Target) { return c.SkipNr && Target == "Nr"; });
    EXPECT_EQ(lines, c.Lines) << c.Targets.join(',').toStdString();
  }
}

} // namespace
