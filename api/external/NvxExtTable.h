#pragma once
// The external table model: a file of another format seen as a sequence of
// rows of text values with named, typed columns, opened either for reading
// (an import source) or for writing (an export target). The import and
// export loops (NvxEngImpExp.h) use only the operations below, so a new
// format needs nothing else.
//
// Reading: SetFileName, SetWriteMode(false), Open, the column queries, First,
// then GetField / Next until IsEof, Close.
// Writing: SetFileName, SetWriteMode(true), AddColumn per column, Open, then
// per row Append, SetField, Post; Flush now and then; Close.
//
// Writers never leave a half file: what they write goes to a file beside the
// target that replaces it only when Close succeeds. Discard (or destroying
// an open writer) drops it and leaves the target as it was.
//
// Failures inside a format are raised as ETable.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "platform/Exception.h"

namespace nvx::external {

// Column type codes shared by all formats (the engine's column types).
enum TExtColumnType : int16_t {
  kExtChar = 0,
  kExtString = 1,
  kExtSmallInt = 2,
  kExtFloat = 3,
  kExtByte = 4,
  kExtBoolean = 5,
  kExtDate = 6,
  kExtMemo = 7,
  kExtEnum = 8,
  kExtRecordId = 9,
  kExtLink = 10,
  kExtBlob = 11,
  kExtRelation = 12,
  kExtTime = 13,
  kExtInteger = 16,
  kExtDateTime = 17,
  kExtWideString = 18,
  kExtWideMemo = 19,
  kExtLargeInt = 20,
  kExtGuid = 21,
};

// A failure of a format: a message (UTF-8), a code (an engine error number,
// or 0 when the format has none to give) and the argument of the engine
// error's text when it is not the table's file (the memo file that is
// missing, say).
class ETable : public platform::Exception {
public:
  ETable(std::string Message, int32_t Code, std::string Argument = {})
      : platform::Exception(std::move(Message)), code_(Code), argument_(std::move(Argument)) {}
  int32_t Code() const noexcept { return code_; }
  const std::string& Argument() const noexcept { return argument_; }

private:
  int32_t code_;
  std::string argument_;
};

class TExternalTable {
public:
  TExternalTable() = default;
  virtual ~TExternalTable() = default;
  TExternalTable(const TExternalTable&) = delete;
  TExternalTable& operator=(const TExternalTable&) = delete;

  // Stores the name; formats add their default extension to a name without one.
  virtual void SetFileName(std::string_view Name) { fileName_ = Name; }
  const std::string& FileName() const noexcept { return fileName_; }
  // Set before Open: true for an export target, false for an import source.
  void SetWriteMode(bool Writing) noexcept { writeMode_ = Writing; }
  bool WriteMode() const noexcept { return writeMode_; }
  // The file system the table's files are written and put in place through
  // (the session's, for the engine interface's functions); one of the
  // operating system's files as they are named unless set.
  void SetFileSystem(ThvFileSystem& Files) noexcept { files_ = &Files; }
  ThvFileSystem& Files();

  virtual int32_t GetColumnCount() = 0;
  virtual std::string GetColumnName(int32_t Index) = 0; // 0-based
  virtual int16_t GetColumnType(int32_t Index) = 0;
  virtual int32_t GetColumnSize(int32_t Index) = 0;
  // Size of and position in the source, the progress total and position.
  virtual int64_t GetSize() = 0;
  virtual int64_t GetPosition() = 0;
  virtual std::u16string GetField(int32_t Index) = 0;
  virtual void SetField(int32_t Index, std::u16string_view Value) = 0;
  virtual void Open() = 0;
  // Ends the work; a writer commits its file here.
  virtual void Close() = 0;
  // A writer drops what it wrote and leaves the target as it was; a reader
  // closes. Never raises.
  virtual void Discard() noexcept = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Append() = 0;
  virtual void Post() = 0;
  virtual void Flush() = 0;
  virtual bool IsEof() = 0;
  virtual void AddColumn(std::string_view Name, int16_t Type, int32_t Size) = 0;
  // True when the current row could not be read whole (a damaged line): the
  // import counts it as a problem row instead of storing what it holds.
  virtual bool RowIsDamaged() { return false; }
  // Where the current row stands in the source, for messages ("Zeile 7",
  // "Datensatz 7"); empty when the format cannot say.
  virtual std::string RowPlace() { return {}; }

  // Formats that keep their values as code page 1252 texts answer true; the
  // loops then move values through the two calls below and skip a round
  // trip through UTF-16 (the same values: the engine's display texts are
  // code page 1252 texts widened).
  virtual bool KeepsAnsiText() const noexcept { return false; }
  // The value as GetField gives it, narrowed: for KeepsAnsiText formats only.
  virtual std::string_view GetFieldAnsi(int32_t Index);
  // SetField with a code page 1252 text.
  virtual void SetFieldAnsi(int32_t Index, std::string_view Value);

protected:
  // Raises ETable with Message and Code.
  [[noreturn]] static void Fail(std::string Message, int32_t Code = 0);

private:
  std::string fileName_;
  bool writeMode_ = false;
  ThvFileSystem* files_ = nullptr;
  std::unique_ptr<ThvFileSystem> ownFiles_;
};

// The in-memory part of the text formats: the declared columns and the
// current row as 8-bit texts (code page 1252).
class TFileTable : public TExternalTable {
public:
  int32_t GetColumnCount() override { return static_cast<int32_t>(names_.size()); }
  std::string GetColumnName(int32_t Index) override;
  int16_t GetColumnType(int32_t Index) override;
  int32_t GetColumnSize(int32_t Index) override;
  // The row's value widened to UTF-16; an index beyond the row gives "".
  std::u16string GetField(int32_t Index) override;
  // Pads the row with empty values up to Index, then stores the value in
  // code page 1252 (a character it lacks becomes "?") through SetFieldAnsi.
  void SetField(int32_t Index, std::u16string_view Value) override;
  bool KeepsAnsiText() const noexcept override { return true; }
  std::string_view GetFieldAnsi(int32_t Index) override;
  void SetFieldAnsi(int32_t Index, std::string_view Value) override;
  // Refused unless writing; makes the row one empty value per column.
  void Append() override;
  void AddColumn(std::string_view Name, int16_t Type, int32_t Size) override;

protected:
  std::vector<std::string>& Row() noexcept { return row_; }
  // The row's text at Index, the row padded with empty values up to it.
  std::string& RowValue(int32_t Index);
  // Replaces the column list (a reader's names from its file).
  void SetColumnNames(std::vector<std::string> Names);
  // The row emptied, one value per column.
  void ResetRow();

private:
  void CheckColumn(int32_t Index) const;

  std::vector<std::string> names_;
  std::vector<int16_t> types_;
  std::vector<int32_t> sizes_;
  std::vector<std::string> row_;
};

// Name with Extension (".txt") added when its last part has none.
std::string NvxWithDefaultExtension(std::string_view Name, std::string_view Extension);

// Line ends: line feed and carriage return only.
constexpr bool NvxIsLineEndChar(char Ch) noexcept { return Ch == '\n' || Ch == '\r'; }
constexpr bool NvxIsLineEndWideChar(char16_t Ch) noexcept { return Ch == u'\n' || Ch == u'\r'; }

} // namespace nvx::external
