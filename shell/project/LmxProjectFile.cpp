// The project file: LoadFromFile and SaveToFile of TLmxProject, and the
// records of families, elements and the database
// (doc/formats/project-file.md).
#include <array>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/BoundedRead.h"
#include "platform/IniFile.h"
#include "platform/LastError.h"
#include "shell/base/LmxFileErrors.h"
#include "shell/base/LmxStreamUtils.h"
#include "shell/project/LmxProject.h"

namespace {

// Compared as whole bytes before anything else is read. The array has no terminating zero, so its
// size() is exactly the number of bytes to read and write.
constexpr std::array<char, 6> kProjectMagic = {'W', 'N', 'V', 'X', 'P', 'J'};
// Versions 18 to 20 are accepted. Version 18 has neither the module record inside a form nor the
// database record after the families.
constexpr int16_t kOldestFileVersion = 18;
// Reader and writer must use the same width, since this field carries no length of its own to keep
// later fields aligned.
constexpr int32_t kIconFieldWidth = 80;
// A project file is a few kilobytes; anything this large is no project file.
constexpr int64_t kMaxProjectFileBytes = 64 * 1024 * 1024;

constexpr const char* kNoProjectFile = "Diese Datei ist keine gültige Norvex Studio Projektdatei";
constexpr const char* kOldFormat =
    "Diese Projektdatei hat ein altes Format. Bitte öffnen und speichern Sie das Projekt mit LMX 3 und laden es "
    "dann erneut in Norvex Studio.";
constexpr const char* kNewerFormat =
    "Diese Projektdatei wurde mit einer neueren Version von Norvex Studio gespeichert und kann nicht gelesen werden.";
constexpr const char* kListElement =
    "Im Projekt ist eine Liste enthalten.\r\nListen werden nicht mehr unterstützt. Öffnen Sie das Projekt mit LMX3 "
    "und entfernen Sie alle Listen aus dem Projekt.\r\nAlternativ können Listen mit dem Programm Umsetzer in "
    "Datenbankjobs konvertiert werden.";
constexpr const char* kUnknownElement = "Im Projekt ist ein unbekanntes Element enthalten.";

// Low byte first, whatever the machine's byte order. Flag words pass through the signed type
// unchanged: bytes FF FE give -257, which the caller's cast turns back into 0xFEFF.
int16_t ReadInt16(platform::Stream& Stream) {
  uint8_t bytes[2];
  Stream.ReadBuffer(bytes, 2);
  return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

// Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
int32_t ReadInt32(platform::Stream& Stream) {
  uint8_t bytes[4];
  Stream.ReadBuffer(bytes, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                              (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

// Takes 32 bits so that signed and unsigned 16-bit fields both fit, but writes only the low 16.
// Counts must therefore be checked against 32767 by the caller.
void WriteInt16(platform::Stream& Stream, int32_t Value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Stream.WriteBuffer(bytes, 2);
}

void WriteInt32(platform::Stream& Stream, int32_t Value) {
  const auto v = static_cast<uint32_t>(Value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  Stream.WriteBuffer(bytes, 4);
}

// Kind comes straight from the file. A code outside the enumeration matches no case and reaches
// the last throw; the list code is known only so that the user gets a message saying what to do
// about it.
std::unique_ptr<TLmxProjectElement> CreateElement(int16_t Kind, TLmxProjectFamily* Family) {
  switch (static_cast<TLmxElementKind>(Kind)) {
  case TLmxElementKind::Form: return std::make_unique<TLmxProjectForm>(Family);
  case TLmxElementKind::Report: return std::make_unique<TLmxProjectReport>(Family);
  case TLmxElementKind::Job: return std::make_unique<TLmxProjectJob>(Family);
  case TLmxElementKind::Module: return std::make_unique<TLmxProjectModule>(Family);
  case TLmxElementKind::List: throw ELmxProject(kListElement);
  }
  throw ELmxProject(kUnknownElement);
}

// The folder against which the tables' paths are stored.
std::string DatabaseFolderOf(const TLmxProjectDatabase& Database) {
  // For a directory database the location is itself the folder; otherwise it names a file, and the
  // folder holding that file counts.
  return Database.DatabaseType() == dtDirectory ? Database.Location : LmxFolderOf(Database.Location);
}

std::unique_ptr<ThvMemoryStream> StreamOverBytes(std::string_view Bytes) {
  auto stream = std::make_unique<ThvMemoryStream>();
  if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  // Writing leaves the position at the end, so it must go back to the start before the first read.
  stream->SetPosition(0);
  return stream;
}

} // namespace

// ---------------------------------------------------------------------------
// Records

void TLmxProjectForm::ReadFromStream(platform::Stream& Stream, int16_t FileVersion) {
  TLmxProjectElement::ReadFromStream(Stream, FileVersion);
  Flags = static_cast<uint16_t>(ReadInt16(Stream));
  // In version 19 a flags word of 0 meant every right and usage.
  if (FileVersion == 19 && Flags == 0) Flags = 0xFFFF;
  // The form's module follows the flags directly, without a kind code or a count. In version 18
  // nothing follows, and the module stays as the constructor made it.
  if (FileVersion >= 19) {
    module_->OwnerForm = this;
    module_->TLmxProjectElement::ReadFromStream(Stream, FileVersion);
  }
}

// Writes the current layout only. The module record is written even for a form without a module,
// because the reader expects it in every form from version 19 on.
void TLmxProjectForm::WriteToStream(platform::Stream& Stream) const {
  TLmxProjectElement::WriteToStream(Stream);
  WriteInt16(Stream, Flags);
  module_->TLmxProjectElement::WriteToStream(Stream);
}

// WithPassword must match the value used when writing: the two password fields have no marker, so
// a mismatch would shift everything read after them. Paths stay as stored until ResolvePaths.
void TLmxProjectFamily::ReadFromStream(platform::Stream& Stream, int16_t FileVersion, bool WithPassword) {
  Name = ReadStreamString(Stream);
  FileName = ReadStreamString(Stream);
  RightsWord = static_cast<uint16_t>(ReadInt16(Stream));
  Position = static_cast<uint16_t>(ReadInt16(Stream));
  const int16_t count = ReadInt16(Stream);
  for (int16_t i = 0; i < count; ++i) {
    // The kind code is consumed here and picks the class, whose ReadFromStream then decides how
    // many bytes belong to the element.
    std::unique_ptr<TLmxProjectElement> element = CreateElement(ReadInt16(Stream), this);
    element->ReadFromStream(Stream, FileVersion);
    AddElement(std::move(element));
  }
  if (WithPassword) {
    TablePassword = ReadStreamString(Stream);
    StoredTableKey = ReadInt32(Stream);
  }
}

void TLmxProjectFamily::WriteToStream(platform::Stream& Stream, bool WithPassword) const {
  // The count is stored as a signed 16-bit number: 40000 would read back as -25536 and the loop
  // would read no elements. Checked before the first byte of the record is written.
  if (elements_.size() > 32767) throw ELmxProject("Eine Tabelle des Projekts hat zu viele Elemente.");
  WriteStreamString(Stream, Name);
  WriteStreamString(Stream, FileName);
  WriteInt16(Stream, RightsWord);
  WriteInt16(Stream, Position);
  WriteInt16(Stream, static_cast<int32_t>(elements_.size()));
  for (const auto& element : elements_) {
    // The kind code belongs to the family's loop, not to the element's own record, just as in
    // reading.
    WriteInt16(Stream, static_cast<int32_t>(element->Kind()));
    element->WriteToStream(Stream);
  }
  if (WithPassword) {
    WriteStreamString(Stream, TablePassword);
    WriteInt32(Stream, StoredTableKey);
  }
}

void TLmxProjectDatabase::ReadFromStream(platform::Stream& Stream) {
  Name = ReadStreamString(Stream);
  Location = ReadStreamString(Stream);
}

void TLmxProjectDatabase::WriteToStream(platform::Stream& Stream) const {
  WriteStreamString(Stream, Name);
  WriteStreamString(Stream, Location);
}

// ---------------------------------------------------------------------------
// The file

void TLmxProject::LoadFromBytes(std::string_view Bytes) {
  // FileName must be set beforehand, since its folder is the base for stored paths. No member
  // changes until signature and version have passed, so a foreign file or an unsupported version
  // leaves the model as it was.
  auto stream = StreamOverBytes(Bytes);
  std::array<char, 6> magic{};
  if (Bytes.size() < magic.size()) throw ELmxProject(kNoProjectFile);
  stream->ReadBuffer(magic.data(), static_cast<int32_t>(magic.size()));
  if (magic != kProjectMagic) throw ELmxProject(kNoProjectFile);
  const int16_t version = ReadInt16(*stream);
  if (version < kOldestFileVersion) throw ELmxProject(kOldFormat);
  if (version > kCurrentFileVersion) throw ELmxProject(kNewerFormat);
  // Keeps the version that was read; SaveToBytes writes the current one regardless.
  FileVersion = version;

  const std::string folder = ProjectFolder();
  Name = ReadStreamString(*stream);
  MasterPassword = ReadStreamString(*stream);
  AdministratorPassword = ReadStreamString(*stream);
  Copyright = ReadStreamString(*stream);
  Edition = ReadStreamString(*stream);
  Authors = ReadStreamString(*stream);
  Version = ReadInt16(*stream);
  Revision = ReadInt16(*stream);
  Description = ReadStreamString(*stream);
  ReservedText = ReadStreamString(*stream);
  ApplicationType = ReadInt16(*stream);
  IncludePassword = ReadInt16(*stream);
  IconFile = ReadFixedString(*stream, kIconFieldWidth);
  // An empty field means no icon and must stay empty.
  if (!IconFile.empty()) IconFile = LmxResolvePath(folder, IconFile);
  HelpLevel = ReadInt16(*stream);
  TableLinks = ReadStreamString(*stream);

  // Destroys the previous families, so pointers to them or their elements end here.
  ClearFamilies();
  const int16_t count = ReadInt16(*stream);
  for (int16_t i = 0; i < count; ++i) {
    auto family = std::make_unique<TLmxProjectFamily>(this);
    // Works only because MasterPassword was read above: families carry password fields exactly
    // when it is not empty.
    family->ReadFromStream(*stream, version, HasMasterPassword());
    AddFamily(std::move(family));
  }
  // Version 18 names no database, so the project's own folder takes its place.
  if (version >= 19) {
    Database.ReadFromStream(*stream);
    Database.ResolvePath(folder);
  } else {
    Database.Location = folder;
  }
  // Table paths can be resolved only now, because the database record that gives their folder
  // comes after the families in the file.
  const std::string databaseFolder = DatabaseFolderOf(Database);
  for (int32_t i = 0; i < FamilyCount(); ++i) Families(i).ResolvePaths(folder, databaseFolder);
}

std::string TLmxProject::SaveToBytes(TLmxProjectSaveNotes& Notes) {
  if (FamilyCount() > 32767) throw ELmxProject("Das Projekt hat zu viele Tabellen.");
  ThvMemoryStream stream;
  const std::string folder = ProjectFolder();
  stream.WriteBuffer(kProjectMagic.data(), static_cast<int32_t>(kProjectMagic.size()));
  // Always the current version, so a project loaded from version 18 is upgraded by saving.
  WriteInt16(stream, kCurrentFileVersion);
  for (const std::string* text : {&Name, &MasterPassword, &AdministratorPassword, &Copyright, &Edition, &Authors})
    WriteStreamString(stream, *text);
  WriteInt16(stream, Version);
  WriteInt16(stream, Revision);
  WriteStreamString(stream, Description);
  WriteStreamString(stream, ReservedText);
  WriteInt16(stream, ApplicationType);
  WriteInt16(stream, IncludePassword);
  const std::string icon = IconFile.empty() ? std::string() : LmxMakeRelativePath(folder, IconFile);
  // Measured on the relative path, so a long absolute path may still fit. 80 characters are kept
  // whole; 81 set the note.
  Notes.IconPathCut = icon.size() > static_cast<size_t>(kIconFieldWidth);
  WriteFixedString(stream, icon, kIconFieldWidth);
  WriteInt16(stream, HelpLevel);
  WriteStreamString(stream, TableLinks);
  WriteInt16(stream, FamilyCount());

  // The model's paths stay absolute: each record is written from a copy.
  TLmxProjectDatabase database;
  // Only the database is copied. Families are made relative in place and turned back after
  // writing.
  database.Name = Database.Name;
  database.Location = Database.Location;
  // Taken from the absolute location, as the families' paths are absolute too.
  const std::string databaseFolder = DatabaseFolderOf(Database);
  for (int32_t i = 0; i < FamilyCount(); ++i) {
    TLmxProjectFamily& family = Families(i);
    family.MakePathsRelative(folder, databaseFolder);
    try {
      family.WriteToStream(stream, HasMasterPassword());
    } catch (...) {
      // Without this, a failed write would leave this family's paths relative while the rest of
      // the model stays absolute.
      family.ResolvePaths(folder, databaseFolder);
      throw;
    }
    family.ResolvePaths(folder, databaseFolder);
  }
  database.MakePathRelative(folder);
  database.WriteToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

void TLmxProject::LoadFromFile() {
  platform::RemoveStaleReplacements(NvxAnsiToUtf8(FileName));
  std::string bytes;
  // An open or read failure is reported with the system's error code; something that is not a
  // regular file, or exceeds 64 MiB, gets the same message as a wrong signature. The model's
  // FileName is code page 1252, while the platform calls take UTF-8.
  switch (platform::ReadRegularFile(NvxAnsiToUtf8(FileName), kMaxProjectFileBytes, bytes)) {
  case platform::BoundedRead::Ok: break;
  case platform::BoundedRead::CannotOpen:
  case platform::BoundedRead::ReadFailed: throw platform::EInOutError(platform::GetLastError());
  case platform::BoundedRead::NotRegular:
  case platform::BoundedRead::TooLarge: throw ELmxProject(kNoProjectFile);
  }
  LoadFromBytes(bytes);
}

TLmxProjectSaveNotes TLmxProject::SaveToFile() {
  TLmxProjectSaveNotes notes;
  // The whole file is built in memory first, so a model that cannot be written throws before the
  // existing file is touched.
  const std::string bytes = SaveToBytes(notes);
  try {
    platform::WriteFileReplacing(NvxAnsiToUtf8(FileName), bytes);
  } catch (const platform::EInOutError& Error) {
    // Adds the file name to the bare error code. Other exceptions pass through unchanged.
    throw LmxWriteError(NvxAnsiToUtf8(FileName), Error.ErrorCode());
  }
  return notes;
}
