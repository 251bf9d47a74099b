#pragma once
// The session database with cursors: cursors made through the process's
// cursor table over the small database, freed before the database closes,
// and what the tests of cursors read back from them.

#include <string>
#include <vector>

#include "access/cursor/NvxCursor.h"
#include "foundation/NvxCodePage.h"
#include "tests/integration/AccessorSession.h"

inline void PrintTo(TNvxCursorResult Result, std::ostream* Out) { *Out << "cursor result " << NvxCursorResultRaw(Result); }
inline void PrintTo(const TNvxCursorNumber& Result, std::ostream* Out) { *Out << "cursor number " << Result.Raw(); }

namespace integration {

class CursorSession : public AccessorSession {
protected:
  void SetUp() override { MakeSmallDatabase(); }
  void TearDown() override { NvxCursorTable().FreeSession(S()); }

  // A new open cursor on Slot, entered in the cursor table.
  TNvxCursor& OpenCursor(TNvxRltnIdx Slot = kKunden) {
    const uint16_t handle = NvxCursorTable().Store(
        [&](uint16_t Handle) { return std::make_unique<TNvxCursor>(Handle, S(), Slot, "Cursor"); });
    EXPECT_GT(handle, 0);
    TNvxCursor& cursor = *NvxCursorTable().Get(handle);
    EXPECT_EQ(cursor.Open(), TNvxCursorResult::Ok) << Error();
    return cursor;
  }

  // A customer of Kunden; a negative price leaves Preis NULL.
  int32_t Customer(std::u16string_view Name, double Price = 1, int64_t Quantity = 1) {
    std::map<int16_t, TNvxVariant> values{{2, TextValue(std::u16string(Name))}, {7, IntValue(Quantity)}};
    if (Price >= 0) values[6] = RealValue(Price);
    const TNvxNumberResult appended = Append(kKunden, values);
    EXPECT_TRUE(appended.Ok()) << Error();
    return appended.Value();
  }

  // The record numbers the cursor visits from its first record on.
  static std::vector<int32_t> Walk(TNvxCursor& Cursor) {
    std::vector<int32_t> visited;
    for (TNvxCursorResult moved = Cursor.MoveFirst(); !NvxCursorFailed(moved); moved = Cursor.MoveNext())
      visited.push_back(Cursor.RecordNo());
    return visited;
  }
  std::u16string NameOf(int32_t RecordNo) { return ValueOf(kKunden, RecordNo, 2).Text(); }
  std::vector<std::u16string> WalkNames(TNvxCursor& Cursor) {
    std::vector<std::u16string> names;
    for (const int32_t record : Walk(Cursor)) names.push_back(NameOf(record));
    return names;
  }
  // The live entries of the cursor's Marks.
  static std::vector<int32_t> MarksOf(TNvxCursor& Cursor) {
    std::vector<int32_t> buffer(static_cast<size_t>(Cursor.Marks().Top()));
    buffer.resize(static_cast<size_t>(Cursor.GetMarks(buffer)));
    return buffer;
  }
  static void Mark(TNvxCursor& Cursor, std::initializer_list<int32_t> Records) {
    for (const int32_t record : Records) Cursor.Marks().Add(record);
  }
};

} // namespace integration
