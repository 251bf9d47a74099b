#pragma once
// The engine interface's frame: what every family of functions shares
// (doc/design/engine-interface.md). The families are declared in
// api/session/NvxEngSession.h, api/table/NvxEngTable.h, api/cursor/NvxEngCursor.h,
// api/record/NvxEngRecord.h and api/statement/NvxEngStatement.h.
//
// Every function answers 0 for success, a negative code of
// api/frame/NvxEngCodes.h for failure, or a positive value where it says so;
// none raises.

#include <cstdint>

#include "api/frame/NvxEngCodes.h"

// Registers what the local engine needs (language, native and SQL
// calculations, record accessor, alias relation, SQL engine) and empties the
// statement table: 0. Once, before the first session.
int16_t NvxEngStart();
// Ends every session still open and undoes NvxEngStart.
void NvxEngStop() noexcept;

// Copies the text of Code (code page 1252) into Buffer, code 1's text
// ("Unbekannter Fehler") for a code without one: always 0.
int16_t NvxGetErrorText(int16_t Code, char* Buffer, int32_t Maximum);
// 5, the newest table level the engine writes.
int16_t NvxGetNewestTableLevel();
// 7019, the engine's build number.
int16_t NvxGetEngineBuild();

// Frees the statement: 0; -104 for a handle that names none (a second close
// too).
int16_t NvxStatementClose(int16_t Statement);

// The progress callback of long functions: (done, total); an answer of 1
// stops the work where the function can be stopped.
using TNvxApiProgress = int16_t (*)(int32_t Done, int32_t Total);
