// A small program that uses only the engine interface (and the record codec
// to fill record buffers): it creates a database, a table with an index and a
// memo, inserts records, queries them with SQL and with a native condition,
// edits one, deletes one and prints what it did.
//
// Usage: nvx_engine_example <folder>   (the database is made in <folder>/db)

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace {

// Column numbers count from 1 in the order the columns go into CreateTable: Nr is 1, Name 2, Ort 3
// and Notiz 4. Reordering the columns in main means changing these too.
constexpr int16_t kName = 2, kOrt = 3, kNotiz = 4;

// Stops the program with the interface's text of Code when Code is negative.
int32_t Check(int32_t Code, const char* What) {
  if (Code >= 0) return Code;
  std::array<char, 256> text{};
  // The length passed is one less than the zero-filled array, so the text stays terminated even
  // when it fills the whole length.
  NvxGetErrorText(static_cast<int16_t>(Code), text.data(), 255);
  std::printf("%s failed: %d %s\n", What, Code, text.data());
  std::exit(1);
}

// Packs records back to back, the layout in which CreateTable gets several columns or keys as one
// pointer and a count.
template <class TRecord>
void Append(std::vector<uint8_t>& Blocks, const TRecord& Record) {
  const size_t at = Blocks.size();
  Blocks.resize(at + TRecord::kSize);
  // The address is taken after the resize, because growing the vector may move its storage.
  Record.WriteTo(std::span<uint8_t, TRecord::kSize>(Blocks.data() + at, TRecord::kSize));
}

TNvxColumnInfoRec Column(const char* Name, int16_t Type, int32_t Size = 0, const char* Detail = "") {
  TNvxColumnInfoRec column;
  column.Name = Name;
  column.Type = Type;
  column.Size = Size;
  column.Detail = Detail;
  return column;
}

// The current record of a cursor, read and written through its buffer.
class Record {
public:
  // Copies the cursor's record into a buffer of its own. The copy doesn't follow the cursor, so
  // the loops below build a new object after every move.
  explicit Record(int16_t Cursor) : cursor_(Cursor), bytes_(static_cast<size_t>(NvxCursorGetRecordSize(Cursor))) {
    Check(NvxCursorReadRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())), "ReadRecord");
  }
  std::string Text(int16_t Column) {
    std::string text;
    NvxReadStringField(bytes_.data(), Place(Column), text);
    return text;
  }
  // Changes the buffer only; the cursor gets the new text with Store, and the table with the Post
  // or PostInsert that the caller makes afterwards.
  void SetText(int16_t Column, const std::string& Text) { NvxWriteStringField(bytes_.data(), Place(Column), false, Text); }
  void Store() { Check(NvxCursorSetRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())), "SetRecord"); }

private:
  // Asks the engine for the column's offset and size at each access, so no record layout is fixed
  // in this program.
  TNvxFieldPlace Place(int16_t Column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    Check(NvxCursorGetColumnInfo(cursor_, Column, block.data()), "GetColumnInfo");
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    return {info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor_), (info.Attributes & 0x08) != 0};
  }
  int16_t cursor_;
  std::vector<uint8_t> bytes_;
};

// Adds one record. Name and Ort travel in the record buffer, while the memo goes directly through
// the cursor; both must be there before PostInsert finishes the record.
void Insert(int16_t Cursor, const std::string& Name, const std::string& Ort, const std::string& Notiz) {
  Check(NvxCursorInsert(Cursor), "Insert");
  // Must come after the Insert call, since the constructor reads whatever record the cursor holds
  // at that moment.
  Record record(Cursor);
  record.SetText(kName, Name);
  record.SetText(kOrt, Ort);
  record.Store();
  Check(NvxCursorWriteBlob(Cursor, kNotiz, reinterpret_cast<const uint8_t*>(Notiz.data()),
                           static_cast<int32_t>(Notiz.size())),
        "WriteBlob");
  Check(NvxCursorPostInsert(Cursor), "PostInsert");
  std::printf("inserted %s (%s), record %d\n", Name.c_str(), Ort.c_str(), NvxCursorGetRecordNumber(Cursor));
}

// Returns the memo of the current record, or an empty string when its size is 0, in which case
// nothing is read.
std::string Memo(int16_t Cursor) {
  int16_t tag = 0;
  const int32_t size = Check(NvxCursorGetBlobSize(Cursor, kNotiz, 0, &tag), "GetBlobSize");
  std::string text(static_cast<size_t>(size), ' ');
  // ReadBlob is given no column, so it has to stay directly behind the GetBlobSize call that names
  // Notiz.
  if (size > 0) Check(NvxCursorReadBlob(Cursor, reinterpret_cast<uint8_t*>(text.data()), size), "ReadBlob");
  return text;
}

// Lists the marked records by limiting the cursor to them for the loop, then lifts the limit so
// that later calls see the whole table again.
void PrintMarked(int16_t Cursor, const char* Title) {
  std::printf("%s: %d\n", Title, NvxCursorGetMarkCount(Cursor));
  Check(NvxCursorSetMarkedOnly(Cursor, 1), "SetMarkedOnly");
  // First reports 1 when it stands on a record, but Move reports success as 0. The conditional
  // turns that 0 into 1 and everything else into a value that ends the loop.
  for (int16_t moved = NvxCursorFirst(Cursor); moved == 1; moved = NvxCursorMove(Cursor, 1) == 0 ? 1 : -11) {
    Record record(Cursor);
    std::printf("  %s, %s: %s\n", record.Text(kName).c_str(), record.Text(kOrt).c_str(), Memo(Cursor).c_str());
  }
  Check(NvxCursorSetMarkedOnly(Cursor, 0), "SetMarkedOnly");
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: nvx_engine_example <folder>\n");
    return 2;
  }
  const std::string location = std::string(argv[1]) + "/db";
  Check(NvxEngStart(), "EngStart");
  const int16_t session = Check(NvxCreateSession(""), "CreateSession");
  // Creating the database doesn't replace opening it: the session opens it in a separate call
  // before any table is made.
  Check(NvxCreateDatabase(session, kNvxDirectoryDatabase, location.c_str(), 1, 1, u""), "CreateDatabase");
  Check(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), "OpenDatabase");
  std::printf("database %s open\n", location.c_str());

  std::vector<uint8_t> spec, columns, keys;
  TNvxTableSpec table;
  table.Name = "Kunden";
  Append(spec, table);
  for (const TNvxColumnInfoRec& column : {Column("Nr", ctRecordId, 1, "Name"), Column("Name", ctString, 30),
                                          Column("Ort", ctString, 20), Column("Notiz", ctMemo)})
    Append(columns, column);
  Append(keys, TNvxKeySpec{false, "NachName", "Name"});
  // The 4 and the 1 are the numbers of column and key blocks appended above and must change along
  // with them.
  Check(NvxCreateTable(session, spec.data(), u"", 4, columns.data(), 1, keys.data(), 0, nullptr, 0, nullptr),
        "CreateTable");
  const int16_t kunden = Check(NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0), "OpenTable");
  Check(NvxTableCreateIndex(kunden, "NachOrt", "Ort, Name", 0, 0, nullptr), "CreateIndex");
  std::printf("table Kunden created with the key NachName and the index NachOrt\n");

  const int16_t cursor = Check(NvxCursorOpen(kunden, "Beispiel"), "CursorOpen");
  Insert(cursor, "Meier", "Aachen", "zahlt bar");
  Insert(cursor, "Schulze", "Bonn", "Stammkunde seit 1999");
  Insert(cursor, "Albers", "Aachen", "");
  std::printf("records: %d\n", NvxTableGetRecordCount(kunden));

  // The filter's hits are shown through the marks, here Meier and Albers, the two records in
  // Aachen.
  Check(NvxCursorSetSqlFilter(cursor, u"Ort = 'Aachen'", 1), "SetSqlFilter");
  PrintMarked(cursor, "SQL filter Ort = 'Aachen'");
  // Without this, the marks of the SQL filter could mix with those of the native condition.
  Check(NvxCursorClearMarks(cursor), "ClearMarks");
  Check(NvxCursorMarkMatching(cursor, u"Name > 'M'", 1, nullptr), "MarkMatching");
  PrintMarked(cursor, "native condition Name > 'M'");
  Check(NvxCursorClearMarks(cursor), "ClearMarks");

  uint8_t exact = 1;
  // The order chosen here also serves the last loop, which prints the names sorted.
  Check(NvxCursorSetIndex(cursor, "NachName", 0), "SetIndex");
  Check(NvxCursorSearchKey(cursor, "NachName", u"Schulze", &exact), "SearchKey");
  // Edit works on the record the search has just found; the changed buffer goes back with Store
  // before Post completes the edit.
  Check(NvxCursorEdit(cursor), "Edit");
  {
    Record record(cursor);
    record.SetText(kOrt, "Berlin");
    record.Store();
  }
  Check(NvxCursorPost(cursor), "Post");
  // Builds a fresh Record, so the town printed is read back through the cursor and not taken from
  // the edited buffer.
  std::printf("edited Schulze: now in %s\n", Record(cursor).Text(kOrt).c_str());

  Check(NvxCursorSearchKey(cursor, "NachName", u"Albers", &exact), "SearchKey");
  Check(NvxCursorDelete(cursor), "Delete");
  // Three records were inserted and one is deleted, which leaves Meier and Schulze.
  std::printf("deleted Albers; records: %d\n", NvxTableGetRecordCount(kunden));
  std::printf("in name order:");
  for (int16_t moved = NvxCursorFirst(cursor); moved == 1; moved = NvxCursorMove(cursor, 1) == 0 ? 1 : -11)
    std::printf(" %s", Record(cursor).Text(kName).c_str());
  std::printf("\n");

  // Closes in the reverse order of opening: cursor, database, session, engine.
  Check(NvxCursorClose(cursor), "CursorClose");
  Check(NvxCloseDatabase(session), "CloseDatabase");
  Check(NvxDeleteSession(session), "DeleteSession");
  NvxEngStop();
  std::printf("done\n");
  return 0;
}
