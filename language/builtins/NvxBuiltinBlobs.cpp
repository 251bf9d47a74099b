// Group 207, blob columns of the current record: BlobSize, CopyBlob,
// EmbedBlob, LinkBlob, ClearBlob, PlaySound, GetLinkedFile.
//
// A blob begins with a 16-bit tag: the media kind times 2 for data held in
// the blob, times 2 minus 1 for a linked file, whose 16-bit name length and
// name follow. A linked name is taken against the table's folder, and only
// files inside that folder are read: a name that is absolute or climbs out
// of it is refused, since a table can come from anywhere.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxFileValues.h"
#include "platform/SoundSink.h"
#include "platform/WaveFile.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"

namespace {

namespace fs = std::filesystem;

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;
constexpr int32_t kMediaWave = 3;
// Results of the members (values, not errors).
constexpr int64_t kNotOnRecord = 105;
constexpr int64_t kNoMediaFile = 111;
constexpr int64_t kCopyFailed = -2;
constexpr int64_t kWriteFailed = -3;
constexpr int64_t kPlayFailed = 254;
constexpr int64_t kReadFailed = 255;

bool BlobColumn(TNvxMiscCall& Call, uint8_t Byte, TNvxColumnArgument& Column) {
  return Call.Column(Byte, {ctBlob}, NvxErr::BlobFieldExpected, Column);
}

bool WriteWholeFile(const fs::path& Path, std::string_view Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return out.good();
}

fs::path PathOf(std::u16string_view Name) { return fs::path(NvxUtf16ToUtf8(Name)); }

// A blob's content: the engine's result (0 or below).
int16_t ReadBlob(const TNvxColumnArgument& Column, std::string& Data) {
  TNvxRelation& relation = Column.Accessor->Relation();
  return relation.GetBlobData(Column.Accessor->RecordBuffer(), Column.Column, Data).Raw();
}

int32_t TagOf(std::string_view Data) {
  return Data.size() < 2 ? 0 : static_cast<uint8_t>(Data[0]) | (static_cast<uint8_t>(Data[1]) << 8);
}

std::string TagBytes(int32_t Tag) { return {char(Tag & 0xFF), char((Tag >> 8) & 0xFF)}; }

// The file a linked blob names, inside the table's folder; empty when the
// blob holds no well-formed name or the name leaves the folder.
fs::path LinkedFile(TNvxRelation& Relation, std::string_view Data) {
  if (Data.size() < 4) return {};
  const size_t length = static_cast<uint8_t>(Data[2]) | (static_cast<uint8_t>(Data[3]) << 8);
  if (length == 0 || length > Data.size() - 4) return {};
  std::string name = NvxUtf16ToUtf8(NvxAnsiToWide(Data.substr(4, length)));
  std::replace(name.begin(), name.end(), '\\', '/');
  const fs::path relative(name);
  if (relative.is_absolute() || relative.has_root_name()) return {};
  std::string folder;
  Relation.GetDirectory(0, folder);
  std::error_code error;
  const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), error).lexically_normal();
  const fs::path full = (base / relative).lexically_normal();
  const fs::path inside = full.lexically_relative(base);
  if (error || inside.empty() || *inside.begin() == "..") return {};
  return full;
}

// Writes a new content into the blob of the current record and stores the
// record over its own number: 0 or the engine's error.
int16_t StoreBlob(const TNvxColumnArgument& Column, std::string_view Data) {
  INvxSolverAccessor& accessor = *Column.Accessor;
  if (const int16_t edit = accessor.Edit(); edit < 0) return static_cast<int16_t>(-edit);
  const TNvxResult written = accessor.Relation().WriteBlob(accessor.RecordBuffer(), Column.Column, Data);
  if (written.Failed()) {
    accessor.Cancel();
    return written.ErrorNumber();
  }
  const int16_t posted = accessor.Post();
  return posted < 0 ? static_cast<int16_t>(-posted) : 0;
}

// The media kind of a file: Format, or by the name's extension for 0.
int32_t MediaKind(std::u16string_view Name, int64_t Format) {
  return Format != 0 ? static_cast<int32_t>(Format) : NvxMediaTypeOfFile(NvxWideToAnsi(Name));
}

// File name and Format (0), the arguments of EmbedBlob and LinkBlob.
bool FileAndFormat(TNvxMiscCall& Call, TNvxColumnArgument& Column, std::u16string& Name, int64_t& Format) {
  return BlobColumn(Call, kOpen, Column) && Call.Text(kNext, Name) && Call.Integer(kNext, Format, false) &&
         Call.Close();
}

// 111 with the file's name as the error text (a value, not an error).
void NoMediaFile(TNvxMiscCall& Call, std::u16string Name, TNvxVariant& Value) {
  Call.Solver().ErrorText = std::move(Name);
  Value.SetInteger(kNoMediaFile);
}

// 67 BlobSize: the size of the blob's content after its tag.
void BlobSize(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  if (!BlobColumn(Call, kOpen, column) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.InRunPass()) return;
  const TNvxNumberResult size = column.Accessor->Relation().GetBlobSizeOf(column.Accessor->RecordBuffer(),
                                                                          column.Column);
  if (size.Failed()) return Call.Fail(size.ErrorNumber());
  Value.SetInteger(std::max<int64_t>(size.Value() - 2, 0));
}

// 6 CopyBlob: the blob's data, or the file it links, copied to FileName.
void CopyBlob(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string target;
  if (!BlobColumn(Call, kOpen, column) || !Call.Text(kNext, target) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  std::string data;
  if (const int16_t read = ReadBlob(column, data); read < 0) return Value.SetInteger(read);
  if (data.size() < 2) return;
  if (TagOf(data) % 2 == 1) {
    const fs::path source = LinkedFile(column.Accessor->Relation(), data);
    std::error_code error;
    if (source.empty() ||
        !fs::copy_file(source, PathOf(target), fs::copy_options::overwrite_existing, error))
      Value.SetInteger(kCopyFailed);
    return;
  }
  if (!WriteWholeFile(PathOf(target), std::string_view(data).substr(2))) Value.SetInteger(kWriteFailed);
}

// 66 EmbedBlob: the file's bytes into the blob behind the tag of its kind;
// the file's size. An empty name empties the blob.
void EmbedBlob(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string name;
  int64_t format = 0;
  if (!FileAndFormat(Call, column, name, format)) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  if (name.empty()) {
    if (const int16_t error = StoreBlob(column, {})) Call.Fail(error);
    return;
  }
  const int32_t kind = MediaKind(name, format);
  if (kind == 0 || !fs::exists(PathOf(name))) return NoMediaFile(Call, std::move(name), Value);
  std::string bytes;
  if (const int16_t error = ReadFileValue(NvxUtf16ToUtf8(name), bytes)) return Call.Fail(error, std::move(name));
  if (const int16_t error = StoreBlob(column, TagBytes(kind * 2) + bytes)) return Call.Fail(error);
  Value.SetInteger(static_cast<int64_t>(bytes.size()));
}

// 38 LinkBlob: the blob names the file (tag, 16-bit length, name).
void LinkBlob(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  std::u16string name;
  int64_t format = 0;
  if (!FileAndFormat(Call, column, name, format)) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  const int32_t record = column.Accessor->RecordNo();
  if (record <= 0 || record > column.Accessor->Relation().GetRecordCount()) return Value.SetInteger(kNotOnRecord);
  const int32_t kind = MediaKind(name, format);
  const std::string stored = NvxWideToAnsi(name);
  if (kind == 0 || stored.size() > 0xFFFF) return NoMediaFile(Call, std::move(name), Value);
  const std::string data = TagBytes(kind * 2 - 1) + TagBytes(static_cast<int32_t>(stored.size())) + stored;
  if (const int16_t error = StoreBlob(column, data)) Call.Fail(error);
}

// 7 ClearBlob: the blob emptied.
void ClearBlob(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  if (!BlobColumn(Call, kOpen, column) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  if (const int16_t error = StoreBlob(column, {})) Call.Fail(error);
}

// The bytes of a WAVE blob: embedded after the tag, or the linked file's.
bool WaveBytes(TNvxRelation& Relation, const std::string& Data, std::string& Wave) {
  if (TagOf(Data) == kMediaWave * 2) {
    Wave = Data.substr(2);
    return true;
  }
  const fs::path file = LinkedFile(Relation, Data);
  return !file.empty() && ReadFileValue(file.string(), Wave) == 0;
}

// 37 PlaySound: a WAVE blob played to its end on the process's sound sink:
// 0 played (or no sound in the blob), 254 playing failed, 255 reading failed.
void PlaySound(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  if (!BlobColumn(Call, kOpen, column) || !Call.Close()) return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  std::string data;
  if (ReadBlob(column, data) < 0) return Value.SetInteger(kReadFailed);
  const int32_t tag = TagOf(data);
  if (tag != kMediaWave * 2 && tag != kMediaWave * 2 - 1) return;
  std::string wave;
  if (!WaveBytes(column.Accessor->Relation(), data, wave)) return Value.SetInteger(kPlayFailed);
  platform::PcmSound sound;
  const auto* bytes = reinterpret_cast<const uint8_t*>(wave.data());
  if (!platform::ParseWave({bytes, wave.size()}, sound) || !platform::CurrentSoundSink()->Play(sound))
    Value.SetInteger(kPlayFailed);
}

// 80 GetLinkedFile: the file a linked blob names, in the table's folder.
void GetLinkedFile(TNvxMiscCall& Call, TNvxVariant& Value) {
  TNvxColumnArgument column;
  if (!BlobColumn(Call, kOpen, column) || !Call.Close()) return;
  Value.SetString(u"");
  if (!Call.InRunPass()) return;
  std::string data;
  if (const int16_t read = ReadBlob(column, data); read < 0) return Call.Fail(static_cast<int16_t>(-read));
  if (TagOf(data) % 2 == 0) return;
  Value.SetString(NvxUtf8ToUtf16(LinkedFile(column.Accessor->Relation(), data).string()));
}

constexpr TNvxMiscEntry kBlobMembers[] = {
    {6, CopyBlob}, {7, ClearBlob}, {37, PlaySound}, {38, LinkBlob}, {66, EmbedBlob}, {67, BlobSize}, {80, GetLinkedFile},
};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscBlobMembers() { return kBlobMembers; }
