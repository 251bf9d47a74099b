/*
 * Creates the sample database with its two linked tables, fills it, and describes the same columns
 * for the forms. One list of column specs per table feeds both the engine's table definition and
 * the form columns, which keeps the two in step. The record contents are calculated from a running
 * number, so every run yields the same data. Engine errors become exceptions; the database
 * function closes its session and passes them on.
 */
#include "examples/sample/SampleTables.h"

#include <cstring>
#include <stdexcept>

#include "api/frame/NvxEngine.h"
#include "foundation/NvxDate.h"

namespace nvxsample {

namespace {

using nvx::forms::TLmxColumnInfo;
using nvx::dataset::TNvxDataType;

enum class TFill : bool { Required, Optional };

struct TColumnSpec {
  const char* Name;
  uint16_t Type;
  // Depends on the type: the length for a string, the decimals for a float, which FormColumns
  // passes on as the precision.
  int32_t Size;
  const char* Detail;
  TNvxDataType FormType;
  TFill Fill;
};

// A customer needs a name; the rest may stay empty (most have no picture).
const std::vector<TColumnSpec> kCustomerColumns = {
    {"Nr", NVX_RECORD_ID, 1, "Name", TNvxDataType::dtAutoInc, TFill::Required},
    {"Name", NVX_STRING, 30, "", TNvxDataType::dtString, TFill::Required},
    {"Vorname", NVX_STRING, 20, "", TNvxDataType::dtString, TFill::Optional},
    {"Ort", NVX_STRING, 30, "", TNvxDataType::dtString, TFill::Optional},
    {"Geburtstag", NVX_DATE, 0, "", TNvxDataType::dtDate, TFill::Optional},
    {"Notiz", NVX_MEMO, 0, "", TNvxDataType::dtMemo, TFill::Optional},
    {"Bild", NVX_BLOB, 0, "", TNvxDataType::dtBlob, TFill::Optional},
};
// FillInvoices addresses these columns by position, counted from 1, so KundenNr is 2 and Text is
// 5. FillCustomers does the same with the list above; inserting or moving a column shifts those
// numbers.
const std::vector<TColumnSpec> kInvoiceColumns = {
    {"Nr", NVX_RECORD_ID, 1, "Datum", TNvxDataType::dtAutoInc, TFill::Required},
    {"KundenNr", NVX_LONGINT, 0, "", TNvxDataType::dtInteger, TFill::Required},
    {"Datum", NVX_DATE, 0, "", TNvxDataType::dtDate, TFill::Required},
    {"Betrag", NVX_FLOAT, 2, "", TNvxDataType::dtFloat, TFill::Required},
    {"Text", NVX_STRING, 40, "", TNvxDataType::dtString, TFill::Optional},
};

// Code page 1252 texts with umlauts.
const char* const kSurnames[] = {"M\xFCller", "Schr\xF6" "der", "B\xE4" "cker", "Wei\xDF", "Meier", "K\xF6hler",
                                 "Schulze", "Gro\xDF", "J\xE4ger", "Albers"};
// First names and cities are both picked with n % 7, so each first name always comes with the same
// city. The divisors in FillCustomers must not exceed the lengths of these arrays.
const char* const kFirstNames[] = {"J\xFCrgen", "G\xFCnther", "Anna", "B\xE4rbel", "Klaus", "Ute", "S\xF6ren"};
const char* const kCities[] = {"K\xF6ln", "M\xFCnchen", "D\xFCsseldorf", "Aachen", "L\xFC" "beck", "N\xFCrnberg",
                               "Bonn"};

// Throws instead of ending the program, so that MakeSampleDatabase can still close its session.
int32_t Check(int32_t Code, const char* What) {
  if (Code >= 0) return Code;
  char text[256] = {};
  NvxGetErrorText(static_cast<int16_t>(Code), text, sizeof text - 1);
  throw std::runtime_error(std::string(What) + ": " + std::to_string(Code) + " " + text);
}

// Translates the specs into the engine's own structures, whose name and detail arrays are of fixed
// size: the texts in the lists must fit them.
void CreateTable(int16_t Session, const char* Name, const std::vector<TColumnSpec>& Specs) {
  NvxTableSpec table{};
  std::strcpy(table.name, Name);
  table.level = 5;
  // The new elements start zeroed, which the flag set with |= below relies on.
  std::vector<NvxColumnInfo> columns(Specs.size());
  for (size_t i = 0; i < Specs.size(); ++i) {
    std::strcpy(columns[i].name, Specs[i].Name);
    columns[i].type = Specs[i].Type;
    columns[i].size = Specs[i].Size;
    if (Specs[i].Fill == TFill::Optional) columns[i].flags |= NVX_COLUMN_NULLABLE;
    std::strcpy(columns[i].detail, Specs[i].Detail);
  }
  // No keys or indexes are passed; MakeSampleDatabase adds the indexes once the records are in.
  Check(NvxCreateTable(Session, reinterpret_cast<const uint8_t*>(&table), u"", static_cast<int16_t>(columns.size()),
                       reinterpret_cast<const uint8_t*>(columns.data()), 0, nullptr, 0, nullptr, 0, nullptr),
        Name);
}

// A record being inserted through a cursor.
class TInsert {
public:
  // Opens the insert first and reads the buffer afterwards, so the fields are set in the new
  // record. Nothing is stored unless Post is called.
  explicit TInsert(int16_t Cursor) : cursor_(Cursor) {
    Check(NvxCursorInsert(cursor_), "Insert");
    bytes_.resize(static_cast<size_t>(Check(NvxCursorGetRecordSize(cursor_), "GetRecordSize")));
    Check(NvxCursorReadRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())), "ReadRecord");
  }
  // The setters change the private buffer only. Info returns a pointer to a single member that the
  // next call overwrites, so it must be used at once and not kept.
  void Text(int16_t Column, const std::string& Value) { NvxFieldSetString(bytes_.data(), Info(Column), Value.c_str()); }
  void Integer(int16_t Column, int64_t Value) { NvxFieldSetInteger(bytes_.data(), Info(Column), Value); }
  void Float(int16_t Column, double Value) { NvxFieldSetFloat(bytes_.data(), Info(Column), Value); }
  // A record holds a date packed (year << 9 | month << 5 | day).
  void Date(int16_t Column, int32_t Year, int32_t Month, int32_t Day) {
    // By this formula 1 January 1950 is 1950 x 512 + 1 x 32 + 1 = 998433.
    Integer(Column, NvxEncodeDateChecked(Year, Month, Day));
  }
  // Hands over the record buffer, then the blobs by column number, and completes the insert last.
  // A record without blobs uses the empty default.
  void Post(const std::vector<std::pair<int16_t, std::string>>& Blobs = {}) {
    Check(NvxCursorSetRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())), "SetRecord");
    for (const auto& [column, bytes] : Blobs)
      Check(NvxCursorWriteBlob(cursor_, column, reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size())),
            "WriteBlob");
    Check(NvxCursorPostInsert(cursor_), "PostInsert");
  }

private:
  const NvxColumnInfo* Info(int16_t Column) {
    Check(NvxCursorGetColumnInfo(cursor_, Column, reinterpret_cast<uint8_t*>(&info_)), "GetColumnInfo");
    return &info_;
  }
  int16_t cursor_;
  std::vector<uint8_t> bytes_;
  NvxColumnInfo info_{};
};

// A 48 x 32 bitmap of 24 bits, a colour gradient of its own per customer.
std::string Picture(int N) {
  constexpr uint32_t kWidth = 48, kHeight = 32;
  // Bitmap rows are padded to a multiple of 4 bytes. Here 48 x 3 = 144 already is one, so the
  // whole file has 54 + 144 x 32 = 4662 bytes.
  constexpr uint32_t kRowBytes = (kWidth * 3 + 3) / 4 * 4;
  // Bitmap headers store numbers with the low byte first, whatever the machine's own byte order.
  const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string bmp = std::string("BM") + le32(54 + kRowBytes * kHeight) + le32(0) + le32(54);
  // The explicit length 4 keeps the zero bytes, at which the literal would otherwise end. These
  // four bytes hold 1 plane and 24 bits per pixel.
  bmp += le32(40) + le32(kWidth) + le32(kHeight) + std::string("\x01\x00\x18\x00", 4) + le32(0) +
         le32(kRowBytes * kHeight) + le32(2835) + le32(2835) + le32(0) + le32(0);
  // With a positive height, the first row written is the bottom one of the picture.
  for (uint32_t row = 0; row < kHeight; ++row) {
    std::string line;
    // Only the low byte of each colour value is kept, so large ones wrap around: for N = 10 the
    // first blue value is 370, stored as 114.
    for (uint32_t px = 0; px < kWidth; ++px)
      line += std::string{char(N * 37 + px * 5), char(N * 11 + row * 7), char(200 - N * 3)}; // blue, green, red
    line.resize(kRowBytes, '\0');
    bmp += line;
  }
  return bmp;
}

// A blob value holding Bitmap. Its 2-byte tag (low byte first) is the media
// kind times 2, the kind of a bitmap being 1; an odd tag (kind x 2 - 1) would
// mark a link to a file whose path follows, and readers would look for that
// file instead of showing the bytes.
std::string StoredBitmap(const std::string& Bitmap) {
  constexpr uint16_t kBitmapKind = 1;
  constexpr uint16_t kTag = kBitmapKind * 2;
  // Puts the bytes 02 00 in front of the bitmap.
  return std::string{static_cast<char>(kTag & 0xFF), static_cast<char>(kTag >> 8)} + Bitmap;
}

void FillCustomers(int16_t Table) {
  const int16_t cursor = static_cast<int16_t>(Check(NvxCursorOpen(Table, "Beispiel"), "CursorOpen"));
  for (int n = 0; n < kCustomerCount; ++n) {
    TInsert record(cursor);
    record.Text(2, kSurnames[n % 10]);
    record.Text(3, kFirstNames[n % 7]);
    record.Text(4, kCities[n % 7]);
    // Days stop at 28, so every combination is a valid date, February included.
    record.Date(5, 1950 + n % 50, 1 + n % 12, 1 + n % 28);
    std::vector<std::pair<int16_t, std::string>> blobs = {
        {6, std::string("Kunde seit ") + std::to_string(1990 + n % 30) + ".\r\nGr\xFC\xDF" "e an " + kFirstNames[n % 7] +
                ". Zahlt p\xFCnktlich."}};
    // Every fifth customer gets a picture, 40 of the 200.
    if (n % 5 == 0) blobs.emplace_back(7, StoredBitmap(Picture(n)));
    record.Post(blobs);
  }
  Check(NvxCursorClose(cursor), "CursorClose");
}

void FillInvoices(int16_t Table) {
  const int16_t cursor = static_cast<int16_t>(Check(NvxCursorOpen(Table, "Beispiel"), "CursorOpen"));
  for (int n = 0; n < kInvoiceCount; ++n) {
    TInsert record(cursor);
    // Since 7 and 200 share no factor, 200 steps reach each number from 1 to 200 once, and 400
    // invoices give every customer exactly two. It starts 1, 8, 15 and relies on the customers
    // being numbered from 1.
    record.Integer(2, 1 + (n * 7) % kCustomerCount);
    record.Date(3, 2020 + n % 5, 1 + n % 12, 1 + (n * 3) % 28);
    // Amounts run from 10.00 to below 1010.00; n = 1 gives 10 + 12.34 = 22.34.
    record.Float(4, 10.0 + (n * 1234 % 100000) / 100.0);
    record.Text(5, std::string("Lieferung Nr. ") + std::to_string(1000 + n) + (n % 3 == 0 ? " (Gr\xF6\xDF" "e XL)" : ""));
    record.Post();
  }
  Check(NvxCursorClose(cursor), "CursorClose");
}

std::vector<TLmxColumnInfo> FormColumns(const std::vector<TColumnSpec>& Specs) {
  std::vector<TLmxColumnInfo> columns;
  for (const TColumnSpec& spec : Specs) {
    TLmxColumnInfo column;
    column.Name = spec.Name;
    column.DataType = spec.FormType;
    // A string's size is a length and not a precision, so types other than float get 0.
    column.Precision = spec.Type == NVX_FLOAT ? spec.Size : 0;
    columns.push_back(column);
  }
  return columns;
}

} // namespace

// The names must equal those MakeSampleDatabase creates, because the form files and the project's
// table paths are built from them.
std::vector<TSampleTable> SampleTables() {
  return {{"Kunden", FormColumns(kCustomerColumns)}, {"Rechnungen", FormColumns(kInvoiceColumns)}};
}

void MakeSampleDatabase(const std::string& Folder) {
  // Start and session creation stand outside the try block: if either fails, there is no session
  // to clean up.
  Check(NvxEngStart(), "EngStart");
  const int16_t session = static_cast<int16_t>(Check(NvxCreateSession(""), "CreateSession"));
  try {
    Check(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, Folder.c_str(), 1, 1, u""), "CreateDatabase");
    Check(NvxOpenDatabase(session, Folder.c_str(), u"", u"", 4096, 0), "OpenDatabase");
    CreateTable(session, "Kunden", kCustomerColumns);
    CreateTable(session, "Rechnungen", kInvoiceColumns);
    const int16_t customers =
        static_cast<int16_t>(Check(NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "OpenTable"));
    const int16_t invoices =
        static_cast<int16_t>(Check(NvxOpenTable(session, u"Rechnungen", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "OpenTable"));
    // Both tables must exist and be open by now; the project file later carries the same link
    // text.
    Check(NvxAddTableLink(session, kSampleLink), "AddTableLink");
    FillCustomers(customers);
    FillInvoices(invoices);
    // The link finds a customer's invoices through this index.
    Check(NvxTableCreateIndex(invoices, "KundenNr", "KundenNr", 0, 0, nullptr), "CreateIndex");
    // The customers' report groups by Ort in this index's order.
    Check(NvxTableCreateIndex(customers, "Ort", "Ort", 0, 0, nullptr), "CreateIndex");
    Check(NvxCloseDatabase(session), "CloseDatabase");
  } catch (...) {
    // These results are ignored on purpose, so that a second failure can't displace the exception
    // being rethrown.
    NvxCloseDatabase(session);
    NvxDeleteSession(session);
    throw;
  }
  NvxDeleteSession(session);
}

} // namespace nvxsample
