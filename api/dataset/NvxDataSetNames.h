#pragma once
// Texts the data sets build from names: a table's file name and the field
// references of a display description.

#include <string>
#include <string_view>

namespace nvx::dataset {

// The file of table Name: Name itself when it is an absolute path, else
// Folder (with a path delimiter after it) followed by Name when a folder is
// given; ".dat" is appended when the file name has no extension.
std::string NvxCompleteTableFileName(std::string_view Folder, std::string_view Name);

// A display description "Name;City:10;$Id" as the engine reads it,
// "${Name},${City}:10,$Id": each item not starting with "$" has its name part
// (up to the first ":") put into "${...}"; items are joined by ",". An empty
// text or one starting with "(" (an expression) stays as it is.
std::string NvxRewriteFieldReferences(std::string_view Text);

} // namespace nvx::dataset
