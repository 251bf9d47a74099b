#pragma once
// The engine interface's frame: what every family of functions shares
// (doc/design/engine-interface.md). The families are declared in
// api/session/NvxEngSession.h, api/table/NvxEngTable.h, api/cursor/NvxEngCursor.h,
// api/record/NvxEngRecord.h and api/statement/NvxEngStatement.h.
//
// Every function answers 0 for success, a negative code of
// api/frame/NvxEngCodes.h for failure, or a positive value where it says so;
// none raises.
//
// Every function of the interface is first declared, with C linkage and
// marked for export from the engine's shared library, in the C header
// api/frame/NvxEngine.h (installed as <norvex/NvxEngine.h>); the declarations
// of the families repeat them for C++ callers, and the compiler checks that
// both agree.

#include <cstdint>

#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngine.h"

// Registers what the local engine needs (language, native and SQL
// calculations, record accessor, alias relation, SQL engine) and empties the
// statement table: 0. Once, before the first session.
int16_t NvxEngStart();
// Ends every session still open and undoes NvxEngStart.
void NvxEngStop();

// Copies the text of Code (code page 1252) into Buffer, code 1's text
// ("Unbekannter Fehler") for a code without one: always 0.
int16_t NvxGetErrorText(int16_t Code, char* Buffer, int32_t Maximum);
// 5, the newest table level the engine writes.
int16_t NvxGetNewestTableLevel();
// 7019, the engine's build number.
int16_t NvxGetEngineBuild();

// ---- services for routines in outside libraries (arrays and texts they hand back)

// The element count of a language array, given the address of its first
// element (the count stands in the 32 bits before it): 0 for a null pointer.
int32_t NvxGetArrayLength(const void* Elements);
// Reallocates the wide-text result variable to hold Text and copies it in:
// 0; -2 when the memory cannot be had; -5 for a null variable.
int16_t NvxSetWideString(char16_t** Variable, const char16_t* Text);
// Resizes a language array variable to Count elements (new ones zero):
// element types 3, 20 (8-byte numbers) and 18 (texts, one pointer each, the
// texts of dropped elements freed); another type or a negative count leaves
// an empty array. 0; -2 when the memory cannot be had; -5 for a null variable.
int16_t NvxResizeArray(void** Array, int16_t ElementType, int32_t Count);

// Frees the statement: 0; -104 for a handle that names none (a second close
// too).
int16_t NvxStatementClose(int16_t Statement);

// TNvxApiProgress, the progress callback of long functions, is declared in
// api/frame/NvxEngine.h.
