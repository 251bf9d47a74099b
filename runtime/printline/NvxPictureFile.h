#pragma once
// Picture files that job output draws: a quoted file name in a job line, or
// the file a linked picture blob names.
//
// A relative name resolves against the given folder (the database's, or the
// table's for a blob), with "\" and "/" both separators and the platform's
// case-blind lookup. A name that comes from table data (a linked blob) must
// stay inside that folder, so that a record cannot make a job read any file
// of the machine; only regular files are read.

#include <cstdint>
#include <string>
#include <string_view>

// The picture tag of a blob: its first 16-bit word (0 when shorter). An even
// tag holds the picture from the third byte on; an odd tag links a file.
uint16_t NvxPictureTag(std::string_view Blob) noexcept;
// The picture kind the host's callback takes: (tag + 1) div 2.
inline uint8_t NvxPictureKind(uint16_t Tag) noexcept { return static_cast<uint8_t>((Tag + 1) / 2); }

// The file name a linked blob holds (behind the tag, a 16-bit length and the
// name in code page 1252); empty when it holds none.
std::string NvxLinkedPictureName(std::string_view Blob);

// Reads the file whole into Bytes: false when it is missing, no regular file,
// unreadable, or (InsideOnly) outside Folder.
bool NvxReadPictureFile(std::string_view Folder, std::string_view Name, bool InsideOnly, std::string& Bytes);
