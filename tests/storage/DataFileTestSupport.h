#pragma once
// A fixture for data file objects: a page manager of its own over the files of
// a temporary folder (through a file system that can be made to fail), the
// errors the objects report, tables made column by column as the engine makes
// them, and records of sample values.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxDataFile.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace dftest {

using Bytes = std::vector<uint8_t>;

// A column as AddColumn takes it.
struct ColumnSpec {
  std::string Name;
  int16_t Type = ctLongInt;
  std::u16string Calculation;
  std::u16string Detail;
  int32_t Flags = 0;
  int32_t Size = 0;
};

// The column of a type that a table creation hands over: strings of 30
// characters, Float with 2 digits, Time to the second, counters from 1.
inline ColumnSpec SpecOf(int16_t type, bool nullable) {
  ColumnSpec spec;
  spec.Name = "C" + std::to_string(type);
  spec.Type = type;
  spec.Flags = nullable ? kNvxColNullable : 0;
  switch (type) {
    case ctString:
    case ctWideString:
      spec.Size = 30;
      break;
    case ctFloat:
      spec.Size = 2;
      break;
    case ctTime:
      spec.Size = 3;
      break;
    case ctRecordId:
      spec.Size = 1;
      break;
    case ctEnum:
      spec.Detail = u"rot,gr\u00FCn,blau";
      break;
    case ctLink:
    case ctRelation:
      spec.Detail = u"..\\Daten\\Kunden.dat";
      break;
    default:
      break;
  }
  return spec;
}

// Every column type a level allows, nullable every other one.
inline std::vector<ColumnSpec> AllTypes(int16_t level) {
  std::vector<ColumnSpec> specs;
  for (int16_t type : nvxtest::ColumnTypes())
    if (NvxTypeMinLevel(type) <= level) specs.push_back(SpecOf(type, specs.size() % 2 == 1));
  return specs;
}

// A record of the sample value of every column; with Nulls, columns that carry
// a null-flag byte are null instead.
inline Bytes SampleRecord(const TNvxDataFile1& file, bool nulls = false, int32_t id = 42) {
  Bytes record(file.RecordSize(), 0);
  for (size_t i = 0; i < file.Columns().size(); ++i) {
    const TColumnDefinition& column = file.Columns()[i];
    nvxtest::FieldValue value = nvxtest::SampleValue(column);
    if (column.TypeCode == ctRecordId) value = id;
    nvxtest::WriteField(record.data(), file.FieldOffsets()[i], column, file.Level(), nulls && column.HasNullFlag(),
                        value);
  }
  return record;
}

// Reads every field of a record back and compares it with what SampleRecord wrote.
inline void ExpectSampleRecord(const TNvxDataFile1& file, const Bytes& record, bool nulls = false, int32_t id = 42) {
  for (size_t i = 0; i < file.Columns().size(); ++i) {
    const TColumnDefinition& column = file.Columns()[i];
    SCOPED_TRACE(testing::Message() << "column " << column.Name);
    nvxtest::FieldValue expected = nvxtest::SampleValue(column);
    if (column.TypeCode == ctRecordId) expected = id;
    nvxtest::FieldValue got;
    const bool present = nvxtest::ReadField(record.data(), file.FieldOffsets()[i], column, file.Level(), got);
    if (std::holds_alternative<nvxtest::NoValue>(expected)) continue;
    if (nulls && column.HasNullFlag()) {
      EXPECT_FALSE(present);
    } else {
      EXPECT_TRUE(present);
      EXPECT_EQ(got, expected);
    }
  }
}

class DataFileTest : public ::testing::Test {
protected:
  struct Reported {
    int16_t Code;
    std::string Arg;
  };

  DataFileTest() : fs(os) {
    os.SetRoot(dir.Path().string());
    manager.IncCacheLimit(4096);
  }

  // A closed data file object on Name.
  std::unique_ptr<TNvxDataFile1> NewFile(const std::string& name = "Kunden.dat", int32_t clientId = 1) {
    auto client = std::make_unique<TNvxClientStorage>(&manager, clientId, &fs);
    client->FileName = NvxAnsiToWide(name);
    return std::make_unique<TNvxDataFile1>(std::move(client), [this](int16_t code, std::string_view arg) {
      errors.push_back({code, std::string(arg)});
    });
  }

  // A new table file of the columns, left open.
  std::unique_ptr<TNvxDataFile1> Create(int16_t level, const std::vector<ColumnSpec>& specs,
                                        TNvxEncryptionMethod kind = temNone, const std::u16string& password = u"",
                                        const std::string& name = "Kunden.dat") {
    auto file = NewFile(name);
    file->SetLevel(level);
    file->SetKind(kind);
    file->SetPassword(password);
    for (const ColumnSpec& spec : specs)
      EXPECT_EQ(file->AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size), 0)
          << spec.Name;
    TNvxNamedDefs candidateKeys, foreignKeys;
    EXPECT_EQ(file->CreateFile(candidateKeys, foreignKeys), 0);
    return file;
  }

  // The table file opened; raises ENvxEngine as Open does.
  std::unique_ptr<TNvxDataFile1> Open(const std::u16string& password = u"", const std::string& name = "Kunden.dat",
                                      bool readOnly = false) {
    auto file = NewFile(name);
    file->SetPassword(password);
    TNvxNamedDefs foreignKeys, candidateKeys;
    file->Open(readOnly, false, foreignKeys, candidateKeys);
    return file;
  }

  // The engine error that opening raises, 0 when it opens.
  int32_t OpenError(const std::u16string& password = u"", const std::string& name = "Kunden.dat") {
    try {
      Open(password, name);
      return 0;
    } catch (const ENvxEngine& e) {
      return e.Code();
    }
  }

  std::string PathOf(const std::string& name) const { return dir.File(name); }

  Bytes FileBytes(const std::string& name = "Kunden.dat") const { return nvxtest::ReadAllBytes(PathOf(name)); }

  void PutBytes(const Bytes& bytes, const std::string& name = "Kunden.dat") const {
    nvxtest::WriteAllBytes(PathOf(name), bytes);
  }

  // The names in the folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem fs;
  TNvxPageManager manager;
  std::vector<Reported> errors;
};

} // namespace dftest
