#pragma once
// The session database with tours that stop at places: the table Touren
// ("Nord", "Sued") and its link table Halte.rel, which pairs tours (column 1)
// with places (column 2) and has a link index on each. Nord stops at Bonn and
// Aachen, Sued at Essen and Aachen (places 1 to 4: Bonn, Aachen, Essen,
// Trier).

#include <gtest/gtest.h>

#include <utility>

#include "tests/integration/AccessorSession.h"

namespace integration {

class TourStopsSession : public AccessorSession {
protected:
  // Makes the places, tours and stops in the open database: the slots of
  // Touren and Halte.rel into Tours and Stops (a failure fails the test).
  void MakeTourStops(TNvxRltnIdx& Tours, TNvxRltnIdx& Stops) {
    for (const char16_t* name : {u"Bonn", u"Aachen", u"Essen", u"Trier"})
      ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}}).Ok()) << Error();
    Create(NewTable("Touren", {Column("Nr", ctRecordId, 1, "Titel"), Column("Titel", ctString, 20),
                               Column("Halte", ctRelation, 0, "Orte")}));
    const TNvxResult opened = S().OpenTable("Touren", {}, false, false, true, kNvxOpenRights);
    ASSERT_TRUE(opened.Ok()) << Error();
    Tours = static_cast<TNvxRltnIdx>(opened.Value());
    Stops = S().SlotByName("Halte.rel");
    ASSERT_GT(Stops, 0);
    for (const char16_t* title : {u"Nord", u"Sued"})
      ASSERT_TRUE(Append(Tours, {{2, TextValue(title)}}).Ok()) << Error();
    CreateIndex(Stops, "NachTour", "O-Touren");
    CreateIndex(Stops, "NachOrt", "R-Orte");
    for (const auto& [tour, place] : {std::pair{1, 1}, {1, 2}, {2, 3}, {2, 2}})
      ASSERT_TRUE(Append(Stops, {{1, IntValue(tour)}, {2, IntValue(place)}}).Ok()) << Error();
  }
};

} // namespace integration
