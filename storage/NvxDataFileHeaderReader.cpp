// The header reader. Every byte comes through a checked view of what was read
// from the source; any damage found along the way is raised as
// platform::EReadError and leaves NvxReadTableHeader as engine error 134.

#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/Exception.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxFieldCodec.h"

namespace {

// Decodes a stored table header into a TNvxTableHeader and two lists of key definitions, and
// returns the encryption object made for the given password. NvxReadTableHeader picks the path
// from the first four bytes and the level, then hands over to ReadOldLevel or ReadLevel5. Both
// take the fields through a HeaderCursor strictly in stored order, so a field that is read and
// ignored still has to be read, or whatever follows it shifts. The older levels are parsed first
// and then tested against the password. Level 5 decrypts its definition block first and parses it
// with a second cursor.
constexpr int32_t kReadAhead = 8192;

[[noreturn]] void Damaged(const char* what) {
  throw platform::EReadError(std::string("Damaged table header: ") + what);
}

// Raised where decrypted data, or the lack of a password, shows that the table cannot be opened. A
// wrong key and a broken file both look like noise at that point, so one message covers both.
[[noreturn]] void WrongPasswordOrDamaged() {
  NvxRaiseEngineError(NvxErr::InvalidCredentials, kNvxWrongPasswordOrDamaged);
}

// Reads a header front to back. The bytes read so far stay in one buffer; every
// value is taken from it through a checked view.
class HeaderCursor {
public:
  explicit HeaderCursor(TNvxHeaderSource& source) : source_(source), size_(source.Size()) {}

  int64_t Position() const noexcept { return pos_; }
  int64_t SourceSize() const noexcept { return size_; }

  // The next Count bytes; valid until the next read.
  ThvConstMemoryView Take(int64_t count) {
    // Lengths come from signed 16-bit fields. A negative one would pass the end check in Ensure
    // and move pos_ backwards, so it is refused before it is used.
    if (count < 0) Damaged("negative length");
    Ensure(pos_ + count);
    ThvConstMemoryView view(buffer_.data() + pos_, static_cast<size_t>(count));
    pos_ += count;
    return view;
  }

  uint8_t Byte() { return Take(1).ReadByte(0); }
  int16_t Int16() { return static_cast<int16_t>(Take(2).ReadWord(0)); }
  uint16_t Word() { return Take(2).ReadWord(0); }
  int32_t Int32() { return Take(4).ReadInteger(0); }
  double Double() { return Take(8).ReadDouble(0); }
  double Real48() { return static_cast<double>(Take(6).ReadReal48(0)); }

  // A short text n: a length byte and n bytes.
  std::string ShortText(int32_t n) {
    // Takes the whole field whatever the length of the text, so the next read starts behind the
    // padding. ShortText(20) takes 21 bytes even for an empty text.
    const ThvConstMemoryView field = Take(n + 1);
    if (field.ReadByte(0) > n) Damaged("text longer than its field");
    return field.ReadShortString(0);
  }
  // An int16 length, then the bytes.
  std::string AnsiText() {
    // A negative length needs no check here, because Take refuses it.
    const int16_t length = Int16();
    const ThvConstMemoryView text = Take(length);
    return std::string(reinterpret_cast<const char*>(text.Data()), text.Size());
  }
  // An int16 count, then the UTF-16 units.
  std::u16string WideText() { return Units(Int16()); }
  // An int16 count n and N units.
  std::u16string FixedWideText(int32_t n) {
    const int16_t count = Int16();
    if (count > n) Damaged("text longer than its field");
    std::u16string text = Units(count);
    // Steps over the unused units so that the position ends behind the full field. With n = 10 and
    // a count of 3, 14 bytes are skipped.
    Take(2 * int64_t{n - count});
    return text;
  }

private:
  std::u16string Units(int16_t count) {
    const ThvConstMemoryView units = Take(2 * int64_t{count});
    std::u16string text(units.Size() / 2, u'\0');
    units.ReadBytes(0, static_cast<int32_t>(units.Size()), text.data());
    return text;
  }

  // Makes the bytes up to end available, reading at least kReadAhead more at a time where the
  // source has them. With an empty buffer and a large source, a request up to 4 loads 8192 bytes,
  // and a later one up to 8200 extends them to 16384. The resize can move the buffer, which is why
  // a view from Take does not outlive the next read.
  void Ensure(int64_t end) {
    // Comes before the resize, so a damaged length cannot make the buffer grow past the size of
    // the source.
    if (end > size_) Damaged("the file ends inside the header");
    if (end <= static_cast<int64_t>(buffer_.size())) return;
    const int64_t have = static_cast<int64_t>(buffer_.size());
    const int64_t want = std::min(size_, std::max(end, have + kReadAhead));
    buffer_.resize(static_cast<size_t>(want));
    source_.ReadAt(have, static_cast<int32_t>(want - have), buffer_.data() + have);
  }

  TNvxHeaderSource& source_;
  int64_t size_;
  std::vector<uint8_t> buffer_;
  int64_t pos_ = 0;
};

// ---- columns

std::string TableNameOf(std::string_view fileName) {
  std::string dir, name, ext;
  NvxSplitPathShort(fileName, dir, name, ext);
  // Only the copy is upper-cased, so the extension is compared without case but returned as
  // written. "orders.dat" gives "orders", while "Orders.tmp" stays "Orders.tmp".
  std::string upper = ext;
  NvxUpperCaseInPlace(upper);
  return upper == ".DAT" ? name : name + ext;
}

// The precision a column gets by its type where the header stores none.
int16_t ImpliedPrecision(const TColumnDefinition& column) {
  // Works from fields that are already filled: strings need their size and enums their value list,
  // so callers run it after reading those.
  switch (column.TypeCode) {
    case ctString:
    case ctWideString:
      return static_cast<int16_t>(std::min(NvxColumnMaxChars(column), kNvxMaxColumnName));
    case ctRecordId:
      return 10;
    case ctLink:
      return 1;
    case ctRelation:
      return 0;
    case ctEnum:
      // The values are separated by line feeds, so two line feeds mean three values. The empty
      // list is a case of its own, as it would otherwise count as one value.
      return column.EnumValues.empty()
                 ? 0
                 : static_cast<int16_t>(std::count(column.EnumValues.begin(), column.EnumValues.end(), u'\n') + 1);
    default:
      return 2;
  }
}

// Has to pass before a record is decoded, because FirstRecordLooksSound reads each field at its
// offset inside a buffer of RecordSize bytes. Fields that add up to less than the record are
// accepted.
void CheckFields(const TNvxTableHeader& header) {
  int64_t total = 0;
  for (const TColumnDefinition& column : header.Columns) {
    if (!NvxColumnFieldFits(column, header.Level))
      Damaged("field too small for its type");
    total += column.FieldSize();
  }
  if (total > header.RecordSize) Damaged("fields larger than the record");
}

// Column k (0-based) of a level 1 to 3 header: a 46-byte (levels 1, 2) or
// 54-byte (level 3) record.
TColumnDefinition ReadOldColumn(HeaderCursor& cursor, int16_t level) {
  const ThvConstMemoryView record = cursor.Take(level <= 2 ? 46 : 54);
  TColumnDefinition column;
  column.Mark = record.ReadByte(0);
  column.Ordinal = record.ReadByte(1);
  int32_t oldFlags;
  int32_t precision;
  if (level <= 2) {
    // One byte holds both values: the low four bits are the type, the high four the old flags. A
    // byte of 0x21 gives type 1 and flags 2.
    column.TypeCode = record.ReadByte(45) & 0x0F;
    oldFlags = record.ReadByte(45) >> 4;
    column.SizeLessOne = record.ReadByte(43);
    precision = record.ReadByte(44);
  } else {
    column.TypeCode = record.ReadByte(47);
    oldFlags = record.ReadByte(48) & 0x0F;
    column.SizeLessOne = static_cast<int16_t>(record.ReadWord(43));
    precision = static_cast<int16_t>(record.ReadWord(45));
  }
  if (column.TypeCode > kNvxLastColumnType) Damaged("unknown column type");
  const bool link = NvxIsLinkType(column.TypeCode);
  // The area normally runs from byte 2 up to the size at byte 43. In links of levels 1 and 2 it
  // stops at byte 38, where the link attributes begin.
  std::string area = record.Slice(2, (link && level <= 2) ? 36 : 41).ReadShortString(0);
  if (level == kNvxOemLevel) NvxOemToAnsi(area);
  // The name ends at the first character that is neither an identifier character nor a point, and
  // loses its trailing underscores. For a link the target follows in brackets: "Customer(CUST)"
  // gives the name "Customer" and the target "CUST". The name can end up empty; ReadOldLevel then
  // supplies one.
  size_t end = 0;
  while (end < area.size() && (NvxIsIdentChar(area[end]) || area[end] == '.')) ++end;
  column.Name = area.substr(0, end);
  while (!column.Name.empty() && column.Name.back() == '_') column.Name.pop_back();
  column.Name.resize(std::min(column.Name.size(), static_cast<size_t>(kNvxMaxColumnName)));
  if (link) {
    const size_t open = area.find('(');
    if (open != std::string::npos) {
      const size_t close = area.find(')', open + 1);
      // Without a closing bracket the target runs to the end of the area.
      column.LinkTarget = area.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    if (level <= 2) {
      column.LinkAttributes = {record.ReadByte(38), record.ReadByte(39), record.ReadByte(40),
                               static_cast<int16_t>(record.ReadWord(41))};
    }
  }
  if (column.TypeCode == ctRelation) column.SizeLessOne = -1;
  // Only the low four bits count for a float. The precision of a time column is not taken from the
  // record but follows from its size: 2 up to a SizeLessOne of 2, otherwise 3.
  if (column.TypeCode == ctFloat)
    column.Precision = static_cast<int16_t>(precision & 0x0F);
  else if (column.TypeCode == ctTime)
    column.Precision = column.SizeLessOne <= 2 ? 2 : 3;
  else
    column.Precision = static_cast<int16_t>(precision);
  column.Flags = NvxFlagsFromOldForm(oldFlags, column.TypeCode, level);
  return column;
}

// The link target and the precision are stored only for some types. The conditions below therefore
// decide how many bytes the column takes, and a wrong one would misread the columns after it.
TColumnDefinition ReadLevel4Column(HeaderCursor& cursor, int32_t number) {
  TColumnDefinition column;
  column.Ordinal = static_cast<uint8_t>(number);
  // The cut happens after the full text has been taken, so a name that is too long does not
  // disturb the position.
  column.Name = cursor.AnsiText().substr(0, kNvxMaxColumnName);
  column.SizeLessOne = cursor.Int16();
  column.TypeCode = cursor.Byte();
  if (column.TypeCode > kNvxLastColumnType) Damaged("unknown column type");
  const int32_t flags = cursor.Int32();
  // The marker bit tells which form the flags are stored in. It is removed here and does not stay
  // in Flags; without it the old form is translated.
  column.Flags = (flags & kNvxColCurrentForm) != 0 ? flags & ~kNvxColCurrentForm
                                                   : NvxFlagsFromOldForm(flags, column.TypeCode, 4);
  if (NvxIsLinkType(column.TypeCode)) column.LinkTarget = cursor.AnsiText();
  if (column.TypeCode == ctFloat || column.TypeCode == ctEnum || column.TypeCode == ctTime)
    column.Precision = cursor.Int16();
  else
    column.Precision = ImpliedPrecision(column);
  return column;
}

TColumnDefinition ReadLevel5Column(HeaderCursor& cursor, int32_t number) {
  TColumnDefinition column;
  column.Ordinal = static_cast<uint8_t>(number);
  column.TypeCode = cursor.Byte();
  if (column.TypeCode > kNvxLastColumnType) Damaged("unknown column type");
  column.Name = NvxWideToAnsi(cursor.WideText()).substr(0, kNvxMaxColumnName);
  column.Flags = cursor.Int32();
  // This level stores the size itself, while the column keeps size less one. A stored 0 becomes
  // -1.
  column.SizeLessOne = static_cast<int16_t>(cursor.Int16() - 1);
  column.Calculation = cursor.WideText();
  // What follows the calculation depends on the type. A case that takes too little or too much
  // would shift the rest of the definition block.
  switch (column.TypeCode) {
    case ctString:
    case ctWideString:
      column.TextAttribute = NvxWideToAnsi(cursor.WideText());
      cursor.Int16(); // the length in characters, which the size already gives
      break;
    case ctMemo:
    case ctWideMemo:
      column.TextAttribute = NvxWideToAnsi(cursor.WideText());
      break;
    case ctFloat:
    case ctTime:
      column.Precision = cursor.Byte();
      break;
    case ctEnum:
      column.EnumValues = cursor.WideText();
      break;
    case ctLink:
    case ctRelation:
      column.LinkTarget = NvxWideToAnsi(cursor.WideText());
      break;
    default:
      break;
  }
  // Has to come after the switch, because the precision of an enum is counted from the values read
  // there.
  if (column.TypeCode != ctFloat && column.TypeCode != ctTime) column.Precision = ImpliedPrecision(column);
  return column;
}

// Levels 1 to 4: names repeated (collation compare, without case) become
// "name_2", "name_3", ... with the smallest free number, cut to fit 40
// characters. A name once taken stays taken, so each base goes on from the
// number it reached, and a thousand equal names cost no more than a thousand
// different ones.
void MakeNamesUnique(TTableDefinition& columns) {
  // Looks at later columns too, so a generated name does not collide with one that is stored
  // further on.
  auto taken = [&columns](std::string_view name, size_t except) {
    for (size_t i = 0; i < columns.size(); ++i)
      if (i != except && NvxCompareStr(columns[i].Name, name) == 0) return true;
    return false;
  };
  std::map<std::string, int32_t> nextNumber; // by upper-cased base
  for (size_t k = 0; k < columns.size(); ++k) {
    bool repeated = false;
    // Compares with earlier columns only, so the first holder of a name keeps it and the later
    // ones are renamed.
    for (size_t i = 0; i < k && !repeated; ++i) repeated = NvxCompareStr(columns[i].Name, columns[k].Name) == 0;
    if (!repeated) continue;
    const std::string base = columns[k].Name.empty() ? std::string("Column") : columns[k].Name;
    std::string key = base;
    NvxUpperCaseInPlace(key);
    // n refers to the map entry, so the increments last beyond this column. For the names A, a,
    // A_2, A the second tries a_2, finds it taken by the third and becomes a_3; the fourth then
    // starts at 4 and becomes A_4.
    for (int32_t& n = nextNumber.try_emplace(key, 2).first->second;; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      // The base gives way to the suffix: a name of 40 characters keeps its first 38 in front of
      // "_2".
      const std::string name = base.substr(0, kNvxMaxColumnName - suffix.size()) + suffix;
      if (!taken(name, k)) {
        columns[k].Name = name;
        ++n;
        break;
      }
    }
  }
}

// ---- the first record

// Whether the raw values of record 1 look sound; a wrong key gives noise.
bool FirstRecordLooksSound(const TNvxTableHeader& header, const std::vector<uint8_t>& record) {
  // Relies on FieldOffsets being filled and on CheckFields having passed, since the fields are
  // read at those offsets.
  const ThvConstMemoryView view(record.data(), record.size());
  for (size_t i = 0; i < header.Columns.size(); ++i) {
    const TColumnDefinition& column = header.Columns[i];
    const int32_t at = header.FieldOffsets[i];
    const int32_t size = column.FieldSize();
    switch (column.TypeCode) {
      case ctString: {
        const int32_t lengthBytes = NvxStringFieldLengthBytes(size, column.HasNullFlag());
        // A field without length bytes offers nothing to compare.
        if (lengthBytes == 0) break;
        // A two-byte length is read as signed, so values from 0x8000 up turn negative and fail the
        // test below.
        const int32_t length = lengthBytes == 2 ? static_cast<int16_t>(view.ReadWord(at)) : view.ReadByte(at);
        if (length < 0 || length > column.SizeLessOne) return false;
        break;
      }
      case ctWideString: {
        const auto count = static_cast<int16_t>(view.ReadWord(at));
        if (count < 0 || count > (column.SizeLessOne + 1) / 2) return false;
        break;
      }
      case ctEnum:
        // Matches the limit of 15 values that a new enum column is held to.
        if (view.ReadByte(at) > 15) return false;
        break;
      case ctTime: {
        const int32_t bytes = NvxTimeFieldBytes(size);
        const int64_t value = bytes == 2   ? static_cast<int16_t>(view.ReadWord(at))
                              : bytes == 4 ? view.ReadInteger(at)
                                           : view.ReadInt64(at);
        if (value < 0) return false;
        break;
      }
      case ctTimeStamp:
        if (view.ReadInteger(at + 4) < 0) return false;
        break;
      case ctLink:
      case ctRecordId:
        if (view.ReadInteger(at) < 0) return false;
        break;
      default:
        // Types without a case above are not judged; their bytes pass whatever they are.
        break;
    }
  }
  return true;
}

// ---- levels 1 to 4

void ReadOldTrailer(HeaderCursor& cursor, TNvxTableHeader& header, std::string& protectionField,
                    std::vector<uint8_t>& checkText, TNvxNamedDefs& candidateKeys, TNvxNamedDefs& foreignKeys) {
  const int16_t level = header.Level;
  TTableDefinition& columns = header.Columns;
  auto headerText = [level](std::string text) {
    if (level == kNvxOemLevel) NvxOemToAnsi(text);
    return NvxAnsiToWide(text);
  };

  protectionField = cursor.ShortText(kNvxProtectionFieldLength);
  // The field is stored reversed and complemented. It is turned back here because
  // NvxSelectProtection is given the readable form.
  NvxReverseComplementStr(protectionField);

  if (level == 4) {
    if (cursor.Int16() != kNvxCheckTextLength) Damaged("check text");
    const ThvConstMemoryView text = cursor.Take(2 * kNvxCheckTextLength);
    // Copied because the view ends with the next read. The text is still encrypted; ReadOldLevel
    // decrypts and compares it once the key is known.
    checkText.assign(text.Data(), text.Data() + text.Size());
  }

  for (TColumnDefinition& column : columns) {
    if (column.TypeCode != ctEnum) continue;
    std::u16string values;
    // The precision of an enum holds its number of values here. A precision of 3 takes three
    // fields of 21 bytes and joins them with two line feeds.
    for (int32_t i = 0; i < (column.Precision & 0x0F); ++i) {
      if (i > 0) values += u'\n';
      values += headerText(cursor.ShortText(20));
    }
    column.EnumValues = std::move(values);
  }

  if (level == 4) {
    const int16_t count = cursor.Int16();
    if (count < 0 || count > static_cast<int32_t>(columns.size())) Damaged("calculation count");
    for (int16_t i = 0; i < count; ++i) {
      const int16_t number = cursor.Int16();
      // Column numbers in the file start at 1, so 0 is refused before number - 1 becomes an index.
      if (number < 1 || number > static_cast<int32_t>(columns.size())) Damaged("calculation column");
      std::u16string calculation = cursor.WideText();
      if (calculation.starts_with(u'@')) calculation.erase(0, 1);
      columns[static_cast<size_t>(number - 1)].Calculation = std::move(calculation);
    }
  } else {
    // Below level 4 there is no count and no column number. The flagged columns have their texts
    // in column order, 256 bytes each, so the flags alone decide how much is read.
    for (TColumnDefinition& column : columns)
      if ((column.Flags & kNvxColCalculation) != 0) column.Calculation = headerText(cursor.ShortText(255));
  }

  for (size_t i = 0; i < columns.size(); ++i) {
    if ((columns[i].Flags & kNvxColRange) == 0) continue;
    TNvxValueRange range;
    range.ColumnNo = static_cast<int16_t>(i + 1);
    // The OEM level stores 6-byte reals and the others 8-byte doubles, so a range takes 12 or 16
    // bytes. The minimum comes first.
    range.Minimum = level == kNvxOemLevel ? cursor.Real48() : cursor.Double();
    range.Maximum = level == kNvxOemLevel ? cursor.Real48() : cursor.Double();
    header.Ranges.push_back(range);
  }

  if (level == 4) {
    auto count = [&cursor]() {
      const int16_t n = cursor.Int16();
      // A negative count would otherwise just skip the loop, and the reads after it would go on
      // from a wrong assumption.
      if (n < 0) Damaged("negative count");
      return n;
    };
    for (int16_t i = count(); i > 0; --i) {
      const bool primary = cursor.Byte() != 0;
      const std::string name = cursor.AnsiText();
      candidateKeys.Add(std::make_unique<TNvxCandidateKeyDef>(name, primary, cursor.AnsiText()));
    }
    for (int16_t i = count(); i > 0; --i) {
      TConstraint constraint;
      constraint.Name = cursor.AnsiText();
      constraint.Condition = cursor.WideText();
      if (constraint.Condition.starts_with(u'@')) constraint.Condition.erase(0, 1);
      header.Constraints.push_back(std::move(constraint));
    }
    for (int16_t i = count(); i > 0; --i) {
      // Each text is read in a statement of its own because C++ does not fix the order in which
      // arguments are evaluated. The parent table and its fields come before the child fields
      // here; level 5 has the child fields first.
      const std::string name = cursor.AnsiText();
      const std::string parentTable = cursor.AnsiText();
      const std::u16string parentFields = cursor.WideText();
      const std::u16string childFields = cursor.WideText();
      cursor.Byte(); // the update action once more
      const uint8_t update = cursor.Byte();
      const uint8_t remove = cursor.Byte();
      foreignKeys.Add(TNvxForeignKeyDef::CreateW(name, childFields, parentTable, parentFields, update, remove));
    }
  }

  // These bytes exist only in tables with a RecordId column.
  if (NvxRecordIdColumn(columns) > 0) {
    cursor.Take(kNvxIdDisplayEntries * 5).ReadBytes(0, kNvxIdDisplayEntries * 5, header.IdDisplayDesc.data());
    header.Counter = cursor.Int32();
  }
}

std::unique_ptr<TNvxEncryption> ReadOldLevel(HeaderCursor& cursor, TNvxHeaderSource& source,
                                             int32_t firstValue, const TNvxHeaderReadOptions& options,
                                             const TNvxKeyMaterial& material, TNvxTableHeader& header,
                                             TNvxNamedDefs& candidateKeys, TNvxNamedDefs& foreignKeys) {
  const int16_t level = header.Level;
  if (level == kNvxOemLevel) {
    // This level has no magic number, so the four bytes already read are the record count.
    header.StoredRecordCount = firstValue;
  } else {
    if (level >= 3) header.CollationName = cursor.ShortText(3);
    header.StoredRecordCount = cursor.Int32();
  }
  const uint16_t recordSize = cursor.Word();
  // The top bit is not part of the count. The count includes columns of types 14 and 15, which are
  // dropped below, and the check text is compared with this full number.
  const int32_t storedColumns = cursor.Word() & 0x7FFF;
  header.Capacity = level == 4 ? cursor.Int32() : kNvxDefaultCapacity;
  // Tested before use: the record size is a divisor further down, and the column count drives the
  // loop.
  if (storedColumns == 0 || storedColumns > kNvxMaxColumns || recordSize == 0 || recordSize > kNvxMaxRecordSize ||
      header.Capacity <= 0)
    Damaged("implausible counts");
  if (header.StoredRecordCount < 0) Damaged("negative record count");
  header.RecordSize = recordSize;

  header.IndexNames = NvxDecodeIndexBlock(level, cursor.Take(NvxIndexBlockSize(level)), options.ReadCompanion);

  for (int32_t k = 0; k < storedColumns; ++k) {
    TColumnDefinition column =
        level == 4 ? ReadLevel4Column(cursor, k + 1) : ReadOldColumn(cursor, level);
    if (column.TypeCode == ctMemo && column.SizeLessOne != 3)
      NvxRaiseEngineError(NvxErr::OutdatedTableFile, NvxAnsiToWide(options.FileName));
    // Skipped only after its bytes have been read, so the next column starts at the right place.
    if (column.TypeCode == ctDirect || column.TypeCode == ctHLine) continue;
    // A target of "@" stands for the table itself and is replaced by its own name.
    if (NvxIsLinkType(column.TypeCode) && column.LinkTarget == "@") column.LinkTarget = TableNameOf(options.FileName);
    // Numbered by the columns kept so far: the third column kept becomes "Column3", even if others
    // were dropped before it.
    if (column.Name.empty()) column.Name = "Column" + std::to_string(header.Columns.size() + 1);
    header.Columns.push_back(std::move(column));
  }
  if (header.Columns.empty()) Damaged("no columns");
  CheckFields(header);

  std::string protectionField;
  std::vector<uint8_t> checkText;
  ReadOldTrailer(cursor, header, protectionField, checkText, candidateKeys, foreignKeys);
  header.HeaderSize = cursor.Position();

  // The count is held to the whole records that the source really has. With 10 records stored, a
  // record size of 100 and 750 bytes left, the division gives 7.
  const int64_t recordsHeld = (cursor.SourceSize() - header.HeaderSize) / header.RecordSize;
  header.RecordCount = static_cast<int32_t>(std::min<int64_t>(header.StoredRecordCount, recordsHeld));
  MakeNamesUnique(header.Columns);
  header.FieldOffsets = NvxFieldOffsets(header.Columns);

  TNvxProtection protection =
      NvxSelectProtection(protectionField, options.Password, level, TNvxEncryptionUse::OpenTable, material);
  header.Kind = protection.Kind;
  header.ProtectionText = std::move(protection.ProtectionText);

  if (level == 4) {
    protection.Encryption->Decrypt(checkText.data(), checkText.size());
    const ThvConstMemoryView check(checkText.data(), checkText.size());
    // The positions count UTF-16 units from 1, so position p lies at byte 2 * (p - 1). Both
    // numbers are also in the plain header, and only the right key makes the decrypted words agree
    // with them.
    if (check.ReadWord(2 * (kNvxL4CheckRecordSizePos - 1)) != header.RecordSize ||
        check.ReadWord(2 * (kNvxL4CheckColumnCountPos - 1)) != storedColumns)
      WrongPasswordOrDamaged();
  }

  // This also tests the key at the levels without a check text. RecordCount is the limited count,
  // so a whole record is there to read; an empty table skips the test.
  if (header.RecordCount > 0) {
    std::vector<uint8_t> record(header.RecordSize);
    source.ReadAt(header.HeaderSize, header.RecordSize, record.data());
    protection.Encryption->Decrypt(record.data(), record.size());
    if (!FirstRecordLooksSound(header, record)) WrongPasswordOrDamaged();
  }
  // The move is written out because a member of a local object is not moved implicitly on return.
  return std::move(protection.Encryption);
}

// ---- level 5

std::unique_ptr<TNvxEncryption> ReadLevel5(HeaderCursor& cursor, const TNvxHeaderReadOptions& options,
                                           const TNvxKeyMaterial& material, TNvxTableHeader& header,
                                           TNvxNamedDefs& candidateKeys, TNvxNamedDefs& foreignKeys) {
  const uint8_t kind = cursor.Byte();
  // Checked before the cast, so Kind holds only a value between these two methods.
  if (kind < temNone || kind > temRijndael) Damaged("unknown encryption");
  header.Kind = static_cast<TNvxEncryptionMethod>(kind);
  header.StoredRecordCount = cursor.Int32();
  if (header.StoredRecordCount < 0) Damaged("negative record count");
  header.RecordCount = header.StoredRecordCount;
  cursor.Int32();
  header.Counter = cursor.Int32();
  cursor.Int32();
  header.IndexNames = NvxDecodeIndexBlock(header.Level, cursor.Take(NvxIndexBlockSize(header.Level)), nullptr);
  const int32_t length = cursor.Int32();
  // Bounds the copy made below and refuses an empty block.
  if (length <= 0 || length > kNvxL5MaxBlockLength) Damaged("definition block length");

  if (header.Kind != temNone && options.Password.empty()) WrongPasswordOrDamaged();
  std::unique_ptr<TNvxEncryption> encryption =
      NvxCreateEncryption(header.Kind, options.Password, header.Level, TNvxEncryptionUse::OpenTable, material);
  const ThvConstMemoryView stored = cursor.Take(length);
  // Decrypted in a copy, which leaves the cursor's buffer as it was read.
  std::vector<uint8_t> block(stored.Data(), stored.Data() + stored.Size());
  encryption->Decrypt(block.data(), block.size());
  header.HeaderSize = cursor.Position();

  // The second cursor counts from the start of the block and reports its end as damage, just as
  // the first does for the file. blockSource is held by reference and has to outlive b.
  TNvxBufferHeaderSource blockSource(block.data(), block.size());
  HeaderCursor b(blockSource);
  // The first value of the block already depends on the key, so a mismatch here counts as a wrong
  // password and not as plain damage. The marks below confirm it letter by letter.
  if (b.Int16() != kNvxCheckTextLength) WrongPasswordOrDamaged();
  const ThvConstMemoryView check = b.Take(2 * kNvxCheckTextLength);
  for (const TNvxCheckTextMark& mark : kNvxL5CheckTextMarks)
    if (check.ReadWord(2 * (mark.Position - 1)) != mark.Letter) WrongPasswordOrDamaged();

  std::string protection = NvxWideToAnsi(b.FixedWideText(kNvxL5ProtectionLength));
  NvxReverseComplementStr(protection);
  // For this method the password has to equal the decoded protection text. For temClassic the text
  // is taken from the password instead, if NvxClassicKey accepts it.
  if (header.Kind == temProtection) {
    if (protection != NvxWideToAnsi(options.Password)) WrongPasswordOrDamaged();
    header.ProtectionText = std::move(protection);
  } else if (header.Kind == temClassic) {
    std::u16string part;
    int32_t key = 0;
    if (NvxClassicKey(options.Password, key, &part)) header.ProtectionText = NvxWideToAnsi(part);
  }

  header.CollationName = NvxWideToAnsi(b.WideText());
  header.Capacity = b.Int32();
  b.Int32();
  const uint16_t recordSize = b.Word();
  b.Word();
  const std::u16string displayNames = b.WideText();
  // The extra byte is present only when there are display names.
  if (!displayNames.empty()) b.Byte();
  const uint16_t columnCount = b.Word();
  if (columnCount == 0 || columnCount > kNvxMaxColumns || recordSize == 0 || recordSize > kNvxMaxRecordSize ||
      header.Capacity <= 0)
    Damaged("implausible counts");
  header.RecordSize = recordSize;
  for (int32_t k = 0; k < columnCount; ++k) {
    // The ordinal counts every stored column, including those dropped on the next line, so it can
    // be higher than the column's place in header.Columns.
    TColumnDefinition column = ReadLevel5Column(b, k + 1);
    if (column.TypeCode != ctDirect && column.TypeCode != ctHLine) header.Columns.push_back(std::move(column));
  }
  if (header.Columns.empty()) Damaged("no columns");
  CheckFields(header);

  auto count = [&b]() {
    const int16_t n = b.Int16();
    if (n < 0) Damaged("negative count");
    return n;
  };
  for (int16_t i = count(); i > 0; --i) {
    const bool primary = b.Byte() != 0;
    const std::string name = NvxWideToAnsi(b.WideText());
    candidateKeys.Add(TNvxCandidateKeyDef::CreateW(name, primary, b.WideText()));
  }
  for (int16_t i = count(); i > 0; --i) {
    TConstraint constraint;
    constraint.Name = NvxWideToAnsi(b.WideText());
    constraint.Condition = b.WideText();
    constraint.Third = b.WideText();
    header.Constraints.push_back(std::move(constraint));
  }
  for (int16_t i = count(); i > 0; --i) {
    const std::string name = NvxWideToAnsi(b.WideText());
    const std::u16string childFields = b.WideText();
    const std::string parentTable = NvxWideToAnsi(b.WideText());
    const std::u16string parentFields = b.WideText();
    const uint8_t update = b.Byte();
    const uint8_t remove = b.Byte();
    foreignKeys.Add(TNvxForeignKeyDef::CreateW(name, childFields, parentTable, parentFields, update, remove));
  }

  // A range arrives as text in the calculation field. Once parsed it moves to header.Ranges and
  // the calculation is emptied, so the text is not taken for a formula. ColumnNo is the place
  // among the kept columns, counted from 1.
  for (size_t i = 0; i < header.Columns.size(); ++i) {
    TColumnDefinition& column = header.Columns[i];
    if ((column.Flags & kNvxColRange) == 0) continue;
    TNvxValueRange range;
    range.ColumnNo = static_cast<int16_t>(i + 1);
    if (NvxParseRangeText(column.Calculation, range.Minimum, range.Maximum)) {
      header.Ranges.push_back(range);
      column.Calculation.clear();
    } else {
      column.Flags &= ~kNvxColRange; // a range flag without its range
    }
  }
  header.IdDisplayDesc = NvxIdDisplayDescFromNames(header.Columns, displayNames);
  header.FieldOffsets = NvxFieldOffsets(header.Columns);
  return encryption;
}

} // namespace

void TNvxBufferHeaderSource::ReadAt(int64_t Position, int32_t Count, void* Dest) {
  // The view takes 32-bit positions, so a larger one is refused before the cast could change it.
  if (Position < 0 || Position > INT32_MAX) throw platform::EReadError("Read outside the header buffer");
  view_.ReadBytes(static_cast<int32_t>(Position), Count, Dest);
}

std::vector<std::string> NvxDecodeIndexBlock(
    int16_t Level, const ThvConstMemoryView& Block,
    const std::function<std::optional<std::vector<uint8_t>>()>& ReadCompanion) {
  std::vector<std::string> names;
  const int32_t stored = static_cast<int16_t>(Block.ReadWord(0));
  if (Level == kNvxMaxTableLevel) {
    if (stored < 0 || stored > NvxIndexNameCapacity(Level)) Damaged("index name count");
    for (int32_t i = 0; i < stored; ++i) {
      // Each entry is 90 bytes behind the two-byte count, so the third starts at byte 182.
      const ThvConstMemoryView entry = Block.Slice(2 + 90 * i, 90);
      if (static_cast<int16_t>(entry.ReadWord(0)) > NvxIndexNameMaxLength(Level)) Damaged("index name");
      names.push_back(NvxWideToAnsi(entry.ReadWideString(0)));
    }
    return names;
  }
  // At the OEM level only the low four bits are the count.
  const int32_t count = Level == kNvxOemLevel ? stored & 0x0F : stored;
  if (count < 0 || count > NvxIndexNameCapacity(Level)) Damaged("index name count");
  const int32_t slot = NvxIndexNameMaxLength(Level) + 1;
  auto readName = [&names, Level, slot](const ThvConstMemoryView& area, int32_t i) {
    const ThvConstMemoryView field = area.Slice(slot * i, slot);
    // A slot is a length byte plus the longest name, so a length equal to the slot size is already
    // one too many.
    if (field.ReadByte(0) >= slot) Damaged("index name");
    std::string name = field.ReadShortString(0);
    if (Level == kNvxOemLevel) NvxOemToAnsi(name);
    names.push_back(std::move(name));
  };
  // The OEM block has room for five names and the companion data holds the rest from its first
  // slot on. A count of 8 takes five names here and three there. Without a companion the list
  // simply ends after five.
  const int32_t inBlock = Level == kNvxOemLevel ? std::min(count, 5) : count;
  const ThvConstMemoryView area = Block.Slice(2, static_cast<int32_t>(Block.Size()) - 2);
  for (int32_t i = 0; i < inBlock; ++i) readName(area, i);
  if (count > inBlock && ReadCompanion) {
    const std::optional<std::vector<uint8_t>> companion = ReadCompanion();
    if (companion) {
      const ThvConstMemoryView companionView(companion->data(), companion->size());
      for (int32_t i = 0; i < count - inBlock; ++i) readName(companionView, i);
    }
  }
  return names;
}

std::unique_ptr<TNvxEncryption> NvxReadTableHeader(TNvxHeaderSource& Source, const TNvxHeaderReadOptions& Options,
                                                   TNvxTableHeader& Header, TNvxNamedDefs& CandidateKeys,
                                                   TNvxNamedDefs& ForeignKeys) {
  const TNvxKeyMaterial& material = Options.KeyMaterial ? *Options.KeyMaterial : NvxDefaultKeyMaterial();
  // Runs before reading and again on every failure, so the caller gets either a complete header or
  // empty results, never a half-filled one.
  auto clear = [&]() {
    Header = TNvxTableHeader{};
    CandidateKeys.Clear();
    ForeignKeys.Clear();
  };
  clear();
  try {
    HeaderCursor cursor(Source);
    const int32_t first = cursor.Int32();
    if (first == kNvxTableMagic) {
      Header.Level = cursor.Int16();
      // A level above the highest known one and a level below 2 end in the same error code; the
      // second gets there through the handler below.
      if (Header.Level > kNvxMaxTableLevel)
        NvxRaiseEngineError(NvxErr::UnknownVersionOrDamagedHeader, NvxAnsiToWide(Options.FileName));
      if (Header.Level < 2) Damaged("level");
    } else {
      Header.Level = kNvxOemLevel;
    }
    if (Header.Level == kNvxMaxTableLevel)
      return ReadLevel5(cursor, Options, material, Header, CandidateKeys, ForeignKeys);
    return ReadOldLevel(cursor, Source, first, Options, material, Header, CandidateKeys, ForeignKeys);
  } catch (const platform::EReadError&) {
    clear();
    // Raised after clearing, with the file name in place of the internal text, which does not
    // reach the caller.
    NvxRaiseEngineError(NvxErr::UnknownVersionOrDamagedHeader, NvxAnsiToWide(Options.FileName));
  } catch (...) {
    // Errors that already carry their own meaning, such as a wrong password, are passed on
    // unchanged once the results are cleared.
    clear();
    throw;
  }
}
