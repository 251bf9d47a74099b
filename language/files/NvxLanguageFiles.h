#pragma once
// The language's process-wide files: the RAM text (empty, being written) and
// the RAM files' error word, the list of open text files, the CGI output
// channel (the standard output) and the process's own clipboard. Their
// accessors are declared with their types (NvxRamFiles.h, NvxEasyFile.h,
// NvxCgi.h, NvxClipboard.h); reading them before NvxStartLanguageFiles fails
// its precondition, except the RAM files' error word, which reads 0 and
// ignores writes. Main thread only.

// Makes them (the language's start-up); a second call while they exist changes nothing.
void NvxStartLanguageFiles();
// Frees them in reverse order, closing every text file still open.
void NvxStopLanguageFiles() noexcept;
