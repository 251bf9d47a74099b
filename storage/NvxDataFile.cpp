// Level rules, index-name blocks, record-key display descriptions, the
// protection field, and the header writer. The reader is in NvxDataFileHeaderReader.cpp.

#include "storage/NvxDataFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/CommaText.h"
#include "platform/Exception.h"
#include "storage/NvxFieldCodec.h"

namespace {

// Turns a table definition into the bytes of its header for levels 1 to 5 and holds the rules by
// level for sizes, flags, offsets and passwords. NvxBuildTableHeader first checks columns and
// features, because the builders use value ranges and narrow casts without checking again.
// BuildOldLevel or BuildLevel5 then encodes the index names, sets up the encryption and appends
// the fields in file order through a HeaderWriter. Levels 1 to 4 write their definitions
// unencrypted, whereas level 5 gathers them in one block that is encrypted whole. The offset
// functions repeat the layout as numbers and must change together with the builders.
[[noreturn]] void RaiseNotAtLevel(std::string_view what) {
  NvxRaiseEngineError(NvxErr::NotSupportedAtLevel, NvxAnsiToWide(what));
}

std::string UpperCased(std::string text) {
  NvxUpperCaseInPlace(text);
  return text;
}

// Appends the values of a header to a growing buffer, little-endian.
class HeaderWriter {
public:
  // The file name serves the error texts alone; the writer opens no file.
  explicit HeaderWriter(std::u16string fileName) : fileName_(std::move(fileName)) {}

  std::vector<uint8_t>& Bytes() noexcept { return bytes_; }
  size_t Size() const noexcept { return bytes_.size(); }

  void Byte(uint8_t value) { bytes_.push_back(value); }
  // Grow's pointer holds until the next append, since the buffer may move; each writer here
  // therefore fills its bytes at once.
  void Int16(int16_t value) { ThvMemory::WriteWord(Grow(2), 0, static_cast<uint16_t>(value)); }
  void Int32(int32_t value) { ThvMemory::WriteInteger(Grow(4), 0, value); }
  void Double(double value) { ThvMemory::WriteDouble(Grow(8), 0, value); }
  void Real48(double value) { ThvMemory::WriteReal48(Grow(6), 0, ThvMemory::DoubleToReal48(value)); }
  void Raw(const void* data, size_t count) {
    if (count > 0) std::memcpy(Grow(count), data, count);
  }
  // Resizing a vector of bytes fills the new ones with zero, so growing is all it takes.
  void Zeros(size_t count) { Grow(count); }
  // A short text n: the length byte and n bytes; longer text is cut.
  void ShortText(int32_t n, std::string_view text) { ThvMemory::WriteShortString(Grow(n + 1), 0, n, text); }
  // An int16 length, then the bytes.
  void AnsiText(std::string_view text) {
    // Checked before growing, so that an overlong text raises instead of wrapping its 16-bit
    // length.
    CheckLength(text.size());
    ThvMemory::WriteString(Grow(2 + text.size()), 0, -1, text);
  }
  // An int16 count, then the UTF-16 units.
  void WideText(std::u16string_view text) {
    CheckLength(text.size());
    ThvMemory::WriteWideString(Grow(2 + 2 * text.size()), 0, -1, text);
  }
  // An int16 count n and N units, those after the n-th zero.
  void FixedWideText(int32_t n, std::u16string_view text) {
    // Unlike ShortText this raises on longer text instead of cutting it. The field takes 2 + 2n
    // bytes whatever the text's length.
    if (text.size() > static_cast<size_t>(n)) NvxRaiseEngineError(NvxErr::ErrorWritingFile, fileName_);
    ThvMemory::WriteWideString(Grow(2 + 2 * static_cast<size_t>(n)), 0, n, text);
  }

private:
  uint8_t* Grow(size_t count) {
    const size_t at = bytes_.size();
    bytes_.resize(at + count);
    return bytes_.data() + at;
  }
  // Lengths are stored as signed 16-bit numbers.
  void CheckLength(size_t length) const {
    if (length > 32767) NvxRaiseEngineError(NvxErr::ErrorWritingFile, fileName_);
  }

  std::u16string fileName_;
  std::vector<uint8_t> bytes_;
};

// The names of a list of fields without a leading "$", as comma text.
std::u16string BareCommaText(const std::vector<std::string>& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  // One leading "$" is dropped: "$Id" is stored as "Id". A name without it stays as it is.
  for (std::string_view name : fields) names.emplace_back(name.starts_with('$') ? name.substr(1) : name);
  return NvxAnsiToWide(platform::CommaTextJoin(names));
}

// Empty text gives no lines, but empty lines inside the text are kept, so that later values keep
// their places: "A\n\nB" gives "A", "" and "B", and "A\n" gives "A" and "".
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    lines.emplace_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Text of a level 1 to 4 header: OEM at level 1.
std::string HeaderText(std::string text, int16_t level) {
  // Level 1 alone stores OEM text; the other old levels keep the ANSI bytes as they are.
  if (level == kNvxOemLevel) NvxAnsiToOem(text);
  return text;
}

std::string HeaderText(std::u16string_view text, int16_t level) { return HeaderText(NvxWideToAnsi(text), level); }

// 40 random lower-case letters.
std::u16string RandomCheckText() { return NvxAnsiToWide(NvxRandomStr(kNvxCheckTextLength)); }

// ---- checks before anything is built

void CheckColumns(const TNvxTableHeader& header) {
  const int16_t level = header.Level;
  const auto count = static_cast<int32_t>(header.Columns.size());
  hvPrecondition(count > 0, "A table header needs at least one column");
  if (count > kNvxMaxColumns) NvxRaiseEngineError(NvxErr::TooManyColumnsOrRecordTooLarge, u"");
  int32_t recordBytes = 0;
  for (const TColumnDefinition& column : header.Columns) {
    const int16_t type = column.TypeCode;
    hvPrecondition(type <= kNvxLastColumnType && type != ctDirect && type != ctHLine,
                   "A table header column needs a column type");
    // Also refuses codes that are no column types, as NvxColumnFieldFits looks at IsColumn.
    hvPrecondition(NvxColumnFieldFits(column, level), "A table header column needs a field of its type's size");
    // A LongInt column, for instance, has a minimum level of 3 and is refused at level 2 under the
    // column's name.
    if (NvxTypeMinLevel(type) > level) RaiseNotAtLevel(column.Name);
    // Levels 1 and 2 store the size less one in a single byte of the column record.
    if (level <= 2 && column.SizeLessOne > 255) RaiseNotAtLevel(column.Name);
    // Levels 1 to 3 write a calculation as a short text of 255 bytes, which would cut a longer
    // one. The length that counts is that of the ANSI text.
    if (level < 4 && NvxWideToAnsi(column.Calculation).size() > 255) RaiseNotAtLevel(column.Name);
    if ((column.Flags & kNvxColRange) != 0) {
      // At level 5 the range is written into the calculation's place, so a column cannot have
      // both.
      hvPrecondition(level < 5 || column.Calculation.empty(),
                     "A level-5 column keeps its range in place of a calculation");
      // Column numbers start at 1, hence the index plus one. The writers dereference the range
      // without a test and depend on this check.
      hvPrecondition(header.RangeOf(static_cast<int32_t>(&column - header.Columns.data()) + 1) != nullptr,
                     "A column with a value range needs its range");
    }
    recordBytes += column.FieldSize();
  }
  if (recordBytes > kNvxMaxRecordSize) NvxRaiseEngineError(NvxErr::TooManyColumnsOrRecordTooLarge, u"");
  // The record may be larger than the sum of its fields, but not smaller.
  hvPrecondition(header.RecordSize >= recordBytes && header.RecordSize > 0,
                 "The record size of a table header must hold its columns");
}

void CheckLevelFeatures(const TNvxTableHeader& header, const TNvxNamedDefs& candidateKeys,
                        const TNvxNamedDefs& foreignKeys) {
  const int16_t level = header.Level;
  // WriteOldTrailer has sections for keys and constraints at level 4 only; below that they would
  // be lost without notice.
  if (level < 4 && (candidateKeys.GetCount() > 0 || foreignKeys.GetCount() > 0 || !header.Constraints.empty()))
    RaiseNotAtLevel("keys and constraints");
  // Levels 3 and 4 keep the collation name in a short text of 3 bytes, which would cut a longer
  // name. Level 5 stores it as text with a length of its own.
  if ((level == 3 || level == 4) && header.CollationName.size() > 3) RaiseNotAtLevel(header.CollationName);
}

// ---- levels 1 to 4

void WriteOldColumn(HeaderWriter& w, const TColumnDefinition& column, int16_t level) {
  const bool link = NvxIsLinkType(column.TypeCode);
  // With 35 characters the short text fills bytes 2 to 37, which leaves bytes 38 to 42 free for
  // the link attributes of levels 1 and 2.
  const int32_t nameRoom = (link && level <= 2) ? 35 : kNvxMaxColumnName;
  // The target has no field of its own here: column Cust linked to Customers is stored as
  // "Cust(Customers)". The cut below applies to the whole, so a long pair loses its end.
  std::string nameArea = link ? column.Name + "(" + column.LinkTarget + ")" : column.Name;
  nameArea = HeaderText(nameArea.substr(0, static_cast<size_t>(nameRoom)), level);
  // The calculation flag follows from the text, not from the flag passed in. Below level 4 the
  // trailer stores calculations without column numbers, so flag and text have to agree.
  int32_t oldFlags = column.Flags & ~kNvxColCalculation;
  if (!column.Calculation.empty()) oldFlags |= kNvxColCalculation;
  oldFlags = NvxFlagsToOldForm(oldFlags);
  // A Relation column has no field; 0 is stored for it.
  const int16_t size = column.TypeCode == ctRelation ? 0 : column.SizeLessOne;
  int16_t precision = column.Precision;
  // The low four bits keep the precision and the high four are set: precision 2 is stored as 0xF2.
  if (column.TypeCode == ctFloat) precision = static_cast<int16_t>(0xF0 | (column.Precision & 0x0F));
  if (column.TypeCode == ctTime) precision = 5;

  const size_t recordSize = level <= 2 ? 46 : 54;
  // Starts as zeros, so that bytes no field below fills are zero in the file.
  std::vector<uint8_t> record(recordSize, 0);
  uint8_t* r = record.data();
  r[0] = column.Mark;
  r[1] = column.Ordinal;
  ThvMemory::WriteShortString(r, 2, nameRoom, nameArea);
  if (level <= 2) {
    if (link) {
      r[38] = static_cast<uint8_t>(column.LinkAttributes[0]);
      r[39] = static_cast<uint8_t>(column.LinkAttributes[1]);
      r[40] = static_cast<uint8_t>(column.LinkAttributes[2]);
      ThvMemory::WriteWord(r, 41, static_cast<uint16_t>(column.LinkAttributes[3]));
    }
    r[43] = static_cast<uint8_t>(size);
    r[44] = static_cast<uint8_t>(precision);
    r[45] = static_cast<uint8_t>((oldFlags << 4) | (column.TypeCode & 0x0F));
  } else {
    ThvMemory::WriteWord(r, 43, static_cast<uint16_t>(size));
    ThvMemory::WriteWord(r, 45, static_cast<uint16_t>(precision));
    r[47] = column.TypeCode;
    r[48] = static_cast<uint8_t>(oldFlags);
  }
  w.Raw(record.data(), record.size());
}

void WriteLevel4Column(HeaderWriter& w, const TColumnDefinition& column) {
  w.AnsiText(column.Name.substr(0, kNvxMaxColumnName));
  w.Int16(column.SizeLessOne);
  w.Byte(column.TypeCode);
  // Level 4 keeps the whole flag word, where levels 1 to 3 reduce it to four bits.
  w.Int32(column.Flags | kNvxColCurrentForm);
  // The link target and the precision are present for some types only, so the type code written
  // above decides where the next column begins.
  if (NvxIsLinkType(column.TypeCode)) w.AnsiText(column.LinkTarget);
  if (column.TypeCode == ctFloat || column.TypeCode == ctEnum || column.TypeCode == ctTime) w.Int16(column.Precision);
}

void WriteOldTrailer(HeaderWriter& w, const TNvxTableHeader& header, std::string_view protectionField,
                     TNvxEncryption& encryption, const TNvxNamedDefs& candidateKeys,
                     const TNvxNamedDefs& foreignKeys) {
  const int16_t level = header.Level;
  const TTableDefinition& columns = header.Columns;

  // The trailer's sections carry no tags. Their order, the level and the column definitions
  // already written tell them apart, so a section cannot be moved or left out on its own.
  std::string scrambled(protectionField);
  NvxReverseComplementStr(scrambled);
  w.ShortText(kNvxProtectionFieldLength, scrambled);

  if (level == 4) {
    // The check text is random letters with the record size and the column count planted at fixed
    // places, counted from 1. Both numbers also stand unencrypted near the header's start, so the
    // decrypted text can be compared with them. The length is in UTF-16 units, the encrypted data
    // twice as many bytes.
    std::u16string check = RandomCheckText();
    check[kNvxL4CheckRecordSizePos - 1] = static_cast<char16_t>(header.RecordSize);
    check[kNvxL4CheckColumnCountPos - 1] = static_cast<char16_t>(columns.size());
    encryption.Encrypt(check.data(), 2 * check.size());
    w.Int16(kNvxCheckTextLength);
    w.Raw(check.data(), 2 * check.size());
  }

  for (const TColumnDefinition& column : columns) {
    if (column.TypeCode != ctEnum) continue;
    const std::vector<std::u16string> values = SplitLines(column.EnumValues);
    // The precision's low four bits give the number of values, which is not written here: at most
    // 15, of 21 bytes each. Missing ones become empty: precision 3 with the lines "A" and "B"
    // writes "A", "B" and "".
    for (size_t i = 0; i < static_cast<size_t>(column.Precision & 0x0F); ++i)
      w.ShortText(20, i < values.size() ? HeaderText(values[i], level) : std::string());
  }

  if (level == 4) {
    const auto calculated = std::count_if(columns.begin(), columns.end(),
                                          [](const TColumnDefinition& c) { return !c.Calculation.empty(); });
    // Level 4 writes a count and then each calculation after its column number, starting at 1.
    // Columns without a calculation are left out.
    w.Int16(static_cast<int16_t>(calculated));
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].Calculation.empty()) continue;
      w.Int16(static_cast<int16_t>(i + 1));
      w.WideText(columns[i].Calculation);
    }
  } else {
    // Without numbers, the texts belong in column order to the columns whose records carry the
    // calculation flag.
    for (const TColumnDefinition& column : columns)
      if (!column.Calculation.empty()) w.ShortText(255, HeaderText(column.Calculation, level));
  }

  for (size_t i = 0; i < columns.size(); ++i) {
    // Ranges have no column numbers either; they follow in the order of the columns that have the
    // range flag.
    if ((columns[i].Flags & kNvxColRange) == 0) continue;
    const TNvxValueRange* range = header.RangeOf(static_cast<int32_t>(i + 1));
    if (level == kNvxOemLevel) {
      w.Real48(range->Minimum);
      w.Real48(range->Maximum);
    } else {
      w.Double(range->Minimum);
      w.Double(range->Maximum);
    }
  }

  if (level == 4) {
    w.Int16(static_cast<int16_t>(candidateKeys.GetCount()));
    for (int32_t i = 0; i < candidateKeys.GetCount(); ++i) {
      // The cast to a reference raises std::bad_cast if the list holds another kind of definition.
      const auto& key = dynamic_cast<const TNvxCandidateKeyDef&>(*candidateKeys.GetItem(i));
      w.Byte(key.IsPrimary() ? 1 : 0);
      w.AnsiText(key.Name());
      w.AnsiText(key.GetFieldList());
    }
    w.Int16(static_cast<int16_t>(header.Constraints.size()));
    for (const TConstraint& constraint : header.Constraints) {
      w.AnsiText(constraint.Name);
      w.WideText(constraint.Condition);
    }
    w.Int16(static_cast<int16_t>(foreignKeys.GetCount()));
    for (int32_t i = 0; i < foreignKeys.GetCount(); ++i) {
      const auto& key = dynamic_cast<const TNvxForeignKeyDef&>(*foreignKeys.GetItem(i));
      w.AnsiText(key.Name());
      w.AnsiText(key.ParentTableName());
      // Level 4 puts the parent's name and fields before the child's fields; level 5 begins with
      // the child's fields.
      w.WideText(BareCommaText(key.ParentFields()));
      w.WideText(BareCommaText(key.ChildFields()));
      w.Byte(key.UpdateAction());
      w.Byte(key.UpdateAction());
      w.Byte(key.DeleteAction());
    }
  }

  // Has to stay the last section: NvxCounterOffset finds the counter in the header's last four
  // bytes.
  if (NvxRecordIdColumn(columns) > 0) {
    w.Raw(header.IdDisplayDesc.data(), header.IdDisplayDesc.size());
    w.Int32(header.Counter);
  }
}

TNvxHeaderImage BuildOldLevel(const TNvxTableHeader& header, const TNvxHeaderWriteOptions& options,
                              const TNvxKeyMaterial& material, const TNvxNamedDefs& candidateKeys,
                              const TNvxNamedDefs& foreignKeys) {
  const int16_t level = header.Level;
  TNvxHeaderImage image;
  std::vector<uint8_t> indexBlock;
  NvxEncodeIndexBlock(level, header.IndexNames, indexBlock, image.Companion);
  // The field is made from kind and password and then handed to NvxSelectProtection, so the
  // encryption follows from what is stored. A classic password at level 4, for example, is stored
  // as the fast tag and is encrypted that way.
  const std::string field = NvxProtectionField(header.Kind, options.Password, level);
  TNvxProtection protection =
      NvxSelectProtection(field, options.Password, level, TNvxEncryptionUse::CreateTable, material);

  HeaderWriter w(NvxAnsiToWide(options.FileName));
  // Level 1 has neither magic nor level number and begins with the record count. The index block
  // starts at 4 + 2 + 2 = 8 there, at 14 on level 2, at 18 with the collation of level 3 and at 22
  // with the capacity of level 4, as NvxIndexBlockOffset says.
  if (level == kNvxOemLevel) {
    w.Int32(header.RecordCount);
  } else {
    w.Int32(kNvxTableMagic);
    w.Int16(level);
    if (level >= 3) w.ShortText(3, header.CollationName);
    w.Int32(header.RecordCount);
  }
  w.Int16(static_cast<int16_t>(header.RecordSize));
  w.Int16(static_cast<int16_t>(header.Columns.size()));
  if (level == 4) w.Int32(header.Capacity);
  w.Raw(indexBlock.data(), indexBlock.size());
  for (const TColumnDefinition& column : header.Columns) {
    if (level == 4)
      WriteLevel4Column(w, column);
    else
      WriteOldColumn(w, column, level);
  }
  // Has to run before the encryption moves into the image below, since the level 4 check text is
  // encrypted with it.
  WriteOldTrailer(w, header, field, *protection.Encryption, candidateKeys, foreignKeys);

  image.Bytes = std::move(w.Bytes());
  image.Encryption = std::move(protection.Encryption);
  image.ProtectionText = std::move(protection.ProtectionText);
  return image;
}

// ---- level 5

void WriteLevel5Column(HeaderWriter& w, const TNvxTableHeader& header, const TColumnDefinition& column) {
  const int16_t type = column.TypeCode;
  w.Byte(column.TypeCode);
  w.WideText(NvxAnsiToWide(column.Name.substr(0, kNvxMaxColumnName)));
  w.Int32(column.Flags);
  // The full field size, where the older levels store the size less one.
  w.Int16(static_cast<int16_t>(column.FieldSize()));
  if ((column.Flags & kNvxColRange) != 0) {
    // The block has no section of ranges: the range stands in the calculation text.
    const TNvxValueRange* range = header.RangeOf(static_cast<int32_t>(&column - header.Columns.data() + 1));
    w.WideText(NvxRangeText(range->Minimum, range->Maximum));
  } else {
    w.WideText(column.Calculation);
  }
  // What follows depends on the type. Types not named here end with the calculation text.
  switch (type) {
    case ctString:
    case ctWideString:
      w.WideText(NvxAnsiToWide(column.TextAttribute));
      w.Int16(static_cast<int16_t>(NvxColumnMaxChars(column)));
      break;
    case ctMemo:
    case ctWideMemo:
      w.WideText(NvxAnsiToWide(column.TextAttribute));
      break;
    case ctFloat:
    case ctTime:
      w.Byte(static_cast<uint8_t>(column.Precision));
      break;
    case ctEnum:
      w.WideText(column.EnumValues);
      break;
    case ctLink:
    case ctRelation:
      w.WideText(NvxAnsiToWide(column.LinkTarget));
      break;
    default:
      break;
  }
}

std::u16string Level5CheckText() {
  std::u16string check = RandomCheckText();
  // Fixed letters at known places, counted from 1, among random ones; unlike level 4, no number of
  // the table is planted.
  for (const TNvxCheckTextMark& mark : kNvxL5CheckTextMarks) check[static_cast<size_t>(mark.Position - 1)] = mark.Letter;
  return check;
}

TNvxHeaderImage BuildLevel5(const TNvxTableHeader& header, const TNvxHeaderWriteOptions& options,
                            const TNvxKeyMaterial& material, const TNvxNamedDefs& candidateKeys,
                            const TNvxNamedDefs& foreignKeys) {
  TNvxHeaderImage image;
  std::vector<uint8_t> indexBlock;
  NvxEncodeIndexBlock(header.Level, header.IndexNames, indexBlock, image.Companion);
  // The kind is taken from the header itself, which stores it as a byte, not worked out from a
  // protection field as at levels 1 to 4.
  image.Encryption =
      NvxCreateEncryption(header.Kind, options.Password, header.Level, TNvxEncryptionUse::CreateTable, material);

  std::string protection;
  if (header.Kind == temProtection) {
    protection = NvxWideToAnsi(options.Password);
    // A password that is too long is refused here, not cut.
    if (protection.size() > static_cast<size_t>(kNvxL5ProtectionLength))
      NvxRaiseEngineError(NvxErr::InvalidPassword, u"");
    // Kept before the next line changes the text for the file.
    image.ProtectionText = protection;
    NvxReverseComplementStr(protection);
  } else if (header.Kind == temClassic) {
    std::u16string part;
    int32_t key = 0;
    // Only the password's text part is wanted here; the key number is not used further.
    if (NvxClassicKey(options.Password, key, &part)) image.ProtectionText = NvxWideToAnsi(part);
  }

  const std::u16string fileName = NvxAnsiToWide(options.FileName);
  HeaderWriter block(fileName);
  const std::u16string check = Level5CheckText();
  block.WideText(check);
  // Has the same length for all kinds, and is all zeros where no protection text was set above.
  block.FixedWideText(kNvxL5ProtectionLength, NvxAnsiToWide(protection));
  block.WideText(NvxAnsiToWide(header.CollationName));
  block.Int32(header.Capacity);
  block.Int32(0);
  block.Int16(static_cast<int16_t>(header.RecordSize));
  block.Int16(0);
  const std::u16string displayNames = NvxIdDisplayNames(header.Columns, header.IdDisplayDesc);
  block.WideText(displayNames);
  // This byte is present only after a non-empty list of names.
  if (!displayNames.empty()) block.Byte(0);
  block.Int16(static_cast<int16_t>(header.Columns.size()));
  for (const TColumnDefinition& column : header.Columns) WriteLevel5Column(block, header, column);
  block.Int16(static_cast<int16_t>(candidateKeys.GetCount()));
  for (int32_t i = 0; i < candidateKeys.GetCount(); ++i) {
    const auto& key = dynamic_cast<const TNvxCandidateKeyDef&>(*candidateKeys.GetItem(i));
    block.Byte(key.IsPrimary() ? 1 : 0);
    block.WideText(NvxAnsiToWide(key.Name()));
    block.WideText(key.GetFieldNames());
  }
  block.Int16(static_cast<int16_t>(header.Constraints.size()));
  for (const TConstraint& constraint : header.Constraints) {
    block.WideText(NvxAnsiToWide(constraint.Name));
    block.WideText(constraint.Condition);
    block.WideText(constraint.Third);
  }
  block.Int16(static_cast<int16_t>(foreignKeys.GetCount()));
  for (int32_t i = 0; i < foreignKeys.GetCount(); ++i) {
    const auto& key = dynamic_cast<const TNvxForeignKeyDef&>(*foreignKeys.GetItem(i));
    block.WideText(NvxAnsiToWide(key.Name()));
    block.WideText(BareCommaText(key.ChildFields()));
    block.WideText(NvxAnsiToWide(key.ParentTableName()));
    block.WideText(BareCommaText(key.ParentFields()));
    block.Byte(key.UpdateAction());
    block.Byte(key.DeleteAction());
  }

  // The header ends on a whole unit with at least one unit of zero bytes to spare.
  const int64_t used = static_cast<int64_t>(block.Size());
  // The block begins at kNvxL5BlockOffset, but the whole header has to end on a unit. The offset
  // is therefore added before the division rounds down, and taken off again.
  const int64_t length =
      (used + kNvxL5BlockOffset + kNvxL5HeaderSpare) / kNvxL5HeaderUnit * kNvxL5HeaderUnit - kNvxL5BlockOffset;
  if (length > kNvxL5MaxBlockLength) NvxRaiseEngineError(NvxErr::ErrorWritingFile, fileName);
  // The zeros are added before encrypting, so the padding is encrypted with the rest.
  block.Zeros(static_cast<size_t>(length - used));
  image.Encryption->Encrypt(block.Bytes().data(), block.Size());

  // The fields before the index block make 4 + 2 + 1 + 4 + 4 + 4 + 4 = 23 bytes, with the record
  // count at 7 and the counter at 15. After 4502 bytes of index names and the length, the block
  // starts at 4529. The offset functions and constants have to agree with this.
  HeaderWriter w(fileName);
  w.Int32(kNvxTableMagic);
  w.Int16(header.Level);
  w.Byte(header.Kind);
  w.Int32(header.RecordCount);
  w.Int32(0);
  w.Int32(header.Counter);
  w.Int32(0);
  w.Raw(indexBlock.data(), indexBlock.size());
  w.Int32(static_cast<int32_t>(length));
  w.Raw(block.Bytes().data(), block.Size());
  image.Bytes = std::move(w.Bytes());
  return image;
}

} // namespace

// ---- level rules

int16_t NvxTypeMinLevel(int16_t Type) noexcept { return NvxTypeFacts(Type).MinLevel; }

int32_t NvxTypeDefaultSize(int16_t Type, int16_t Level) noexcept {
  const TNvxTypeFacts& facts = NvxTypeFacts(Type);
  // Float is the one type whose data size differs at level 1: 6 bytes there, 8 from level 2 on.
  return Level < 2 && facts.OemDataBytes != facts.DataBytes ? facts.OemDataBytes : facts.DefaultSize;
}

bool NvxTypeAllowsNullFlag(int16_t Type, int16_t Level) noexcept {
  switch (NvxTypeFacts(Type).NullFlag) {
    case TNvxNullFlagRule::Always:
      return true;
    case TNvxNullFlagRule::FromLevel4:
      return Level >= 4;
    case TNvxNullFlagRule::Never:
      break;
  }
  return false;
}

bool NvxTypeGetsNullFlag(int16_t Type, int16_t Level) noexcept {
  // A Date may have a null-flag byte but gets none when created, as its zero already means empty;
  // a SmallInt gets one.
  return !NvxTypeFacts(Type).ZeroIsEmpty && NvxTypeAllowsNullFlag(Type, Level);
}

int16_t NvxNewColumnSizeLessOne(int16_t Type, int16_t Level, int32_t Length, int16_t Precision,
                                bool HasNullFlag) noexcept {
  int32_t size;
  switch (Type) {
    case ctString:
      // The length takes one byte up to 255 characters and two beyond: 20 characters need 21
      // bytes, 300 need 302.
      size = Length > 255 ? Length + 2 : Length + 1;
      break;
    case ctWideString:
      size = 2 * Length + 2;
      break;
    case ctTime:
      // Precisions up to 2 fit the two-byte form; finer ones take four.
      size = Precision <= 2 ? 2 : 4;
      break;
    default:
      size = NvxTypeDefaultSize(Type, Level);
      break;
  }
  // The null-flag byte adds one and the stored form takes one off, so both cancel: a string of 20
  // gives 21 with the flag and 20 without. A Relation without the flag gives -1, a field of no
  // bytes.
  return static_cast<int16_t>(HasNullFlag ? size : size - 1);
}

int32_t NvxFlagsFromOldForm(int32_t OldFlags, int16_t Type, int16_t Level) noexcept {
  int32_t flags = OldFlags & 0x0F;
  // Besides columns with a null-flag byte, those whose zero is the empty value become nullable. A
  // Date with old flags 0 is therefore nullable.
  if ((flags & kNvxColNullFlag) != 0 || (NvxTypeAllowsNullFlag(Type, Level) && !NvxTypeGetsNullFlag(Type, Level)))
    flags |= kNvxColNullable;
  // The fields of these two types carry no null-flag byte in use, so the bit moves to
  // kNvxColOldBit3, where it does not count as one. NvxFlagsToOldForm moves it back, so the stored
  // bit survives a round trip. This comes after the test above, which still needs the bit.
  if ((Type == ctRecordId || Type == ctLink) && (flags & kNvxColNullFlag) != 0)
    flags = (flags & ~kNvxColNullFlag) | kNvxColOldBit3;
  return flags;
}

int32_t NvxFlagsToOldForm(int32_t Flags) noexcept {
  if ((Flags & kNvxColOldBit3) != 0) Flags |= kNvxColNullFlag;
  return Flags & 0x0F;
}

int32_t NvxRecordCountOffset(int16_t Level) noexcept {
  // Indexed by level; entry 0 is a filler, and an unknown level gives -1.
  static constexpr int32_t kOffsets[] = {0, 0, 6, 10, 10, 7};
  return NvxIsTableLevel(Level) ? kOffsets[Level] : -1;
}

int32_t NvxIndexBlockOffset(int16_t Level) noexcept {
  static constexpr int32_t kOffsets[] = {0, 8, 14, 18, 22, 23};
  return NvxIsTableLevel(Level) ? kOffsets[Level] : -1;
}

int32_t NvxIndexBlockSize(int16_t Level) noexcept {
  // Two bytes of count plus the slots: 2 + 5 * 13 = 67 at level 1, 2 + 15 * 45 = 677 at levels 2
  // and 3, 2 + 50 * 45 = 2252 at level 4 and 2 + 50 * 90 = 4502 at level 5.
  static constexpr int32_t kSizes[] = {0, 67, 677, 677, 2252, 4502};
  return NvxIsTableLevel(Level) ? kSizes[Level] : 0;
}

int64_t NvxCounterOffset(int16_t Level, bool HasRecordId, int64_t HeaderSize) noexcept {
  // Level 5 has the counter at a fixed place even without a RecordId column; older levels have one
  // only with such a column, and -1 says there is none.
  if (Level == kNvxMaxTableLevel) return kNvxL5CounterOffset;
  return HasRecordId ? HeaderSize - 4 : -1;
}

int32_t NvxIndexNameCapacity(int16_t Level) noexcept { return Level <= 3 ? 15 : 50; }

int32_t NvxIndexNameMaxLength(int16_t Level) noexcept { return Level == kNvxOemLevel ? 12 : 44; }

// ---- the table definition

int32_t NvxColumnMaxChars(const TColumnDefinition& Column) noexcept {
  switch (NvxTypeFacts(Column.TypeCode).Text) {
    case TNvxTextForm::Bytes:
      return NvxStringFieldCapacity(Column.FieldSize(), Column.HasNullFlag());
    case TNvxTextForm::Wide:
      return NvxWideStringFieldCapacity(Column.FieldSize(), Column.HasNullFlag());
    case TNvxTextForm::None:
      break;
  }
  return 0;
}

bool NvxColumnFieldFits(const TColumnDefinition& Column, int16_t Level) noexcept {
  const TNvxTypeFacts& facts = NvxTypeFacts(Column.TypeCode);
  // A size less one of -1 is allowed: it is the field of no bytes that a Relation has.
  if (!facts.IsColumn || Column.SizeLessOne < -1) return false;
  if (Column.TypeCode == ctTime) return Column.FieldSize() >= facts.DataBytes; // the form follows the size
  // For a Link the flag adds no byte. A Float with the flag needs 9 bytes, or 7 at level 1.
  const int32_t flag = Column.HasNullFlag() && !facts.FlagIgnored ? 1 : 0;
  const int32_t data = Level == kNvxOemLevel ? facts.OemDataBytes : facts.DataBytes;
  return Column.FieldSize() >= data + flag;
}

std::vector<int16_t> NvxFieldOffsets(const TTableDefinition& Columns) {
  std::vector<int16_t> offsets;
  offsets.reserve(Columns.size());
  int32_t offset = 0;
  for (const TColumnDefinition& column : Columns) {
    // Each offset is the sum of the sizes before it: fields of 4, 8 and 2 bytes start at 0, 4 and
    // 12.
    offsets.push_back(static_cast<int16_t>(offset));
    offset += column.FieldSize();
  }
  return offsets;
}

int32_t NvxRecordIdColumn(const TTableDefinition& Columns) noexcept {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i].TypeCode == ctRecordId) return static_cast<int32_t>(i + 1);
  // Numbers start at 1, so 0 is free to mean that there is none.
  return 0;
}

TNvxIdDisplayDesc NvxIdDisplayDescFromNames(const TTableDefinition& Columns, std::u16string_view Names) {
  TNvxIdDisplayDesc desc{};
  int32_t entries = 0;
  int32_t pos = 1;
  std::u16string token;
  while (entries < kNvxIdDisplayEntries && hvNextTokenW(Names, u',', u'"', token, pos)) {
    const std::string name = NvxWideToAnsi(token);
    const auto column = std::find_if(Columns.begin(), Columns.end(),
                                     [&name](const TColumnDefinition& c) { return NvxCompareStr(c.Name, name) == 0; });
    // A name without a column is skipped and uses up no entry, so the entries stay packed at the
    // front.
    if (column == Columns.end()) continue;
    // An entry is 5 bytes: column number from 1, field size and type code. Unused entries stay
    // zero, and NvxIdDisplayNames skips number 0.
    uint8_t* entry = desc.data() + 5 * entries++;
    ThvMemory::WriteWord(entry, 0, static_cast<uint16_t>(column - Columns.begin() + 1));
    ThvMemory::WriteWord(entry, 2, static_cast<uint16_t>(column->FieldSize()));
    entry[4] = column->TypeCode;
  }
  return desc;
}

std::u16string NvxIdDisplayNames(const TTableDefinition& Columns, const TNvxIdDisplayDesc& Desc) {
  std::u16string names;
  for (int32_t i = 0; i < kNvxIdDisplayEntries; ++i) {
    const auto number = static_cast<int16_t>(ThvMemory::ReadWord(Desc.data(), 5 * i));
    if (number < 1 || number > static_cast<int32_t>(Columns.size())) continue;
    std::u16string name = NvxAnsiToWide(Columns[static_cast<size_t>(number - 1)].Name);
    // Commas separate the names, so one that contains a comma, or has a space at either end, is
    // put in quotes.
    const bool quote = name.find(u',') != std::u16string::npos || name.starts_with(u' ') || name.ends_with(u' ');
    if (!names.empty()) names += u',';
    names += quote ? u"\"" + name + u"\"" : name;
  }
  return names;
}

std::u16string NvxRangeText(double Minimum, double Maximum) {
  char text[64];
  // Without a format, to_chars writes the shortest text that reads back as the same double, at
  // most 24 characters, so 30 are enough. The decimal sign is a point in every locale: 0.5 and 10
  // give "0.5;10".
  char* end = std::to_chars(text, text + 30, Minimum).ptr;
  *end++ = ';';
  end = std::to_chars(end, text + sizeof text, Maximum).ptr;
  return NvxAnsiToWide(std::string_view(text, static_cast<size_t>(end - text)));
}

bool NvxParseRangeText(std::u16string_view Text, double& Minimum, double& Maximum) {
  const std::string text = NvxWideToAnsi(Text);
  const size_t split = text.find(';');
  if (split == std::string::npos) return false;
  // from_chars takes neither leading spaces nor a plus sign, so they are removed first. The whole
  // part has to be a number: "10x" and an empty part fail.
  auto number = [](std::string_view part, double& value) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    return result.ec == std::errc() && result.ptr == part.data() + part.size() && !part.empty();
  };
  // The minimum is stored before the maximum is read: "1;x" returns false with Minimum already set
  // to 1.
  return number(std::string_view(text).substr(0, split), Minimum) &&
         number(std::string_view(text).substr(split + 1), Maximum);
}

const TNvxValueRange* TNvxTableHeader::RangeOf(int32_t ColumnNo) const noexcept {
  for (const TNvxValueRange& range : Ranges)
    if (range.ColumnNo == ColumnNo) return &range;
  // The pointer leads into Ranges and holds as long as that vector is not changed.
  return nullptr;
}

int64_t TNvxTableHeader::CounterOffset() const noexcept {
  return NvxCounterOffset(Level, NvxRecordIdColumn(Columns) > 0, HeaderSize);
}

// ---- index names

void NvxEncodeIndexBlock(int16_t Level, const std::vector<std::string>& Names, std::vector<uint8_t>& Block,
                         std::vector<uint8_t>& Companion) {
  const auto count = static_cast<int32_t>(Names.size());
  const int32_t maxLength = NvxIndexNameMaxLength(Level);
  if (count > NvxIndexNameCapacity(Level)) RaiseNotAtLevel("index names");
  for (const std::string& name : Names)
    if (static_cast<int32_t>(name.size()) > maxLength) RaiseNotAtLevel(name);

  Block.assign(static_cast<size_t>(NvxIndexBlockSize(Level)), 0);
  Companion.clear();
  // The count covers the names in the companion too, not just those in the block.
  ThvMemory::WriteWord(Block.data(), 0, static_cast<uint16_t>(count));
  if (Level == kNvxMaxTableLevel) {
    for (int32_t i = 0; i < count; ++i)
      ThvMemory::WriteWideString(Block.data(), 2 + 90 * i, maxLength, NvxAnsiToWide(Names[static_cast<size_t>(i)]));
    return;
  }
  const int32_t slot = maxLength + 1;
  // Level 1 has room for five names in the block, and the rest go to the companion. With 7 names,
  // the sixth and seventh stand at companion bytes 0 and 13.
  const int32_t inBlock = Level == kNvxOemLevel ? std::min(count, 5) : count;
  for (int32_t i = 0; i < inBlock; ++i)
    ThvMemory::WriteShortString(Block.data(), 2 + slot * i, maxLength, HeaderText(Names[static_cast<size_t>(i)], Level));
  if (count > inBlock) {
    Companion.assign(static_cast<size_t>(kNvxCompanionSize), 0);
    for (int32_t i = inBlock; i < count; ++i)
      ThvMemory::WriteShortString(Companion.data(), slot * (i - inBlock), maxLength,
                                  HeaderText(Names[static_cast<size_t>(i)], Level));
  }
}

// ---- protection field

TNvxProtection NvxSelectProtection(std::string_view Field, std::u16string_view Password, int16_t Level,
                                   TNvxEncryptionUse Use, const TNvxKeyMaterial& Material) {
  // Every mismatch raises the same error for its use, so the text does not tell which test failed.
  auto refuse = [Use]() {
    if (Use == TNvxEncryptionUse::CreateTable) NvxRaiseEngineError(NvxErr::InvalidPassword, u"");
    NvxRaiseEngineError(NvxErr::InvalidCredentials, kNvxWrongPasswordOrDamaged);
  };
  TNvxProtection protection;
  if (Field.empty()) {
    protection.Kind = temNone;
  } else if (Field == kNvxTagFast) {
    protection.Kind = temFastEncrypt;
  } else if (Field == kNvxTagBlowfish) {
    protection.Kind = temBlowfish;
  } else if (Field == kNvxTagRijndael) {
    protection.Kind = temRijndael;
  } else if (Level < 4) {
    std::string guard;
    // Below level 4 a semicolon in the password marks the classic kind; a password without one is
    // the protection kind.
    if (Password.find(u';') == std::u16string_view::npos) {
      protection.Kind = temProtection;
      protection.ProtectionText = NvxWideToAnsi(Password);
      // NvxProtectionField stores the text in upper case at these levels, so the comparison here
      // ignores case.
      guard = UpperCased(protection.ProtectionText);
    } else {
      std::u16string part;
      int32_t key = 0;
      if (!NvxClassicKey(Password, key, &part)) refuse();
      protection.Kind = temClassic;
      protection.ProtectionText = NvxWideToAnsi(part);
      guard = UpperCased(protection.ProtectionText).substr(0, kNvxProtectionFieldLength);
    }
    if (Field != guard) refuse();
  } else {
    protection.Kind = temProtection;
    protection.ProtectionText = NvxWideToAnsi(Password);
    if (Field != std::string_view(protection.ProtectionText).substr(0, kNvxProtectionFieldLength)) refuse();
  }
  // An unprotected table ignores a password, but the other kinds need one.
  if (protection.Kind != temNone && Password.empty()) refuse();
  protection.Encryption = NvxCreateEncryption(protection.Kind, Password, Level, Use, Material);
  return protection;
}

std::string NvxProtectionField(TNvxEncryptionMethod Kind, std::u16string_view Password, int16_t Level) {
  std::string field;
  switch (Kind) {
    case temNone:
      return field;
    case temProtection:
      field = NvxWideToAnsi(Password);
      break;
    case temClassic:
      // From level 4 on, the classic kind is stored under the fast tag and reads back as
      // temFastEncrypt.
      if (Level >= 4) return std::string(kNvxTagFast);
      if (Password.find(u';') == std::u16string_view::npos) NvxRaiseEngineError(NvxErr::InvalidPassword, u"");
      // What follows the last semicolon is left out of the field: "a;b;7" stores "a;b".
      field = NvxWideToAnsi(Password.substr(0, Password.rfind(u';')));
      break;
    case temFastEncrypt:
      return std::string(kNvxTagFast);
    case temBlowfish:
      return std::string(kNvxTagBlowfish);
    case temRijndael:
      return std::string(kNvxTagRijndael);
    default:
      NvxRaiseEngineError(NvxErr::InvalidPassword, u"");
  }
  if (Level < 4) NvxUpperCaseInPlace(field);
  return field.substr(0, kNvxProtectionFieldLength);
}

// ---- writing

TNvxHeaderImage NvxBuildTableHeader(const TNvxTableHeader& Header, const TNvxHeaderWriteOptions& Options,
                                    const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys) {
  // The offset tables and both builders depend on a known level, so this comes before the other
  // checks.
  hvPrecondition(NvxIsTableLevel(Header.Level), "A table header needs a level from 1 to 5");
  CheckColumns(Header);
  CheckLevelFeatures(Header, CandidateKeys, ForeignKeys);
  const TNvxKeyMaterial& material = Options.KeyMaterial ? *Options.KeyMaterial : NvxDefaultKeyMaterial();
  try {
    if (Header.Level == kNvxMaxTableLevel) return BuildLevel5(Header, Options, material, CandidateKeys, ForeignKeys);
    return BuildOldLevel(Header, Options, material, CandidateKeys, ForeignKeys);
  } catch (const platform::EConvertError&) {
    // A value range beyond the 6-byte real of level 1.
    NvxRaiseEngineError(NvxErr::ErrorWritingFile, NvxAnsiToWide(Options.FileName));
  }
}
