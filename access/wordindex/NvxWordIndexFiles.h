#pragma once
// Files around a word index: stop-word lists, and text fields that name a
// text file ("#brief.txt") whose lines are indexed in place of the field.
//
// A field reads a file only when the build opts in with a folder, and only a
// file inside that folder: the name must be relative and hold no ".."
// component. Otherwise (and when the file cannot be read) the field's text
// itself is indexed, "#" and all, so table data can never make the engine
// read and publish a file of its choosing.

#include <string>
#include <string_view>
#include <vector>

#include "access/wordindex/NvxWordIndexSplitter.h"

// The lines of a text file (code page 1252, each cut at 255 characters),
// sorted without regard to case and without duplicates; empty for an empty
// name or a file that cannot be read.
std::vector<std::string> NvxLoadWordList(const std::string& FileName);
// Whether Word is in a list made by NvxLoadWordList (compared without case).
bool NvxIsStopWord(const std::vector<std::string>& StopWords, std::string_view Word);

struct TNvxWordFileAccess {
  bool Enabled = false;
  std::string Folder; // the only folder whose files fields may name
};

// The path of the file a field names (Name without its "#"): false when
// reading is not enabled or the name leaves the folder.
bool NvxResolveWordFile(const TNvxWordFileAccess& Access, std::string_view Name, std::string& Path);

// Scans one field's text: the lines of the named file when the text begins
// with "#" and the file may and can be read (each line a piece), else the
// text itself. The word in progress ends with the field.
void NvxScanFieldText(std::u16string_view Text, const TNvxWordFileAccess& Access, TNvxWordSplitter& Splitter,
                      const TNvxWordSplitter::TEmit& Emit);
