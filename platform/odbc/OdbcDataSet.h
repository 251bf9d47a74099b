#pragma once
// TOdbcDataSet: the result of one SQL statement on an ODBC connection as a
// read-only data set with positional columns. Opening runs CommandText
// (SQLExecDirect) and reads the whole result (SQLFetch), within limits
// (columns, the size of one value and of the whole result), so that it can
// be walked both ways, counted and bookmarked like any data set. Column
// types: whole numbers become integer fields (large ones 64-bit), floating
// and decimal numbers float fields, everything else wide texts as long as
// their longest value.
//
// A filter text is not supported (an ODBC source filters in its
// statement); OnFilterRecord is. A failure to open raises EOdbcError with
// the driver's text and leaves the data set closed.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/dataset/DataSet.h"

namespace platform::odbc {

class TOdbcConnection;

class TOdbcDataSet : public platform::dataset::TDataSet {
public:
  TOdbcDataSet() = default;
  ~TOdbcDataSet() override;

  TOdbcConnection* Connection() const noexcept { return connection_; }
  // The connection the statement runs on (closes the data set).
  void SetConnection(TOdbcConnection* Connection);
  const std::string& CommandText() const noexcept { return commandText_; }
  // The statement (closes the data set).
  void SetCommandText(std::string Text);

  bool GetFieldData(const platform::dataset::TField& Field, void* Buffer) const override;
  void SetFieldData(platform::dataset::TField& Field, const void* Buffer) override;
  int32_t GetRecordCount() const override;
  int32_t GetRecNo() const override;
  bool IsSequenced() const override;

protected:
  std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
  platform::dataset::TGetResult GetRecord(platform::dataset::TRecordBuffer Buffer, platform::dataset::TGetMode Mode,
                                          bool DoCheck) override;
  void InternalInitRecord(platform::dataset::TRecordBuffer Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(platform::dataset::TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const uint8_t* Bookmark) override;
  void GetBookmarkData(platform::dataset::TRecordBuffer Buffer, uint8_t* Data) const override;
  void SetBookmarkData(platform::dataset::TRecordBuffer Buffer, const uint8_t* Data) override;
  platform::dataset::TBookmarkFlag GetBookmarkFlag(platform::dataset::TRecordBuffer Buffer) const override;
  void SetBookmarkFlag(platform::dataset::TRecordBuffer Buffer, platform::dataset::TBookmarkFlag Flag) override;
  bool GetCanModify() const override { return false; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalDelete() override;
  void SetFilterText(const std::string& Text) override;
  void Notification(platform::Component& Other, Operation Op) override;

public:
  // One value of the result: none (NULL), a whole number, a float or a text.
  using TCell = std::variant<std::monostate, int64_t, double, std::u16string>;
  struct TColumn {
    std::string Name;
    platform::dataset::TFieldType Type = platform::dataset::TFieldType::ftWideString;
    int32_t Size = 0;
  };

private:
  struct RecordInfo {
    int32_t Row;
    platform::dataset::TBookmarkFlag Flag;
  };

  RecordInfo& Info(platform::dataset::TRecordBuffer Buffer) const;
  platform::dataset::TRecordBuffer ActiveRecBuf() const;
  // Runs the statement and reads its result into columns_ and rows_.
  void ReadResult();
  bool Accepted(platform::dataset::TRecordBuffer Buffer);
  void Fill(platform::dataset::TRecordBuffer Buffer, int32_t Row);

  TOdbcConnection* connection_ = nullptr;
  std::string commandText_;
  std::vector<TColumn> columns_;
  std::vector<std::vector<TCell>> rows_;
  bool haveResult_ = false;
  bool open_ = false;
  // The cursor: -1 before the first row, rows_.size() after the last.
  int32_t pos_ = -1;
  size_t infoOffset_ = 0;
  std::unique_ptr<uint8_t[]> filterStore_;
  platform::dataset::TRecordBuffer filterBuffer_ = nullptr;
};

} // namespace platform::odbc
