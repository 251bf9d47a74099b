#pragma once
// The process-wide state of the language core and its one start-up.
//
// NvxStartLanguage makes the language's process-wide state, each part where
// its component keeps it, in this order: the class registry and the built-in
// member list (the reserved-word table's functions seen as members;
// language/values/Nvx02Classes.h), the RAM text (empty, being written) and the
// RAM files' error word, the list of open text files, the CGI output channel
// (the standard output) and the process's own clipboard
// (language/files/NvxLanguageFiles.h), the installation's rules for outside
// libraries (language/external/NvxExtCalls.h); then it installs the built-in
// function groups with the evaluator (language/builtins/NvxBuiltins.h). The
// program calls it once before the first session; tests call it through their
// fixtures. NvxStopLanguage frees the state in reverse order, closing every
// text file still open. Nothing is built by static initialisers, and reading
// the state before the start fails its precondition (except the RAM files'
// error word, which reads 0 and ignores writes). Main thread only.

#include <cstdint>

#include "storage/NvxLanguageCore.h"

// Creates the state; a second call while it exists changes nothing. The
// result of building the built-in member list (0, or the error of a word that
// was skipped).
int16_t NvxStartLanguage();
void NvxStopLanguage() noexcept;
bool NvxLanguageStarted() noexcept;
// Stop and start again: class ids, handles, files and texts begin anew.
int16_t NvxResetLanguageForTests();

// Registers the language core with the engine (storage/NvxLanguageCore.h): the
// given compiler and evaluator factories, with the language's own variable
// store (NvxCreateCoreVariables) and table of outside routines
// (NvxCreateCoreExternalCalls). Every session created afterwards gets them.
void NvxRegisterLanguage(decltype(TNvxLanguageCore::CreateCoder) CreateCoder,
                         decltype(TNvxLanguageCore::CreateSolver) CreateSolver);
