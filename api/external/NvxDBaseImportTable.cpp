#include "api/external/NvxDBaseImportTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxExtFileCommit.h"
#include "api/external/NvxExtLocalHandles.h"
#include "api/external/NvxExtNvx.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxRelationColumns.h"

using namespace nvx::external;

namespace {

constexpr int32_t kImportProgressParts = 20;

// The name with its extension (if any) replaced by ".dat".
std::string TableFileName(std::string_view Name) {
  const size_t folder = Name.find_last_of("/\\");
  const size_t dot = Name.find_last_of('.');
  const bool hasExtension = dot != std::string_view::npos && (folder == std::string_view::npos || dot > folder);
  return std::string(Name.substr(0, hasExtension ? dot : Name.size())) + ".dat";
}

bool IsIntegerColumn(int16_t Type) { return Type == ctByte || Type == ctSmallInt || Type == ctLongInt; }

// A number with decimals rounded half away from zero, for an integer column;
// any other text as it is (the column refuses what is no number).
std::u16string RoundedForInteger(const std::u16string& Text) {
  if (Text.find(u'.') == std::u16string::npos) return Text;
  const std::string ascii = NvxWideToAnsi(Text);
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (end == ascii.c_str() || *end != '\0' || !std::isfinite(value)) return Text;
  return NvxAnsiToWide(std::to_string(std::llround(value)));
}

// A dBase field that becomes a column: its index and the column's type.
struct TFieldColumn {
  int32_t Field;
  int16_t Type;
};

class TTableImport {
public:
  TTableImport(TNvxServices& Services, TDBaseTable& Source, TExtNvxTable& Target, TNvxApiProgress Progress)
      : services_(Services), source_(Source), target_(Target), progress_(Progress), level_(Target.Level) {}

  // A column per field except numeric fields of length 0, declared in the
  // target.
  void DeclareColumns() {
    const std::vector<TNvxDBaseField>& fields = source_.Header().Fields;
    for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
      const TNvxDBaseField& field = fields[i];
      if ((field.Type == 'N' || field.Type == 'F') && field.Length == 0) continue;
      TNvxColumnInfoRec spec;
      spec.Name = field.Name;
      spec.Type = source_.GetColumnType(i);
      // Levels without 32-bit integers hold 5 to 8 digits as a float.
      if (NvxTypeMinLevel(spec.Type) > level_) spec.Type = ctFloat;
      if (spec.Type == ctString) spec.Size = field.Length;
      if (spec.Type == ctFloat) spec.Size = field.Decimals;
      // A blank field is no value, where the level keeps NULLs.
      if (field.Type != 'C' && field.Type != 'M' && NvxTypeHasNullFlag(spec.Type, level_))
        spec.Attributes |= kNvxColNullable;
      target_.AddSpec(spec);
      columns_.push_back({i, spec.Type});
    }
  }

  // 0, or the engine error that ended the import.
  int32_t Run(const std::string& TableName) {
    try {
      target_.Open();
    } catch (const ETable& e) { // the engine's reason, as a level lacking a column type (117)
      return Fail(e.Code() > 0 ? e.Code() : NvxErr::ErrorWritingFile, TableName);
    }
    const auto total = static_cast<int32_t>(std::min<uint32_t>(source_.Header().RecordCount, INT32_MAX));
    const int32_t step = std::max(total / kImportProgressParts, 1);
    int32_t done = 0;
    std::vector<std::u16string> row(columns_.size());
    for (bool more = ReadFirst(); more; more = ReadNext()) {
      if (!ReadRow(row)) return Fail(NvxErr::ErrorReadingFile, source_.FileName());
      if (!StoreRow(row)) return Fail(NvxErr::ErrorWritingFile, TableName);
      if (++done % step == 0 && progress_ != nullptr && progress_(done, total) == 1)
        return Fail(NvxErr::OperationAborted, {});
    }
    if (readFailed_) return Fail(NvxErr::ErrorReadingFile, source_.FileName());
    if (progress_ != nullptr) (void)progress_(total, total);
    try {
      target_.Close();
    } catch (const ETable&) {
      return Fail(NvxErr::ErrorWritingFile, TableName);
    }
    return 0;
  }

private:
  bool ReadFirst() { return Moved([&] { source_.First(); }); }
  bool ReadNext() { return Moved([&] { source_.Next(); }); }
  // Runs a move: true on a record, false at the end or when it failed.
  template <class TMove>
  bool Moved(TMove&& Move) {
    try {
      Move();
      return !source_.IsEof();
    } catch (const ETable&) {
      readFailed_ = true;
      return false;
    }
  }

  bool ReadRow(std::vector<std::u16string>& Row) {
    try {
      for (size_t i = 0; i < columns_.size(); ++i) {
        Row[i] = source_.GetField(columns_[i].Field);
        if (IsIntegerColumn(columns_[i].Type)) Row[i] = RoundedForInteger(Row[i]);
      }
      return true;
    } catch (const ETable&) {
      return false;
    }
  }

  bool StoreRow(const std::vector<std::u16string>& Row) {
    try {
      target_.Append();
      for (size_t i = 0; i < Row.size(); ++i) target_.SetField(static_cast<int32_t>(i), Row[i]);
      target_.Post();
      return true;
    } catch (const ETable&) {
      return false;
    }
  }

  // Records the error; the target, never closed, deletes its table.
  int32_t Fail(int32_t Code, const std::string& Argument) {
    target_.Discard();
    services_.SetError(static_cast<int16_t>(Code), Argument);
    return Code;
  }

  TNvxServices& services_;
  TDBaseTable& source_;
  TExtNvxTable& target_;
  TNvxApiProgress progress_;
  int16_t level_;
  std::vector<TFieldColumn> columns_;
  bool readFailed_ = false;
};

// The engine error for a dBase file that would not open: its version, a
// field type we do not know or its missing memo file, else "cannot open".
int32_t OpenError(const ETable& Error) {
  const int32_t code = Error.Code();
  return code == NvxErr::UnknownDbaseVersion || code == NvxErr::UnknownFieldType || code == NvxErr::CannotOpenMemoFile
             ? code
             : NvxErr::CannotOpenFile;
}

} // namespace

int32_t NvxDBaseImportTable(int16_t Session, const char* DBaseFile, const char* TableName, int16_t Level,
                            TNvxApiProgress Progress) {
  return WithLocalSession(Session, [&](TNvxServices& services) -> int32_t {
    const std::string tableName = TableFileName(NvxArgText(TableName));
    if (NvxTableExists(Session, tableName.c_str()) == 1) {
      services.SetError(NvxErr::TableFileExists, tableName);
      return NvxErr::TableFileExists;
    }
    TDBaseTable source;
    NvxExtNameFile(source, services.DirectoryFS(), NvxArgText(DBaseFile));
    source.SetWriteMode(false);
    try {
      source.Open();
    } catch (const ETable& e) {
      const int32_t code = OpenError(e);
      services.SetError(static_cast<int16_t>(code), e.Argument().empty() ? source.FileName() : e.Argument());
      return code;
    }
    TExtNvxTable target(Session);
    target.Level = Level;
    target.SetFileName(tableName);
    target.SetWriteMode(true);
    TTableImport importer(services, source, target, Progress);
    importer.DeclareColumns();
    return importer.Run(tableName);
  });
}
