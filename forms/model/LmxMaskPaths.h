#pragma once
// File names that forms store: relative to the form file's folder with "\"
// separators in the file, absolute with "/" in memory. "\" and "/" are both
// read as separators.

#include <string>
#include <string_view>

namespace nvx::forms {

// Name resolved against Folder ("..\" climbs); an absolute name stays.
std::string ResolveStoredPath(std::string_view Folder, std::string_view Name);
// Name relative to Folder with "\" separators ("..\" for each level that
// Name lies above Folder); a relative name stays as it is.
std::string RelativeStoredPath(std::string_view Folder, std::string_view Name);

} // namespace nvx::forms
