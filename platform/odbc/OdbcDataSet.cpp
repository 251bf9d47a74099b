/*
 * Runs one SQL statement, copies its whole result into memory and serves it through the
 * record-buffer protocol of TDataSet. ReadResult fills columns_ and rows_, and haveResult_ lets
 * InternalOpen and InternalInitFieldDefs share that one run. A record buffer holds no column
 * values, just the calculated fields followed by a RecordInfo with the row's index in rows_.
 * GetRecord moves pos_, writes the index into the buffer and asks the filter handler; GetFieldData
 * later follows the index back to the cell. AllocRecordBuffer sets infoOffset_, on which the other
 * buffer methods depend, so it has to run before them.
 */
#include "platform/odbc/OdbcDataSet.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcError.h"

namespace platform::odbc {

namespace ds = platform::dataset;

namespace {

constexpr SQLSMALLINT kOdbcMaxResultColumns = 1024;
// Counted in UTF-16 units: 8 << 20 is 8,388,608 units, or 16 MiB of text in one cell.
constexpr size_t kOdbcMaxValueChars = size_t{8} << 20;
constexpr size_t kOdbcMaxResultBytes = size_t{1} << 30;
// Charged for each cell, NULL included, so a result of many empty cells also runs into
// kOdbcMaxResultBytes.
constexpr size_t kOdbcCellOverhead = sizeof(TOdbcDataSet::TCell);
constexpr size_t kOdbcChunkChars = 4096;

enum class TOdbcReadKind : uint8_t { Whole, Float, Text };

// The declared SQL type decides both the C type asked of the driver and the later field type.
// NUMERIC and DECIMAL go through double, so digits beyond its precision are rounded; types not
// listed, such as dates, arrive in the driver's text form.
TOdbcReadKind OdbcReadKindOf(SQLSMALLINT SqlType) {
  switch (SqlType) {
  case SQL_TINYINT:
  case SQL_SMALLINT:
  case SQL_INTEGER:
  case SQL_BIGINT:
  case SQL_BIT:
    return TOdbcReadKind::Whole;
  case SQL_REAL:
  case SQL_FLOAT:
  case SQL_DOUBLE:
  case SQL_NUMERIC:
  case SQL_DECIMAL:
    return TOdbcReadKind::Float;
  default:
    return TOdbcReadKind::Text;
  }
}

// A text value in pieces; nothing for NULL.
TOdbcDataSet::TCell OdbcReadText(SQLHSTMT Statement, SQLUSMALLINT Column) {
  std::u16string value;
  // One unit more than a chunk, because the driver ends each piece with a terminator that is not
  // part of the value.
  SQLWCHAR chunk[kOdbcChunkChars + 1];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(Statement, Column, SQL_C_WCHAR, chunk, SQLLEN(sizeof chunk), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) OdbcRaise("Wert der Spalte " + std::to_string(Column), SQL_HANDLE_STMT, Statement);
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    // The indicator tells the bytes that were left before this call, not those delivered, hence
    // the cap at one chunk. A text of 10,000 two-byte units reports 20000, 11808 and 3616 bytes,
    // and 4096, 4096 and 1808 units are taken. SQL_NO_TOTAL means the driver does not know the
    // rest, and the chunk is full.
    const size_t whole = indicator == SQL_NO_TOTAL ? kOdbcChunkChars : size_t(indicator) / sizeof(SQLWCHAR);
    const size_t got = std::min(whole, kOdbcChunkChars);
    for (size_t i = 0; i < got; ++i) value += static_cast<char16_t>(chunk[i]);
    if (value.size() > kOdbcMaxValueChars)
      throw EOdbcError("Ein Wert der Spalte " + std::to_string(Column) + " der ODBC-Abfrage ist zu groß");
    // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO means the text was cut and the next
    // call continues it.
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

// T and CType must describe the same layout, as int64_t and SQL_C_SBIGINT do: for fixed-size types
// the driver ignores the buffer length and writes what CType needs. T also selects the alternative
// of TCell.
template <class T>
TOdbcDataSet::TCell OdbcReadFixed(SQLHSTMT Statement, SQLUSMALLINT Column, SQLSMALLINT CType) {
  T value{};
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(SQLGetData(Statement, Column, CType, &value, sizeof value, &indicator)))
    OdbcRaise("Wert der Spalte " + std::to_string(Column), SQL_HANDLE_STMT, Statement);
  if (indicator == SQL_NULL_DATA) return std::monostate{};
  return value;
}

size_t OdbcCellBytes(const TOdbcDataSet::TCell& Cell) {
  if (const auto* text = std::get_if<std::u16string>(&Cell)) return kOdbcCellOverhead + text->size() * 2;
  return kOdbcCellOverhead;
}

} // namespace

// Closing happens here because virtual calls made from the base destructor no longer reach this
// class's overrides. Unregistering matters as well: the callback given to the connection in
// SetConnection captures this.
TOdbcDataSet::~TOdbcDataSet() {
  MarkDestroying();
  try {
    Close();
  } catch (...) {
    // A read-only data set has no edit to lose.
  }
  if (connection_ != nullptr) connection_->UnRegisterClient(*this);
}

void TOdbcDataSet::Notification(platform::Component& Other, Operation Op) {
  TDataSet::Notification(Other, Op);
  // When the connection goes away the pointer has to be cleared even if Close throws, so the
  // exception is swallowed. There is no UnRegisterClient here, unlike in SetConnection.
  if (Op == Operation::Remove && &Other == connection_) {
    try {
      Close();
    } catch (...) {
    }
    connection_ = nullptr;
  }
}

void TOdbcDataSet::SetConnection(TOdbcConnection* Connection) {
  // Setting the same connection again leaves an open data set open.
  if (Connection == connection_) return;
  Close();
  if (connection_ != nullptr) connection_->UnRegisterClient(*this);
  connection_ = Connection;
  if (connection_ != nullptr)
    connection_->RegisterClient(*this, [this](bool Connecting) {
      // The connection calls this with false when it disconnects, and the data set closes with it.
      if (!Connecting) Close();
    });
}

void TOdbcDataSet::SetCommandText(std::string Text) {
  Close();
  commandText_ = std::move(Text);
}

void TOdbcDataSet::SetFilterText(const std::string& Text) {
  // An empty text passes, so a caller can still reset the filter.
  if (!Text.empty()) ds::DatabaseError("Eine ODBC-Datenmenge kann nicht mit einem Filtertext gefiltert werden", this);
  StoreFilterText(Text);
}

// ---- reading the result

void TOdbcDataSet::ReadResult() {
  if (connection_ == nullptr || !connection_->Connected())
    throw EOdbcError("Keine Verbindung zu einer ODBC-Datenquelle");
  if (commandText_.empty()) throw EOdbcError("Keine SQL-Anweisung angegeben");
  TOdbcHandle statement = connection_->NewStatement();
  SQLHSTMT stmt = statement.Get();
  // SQLExecDirect takes a non-const pointer, so it gets a copy and commandText_ stays as it was
  // set.
  std::string text = commandText_;
  const SQLRETURN executed = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
  // No data: a statement that changed no row, and has no result either.
  if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA)
    OdbcRaise("Die ODBC-Abfrage ist fehlgeschlagen", SQL_HANDLE_STMT, stmt);
  SQLSMALLINT count = 0;
  if (executed != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
    OdbcRaise("ODBC-Abfrage", SQL_HANDLE_STMT, stmt);
  // After SQL_NO_DATA count is still 0, so an update that hit no row ends here like any statement
  // without result columns.
  if (count <= 0) throw EOdbcError("Die ODBC-Anweisung liefert keine Datensätze");
  if (count > kOdbcMaxResultColumns) throw EOdbcError("Das Ergebnis der ODBC-Abfrage hat zu viele Spalten");
  std::vector<TColumn> columns(static_cast<size_t>(count));
  std::vector<TOdbcReadKind> kinds(columns.size());
  for (SQLSMALLINT i = 0; i < count; ++i) {
    // Room for 255 bytes and the terminator; a longer name is cut, which the driver reports as
    // SQL_SUCCESS_WITH_INFO and which counts as success.
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(stmt, SQLUSMALLINT(i + 1), name, sizeof name, &nameLength, &sqlType, &size,
                                      &digits, &nullable)))
      OdbcRaise("Spalten der ODBC-Abfrage", SQL_HANDLE_STMT, stmt);
    TColumn& column = columns[size_t(i)];
    column.Name = reinterpret_cast<const char*>(name);
    // Expressions often have no name; the third column would become "Column3".
    if (column.Name.empty()) column.Name = "Column" + std::to_string(i + 1);
    kinds[size_t(i)] = OdbcReadKindOf(sqlType);
  }
  std::vector<std::vector<TCell>> rows;
  size_t bytes = 0;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) OdbcRaise("Datensatz der ODBC-Abfrage", SQL_HANDLE_STMT, stmt);
    std::vector<TCell>& row = rows.emplace_back(columns.size());
    // Ascending order matters: many drivers let SQLGetData read the columns of a row from left to
    // right and not go back.
    for (size_t i = 0; i < columns.size(); ++i) {
      const auto number = SQLUSMALLINT(i + 1);
      switch (kinds[i]) {
      case TOdbcReadKind::Whole: row[i] = OdbcReadFixed<int64_t>(stmt, number, SQL_C_SBIGINT); break;
      case TOdbcReadKind::Float: row[i] = OdbcReadFixed<double>(stmt, number, SQL_C_DOUBLE); break;
      case TOdbcReadKind::Text: row[i] = OdbcReadText(stmt, number); break;
      }
      bytes += OdbcCellBytes(row[i]);
    }
    // Checked after each complete row, so the total can pass the limit by one row before the read
    // is given up.
    if (bytes > kOdbcMaxResultBytes) throw EOdbcError("Das Ergebnis der ODBC-Abfrage ist zu groß");
  }
  // The field types from what arrived.
  for (size_t i = 0; i < columns.size(); ++i) {
    TColumn& column = columns[i];
    switch (kinds[i]) {
    case TOdbcReadKind::Whole: {
      // One value outside the 32-bit range widens the whole column: 2147483647 keeps ftInteger,
      // 2147483648 gives ftLargeint. NULL cells do not count, and a column without values becomes
      // ftInteger. GetFieldData relies on this when it narrows to int32_t.
      const bool wide = std::any_of(rows.begin(), rows.end(), [i](const std::vector<TCell>& row) {
        const auto* value = std::get_if<int64_t>(&row[i]);
        return value != nullptr && (*value < std::numeric_limits<int32_t>::min() ||
                                    *value > std::numeric_limits<int32_t>::max());
      });
      column.Type = wide ? ds::TFieldType::ftLargeint : ds::TFieldType::ftInteger;
      break;
    }
    case TOdbcReadKind::Float: column.Type = ds::TFieldType::ftFloat; break;
    case TOdbcReadKind::Text: {
      // Starts at 1 so that a column of empty or NULL texts still gets a size above zero.
      size_t longest = 1;
      for (const std::vector<TCell>& row : rows)
        if (const auto* value = std::get_if<std::u16string>(&row[i])) longest = std::max(longest, value->size());
      column.Type = ds::TFieldType::ftWideString;
      column.Size = static_cast<int32_t>(longest);
      break;
    }
    }
  }
  // The members change only after everything has been read, so a failure on the way leaves them as
  // they were and haveResult_ false.
  columns_ = std::move(columns);
  rows_ = std::move(rows);
  haveResult_ = true;
}

// ---- open and close

void TOdbcDataSet::InternalInitFieldDefs() {
  // Field definitions can be wanted before the data set is opened; the rows read for them are kept
  // and InternalOpen does not run the statement again.
  if (!haveResult_) ReadResult();
  FieldDefs().Clear();
  for (const TColumn& column : columns_) FieldDefs().Add(column.Name, column.Type, column.Size);
}

void TOdbcDataSet::InternalOpen() {
  try {
    if (!haveResult_) ReadResult();
    // Set before the fields are built, so IsCursorOpen already answers true during the steps
    // below; the handler at the end takes it back if one of them fails.
    open_ = true;
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // A bookmark is the row index itself, four bytes.
    SetBookmarkSize(sizeof(int32_t));
    // filterStore_ owns the scratch record, while filterBuffer_ merely points to the record under
    // test and is redirected by Accepted.
    filterStore_ = AllocRecordBuffer();
    filterBuffer_ = filterStore_.get();
    pos_ = -1;
  } catch (...) {
    InternalClose();
    throw;
  }
}

void TOdbcDataSet::InternalClose() {
  open_ = false;
  // Forgetting the result makes the next opening run the statement afresh.
  haveResult_ = false;
  rows_.clear();
  rows_.shrink_to_fit();
  filterStore_.reset();
  filterBuffer_ = nullptr;
  pos_ = -1;
}

void TOdbcDataSet::InternalDelete() { ds::DatabaseError(ds::msg::kDataSetReadOnly, this); }

// ---- record buffers and the cursor

TOdbcDataSet::RecordInfo& TOdbcDataSet::Info(ds::TRecordBuffer Buffer) const {
  return *reinterpret_cast<RecordInfo*>(Buffer + infoOffset_);
}

std::unique_ptr<uint8_t[]> TOdbcDataSet::AllocRecordBuffer() {
  // The calculated fields first, then the bookkeeping, aligned.
  infoOffset_ = (static_cast<size_t>(CalcFieldsSize()) + 7) & ~size_t{7};
  auto buffer = std::make_unique<uint8_t[]>(infoOffset_ + sizeof(RecordInfo));
  const RecordInfo info{-1, ds::TBookmarkFlag::bfCurrent};
  std::memcpy(buffer.get() + infoOffset_, &info, sizeof info);
  return buffer;
}

void TOdbcDataSet::InternalInitRecord(ds::TRecordBuffer Buffer) {
  // Clears just the calculated fields; the -1 below makes GetFieldData report every column of the
  // result as having no value.
  std::memset(Buffer, 0, infoOffset_);
  Info(Buffer).Row = -1;
}

void TOdbcDataSet::Fill(ds::TRecordBuffer Buffer, int32_t Row) {
  RecordInfo& info = Info(Buffer);
  // The row is entered before GetCalcFields, since a calculation that reads the record's other
  // fields finds them through this index.
  info.Row = Row;
  info.Flag = ds::TBookmarkFlag::bfCurrent;
  GetCalcFields(Buffer);
}

// Asks the OnFilterRecord handler about one record. In state dsFilter ActiveRecBuf returns
// filterBuffer_, so the handler's field reads see Buffer instead of the active record. State and
// pointer are put back on both ways out, also when the handler throws.
bool TOdbcDataSet::Accepted(ds::TRecordBuffer Buffer) {
  const ds::TFilterRecordEvent& handler = OnFilterRecord();
  if (!handler || !Filtered()) return true;
  const ds::TDataSetState old = SetTempState(ds::TDataSetState::dsFilter);
  ds::TRecordBuffer saved = filterBuffer_;
  filterBuffer_ = Buffer;
  bool accept = true;
  try {
    handler(*this, accept);
  } catch (...) {
    filterBuffer_ = saved;
    RestoreState(old);
    throw;
  }
  filterBuffer_ = saved;
  RestoreState(old);
  return accept;
}

// Moves the cursor and goes on in the same direction until a row is accepted. With pos_ at -1 and
// row 0 rejected, gmNext tries 0, then 1, and returns grOK for row 1.
ds::TGetResult TOdbcDataSet::GetRecord(ds::TRecordBuffer Buffer, ds::TGetMode Mode, bool DoCheck) {
  const auto size = static_cast<int32_t>(rows_.size());
  for (;;) {
    switch (Mode) {
    case ds::TGetMode::gmCurrent:
      if (pos_ < 0) return ds::TGetResult::grBOF;
      if (pos_ >= size) return ds::TGetResult::grEOF;
      break;
    case ds::TGetMode::gmNext:
      if (++pos_ >= size) {
        // Held at exactly size, so that repeated calls do not drift and the next gmPrior lands on
        // the last row; -1 does the same at the other end.
        pos_ = size;
        return ds::TGetResult::grEOF;
      }
      break;
    case ds::TGetMode::gmPrior:
      if (--pos_ < 0) {
        pos_ = -1;
        return ds::TGetResult::grBOF;
      }
      break;
    }
    Fill(Buffer, pos_);
    if (Accepted(Buffer)) return ds::TGetResult::grOK;
    // The current row has no direction in which to look for another, so a rejection ends the call;
    // looping would test the same row forever.
    if (Mode == ds::TGetMode::gmCurrent) {
      if (DoCheck) ds::DatabaseError(ds::msg::kRecordNotFound, this);
      return ds::TGetResult::grError;
    }
  }
}

// One before the first row, because gmNext steps before it reads; InternalLast mirrors this for
// gmPrior.
void TOdbcDataSet::InternalFirst() { pos_ = -1; }

void TOdbcDataSet::InternalLast() { pos_ = static_cast<int32_t>(rows_.size()); }

void TOdbcDataSet::InternalSetToRecord(ds::TRecordBuffer Buffer) { pos_ = Info(Buffer).Row; }

void TOdbcDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
  int32_t row = 0;
  // Copied bytewise, as the bookmark pointer need not be aligned for int32_t.
  std::memcpy(&row, Bookmark, sizeof row);
  // Keeps pos_ inside rows_ when a bookmark comes from a longer, earlier result. The filter is not
  // consulted here.
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) ds::DatabaseError(ds::msg::kRecordNotFound, this);
  pos_ = row;
}

void TOdbcDataSet::GetBookmarkData(ds::TRecordBuffer Buffer, uint8_t* Data) const {
  std::memcpy(Data, &Info(Buffer).Row, sizeof(int32_t));
}

void TOdbcDataSet::SetBookmarkData(ds::TRecordBuffer Buffer, const uint8_t* Data) {
  // Row is the bookmark and the key to the cells at once, so this also redirects the buffer's
  // field reads to another row.
  std::memcpy(&Info(Buffer).Row, Data, sizeof(int32_t));
}

ds::TBookmarkFlag TOdbcDataSet::GetBookmarkFlag(ds::TRecordBuffer Buffer) const { return Info(Buffer).Flag; }

void TOdbcDataSet::SetBookmarkFlag(ds::TRecordBuffer Buffer, ds::TBookmarkFlag Flag) { Info(Buffer).Flag = Flag; }

// ---- field values

ds::TRecordBuffer TOdbcDataSet::ActiveRecBuf() const {
  // The state decides whose values a field shows; in states not listed there is no record and
  // GetFieldData returns false.
  switch (State()) {
  case ds::TDataSetState::dsBrowse:
  case ds::TDataSetState::dsBlockRead:
    return IsEmpty() ? nullptr : ActiveBuffer();
  case ds::TDataSetState::dsCalcFields:
    return CalcBuffer();
  case ds::TDataSetState::dsFilter:
    return filterBuffer_;
  default:
    return nullptr;
  }
}

bool TOdbcDataSet::GetFieldData(const ds::TField& Field, void* Buffer) const {
  const ds::TRecordBuffer record = ActiveRecBuf();
  if (record == nullptr) return false;
  // Result columns are numbered from 1, so field 1 reads cell 0; zero and below are calculated
  // fields, stored in the buffer itself.
  if (Field.FieldNo() <= 0) return ReadCalcField(Field, record, Buffer);
  const int32_t row = Info(record).Row;
  const auto column = static_cast<size_t>(Field.FieldNo() - 1);
  if (row < 0 || static_cast<size_t>(row) >= rows_.size() || column >= columns_.size()) return false;
  const TCell& cell = rows_[static_cast<size_t>(row)][column];
  if (std::holds_alternative<std::monostate>(cell)) return false;
  // A null Buffer merely asks whether there is a value.
  if (Buffer == nullptr) return true;
  // Type was derived from the same read kind that filled the cells, so each std::get meets the
  // alternative it names.
  switch (columns_[column].Type) {
  case ds::TFieldType::ftInteger: {
    const auto value = static_cast<int32_t>(std::get<int64_t>(cell));
    std::memcpy(Buffer, &value, sizeof value);
    break;
  }
  case ds::TFieldType::ftLargeint: {
    const int64_t value = std::get<int64_t>(cell);
    std::memcpy(Buffer, &value, sizeof value);
    break;
  }
  case ds::TFieldType::ftFloat: {
    const double value = std::get<double>(cell);
    std::memcpy(Buffer, &value, sizeof value);
    break;
  }
  default: {
    const std::u16string& text = std::get<std::u16string>(cell);
    auto* target = static_cast<char16_t*>(Buffer);
    std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
    // The caller's buffer needs one unit more than the text; the column's Size is its longest
    // value without this terminator.
    target[text.size()] = u'\0';
    break;
  }
  }
  return true;
}

void TOdbcDataSet::SetFieldData(ds::TField& Field, const void* Buffer) {
  // Only calculated fields take values, while they are computed.
  if (Field.FieldNo() > 0 || State() != ds::TDataSetState::dsCalcFields)
    ds::DatabaseErrorFmt(ds::msg::kFieldReadOnly, Field.DisplayName(), this);
  WriteCalcField(Field, CalcBuffer(), Buffer);
}

// ---- counts

int32_t TOdbcDataSet::GetRecordCount() const {
  CheckActive();
  if (!(Filtered() && OnFilterRecord())) return static_cast<int32_t>(rows_.size());
  // With an active filter each call runs the handler once per row, so counting 1000 rows costs
  // 1000 handler calls. The scratch record is used and pos_ stays where it is.
  auto& self = const_cast<TOdbcDataSet&>(*this);
  int32_t count = 0;
  for (int32_t row = 0; row < static_cast<int32_t>(rows_.size()); ++row) {
    self.Fill(filterBuffer_, row);
    if (self.Accepted(filterBuffer_)) ++count;
  }
  return count;
}

// Under a filter the row indexes have gaps and do not serve as record numbers; GetRecNo then
// returns -1.
bool TOdbcDataSet::IsSequenced() const { return !(Filtered() && OnFilterRecord()); }

int32_t TOdbcDataSet::GetRecNo() const {
  CheckActive();
  if (IsEmpty() || !IsSequenced()) return -1;
  return Info(ActiveBuffer()).Row + 1;
}

} // namespace platform::odbc
