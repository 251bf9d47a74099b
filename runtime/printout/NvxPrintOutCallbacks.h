#pragma once
// The host's drawing callbacks: where the print-out's host output goes.
//
// One process-wide table. The language API installs it in three groups
// (document, drawing, font); the environment's scripting host maps the
// callbacks onto its current page renderer (runtime/printout/NvxRendererOutput.h
// does that for one renderer). Every slot always holds a callback: a group
// installed with an empty function gets that slot's default back, and the
// defaults are safe to call whatever runs, so a job without a host prints
// nowhere instead of failing:
//   BeginDocument, BeginPage, EndPage, Picture, Font: 0
//   EndDocument, TextOut, MoveTo, LineTo, Bold, Italic: nothing
//   PageSize: 10000 x 10000; Resolution: 254 x 254 dots per inch
//   TextExtent: 10 units per character (of the whole text, or its first
//   Count characters) by 10
//
// Main thread only, like the print-out. NvxResetPrintOutCallbacks brings
// back every default (the language runtime's start; tests between cases).

#include <cstdint>
#include <functional>
#include <string_view>

struct TNvxExtent {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(TNvxExtent, TNvxExtent) = default;
};

struct TNvxPrintOutCallbacks {
  // ---- document group
  // Starts the document; OpenOutput without a file answers its result (negative: failure).
  std::function<int32_t()> BeginDocument;
  // Starts a page; the host restores its current font on it.
  std::function<int32_t()> BeginPage;
  // Ends a page. Code: -1 the user stopped the job, minus the error number of
  // a job that failed, 1 the job's last page, else 0. A negative answer stops the job.
  std::function<int32_t(int32_t Code)> EndPage;
  std::function<void()> EndDocument;

  // ---- drawing group (device units)
  std::function<TNvxExtent()> Resolution; // dots per inch
  std::function<TNvxExtent()> PageSize;
  // Draws Text with its top-left corner at (X, Y) in the current font and style.
  std::function<void(int32_t X, int32_t Y, std::u16string_view Text)> TextOut;
  // The extent of the whole text (Count -1) or of its first Count characters.
  std::function<TNvxExtent(std::u16string_view Text, int32_t Count)> TextExtent;
  std::function<void(int32_t X, int32_t Y)> MoveTo;
  std::function<void(int32_t X, int32_t Y)> LineTo;
  // Draws the picture held in Size bytes at Data into the box; Kind 1
  // bitmap, 4 metafile, 5 GIF, 6 JPEG, 0 unknown.
  std::function<int32_t(const uint8_t* Data, int32_t Size, uint8_t Kind, int16_t X, int16_t Y, int16_t Width,
                        int16_t Height)>
      Picture;

  // ---- font group
  std::function<void(int32_t On)> Bold;
  std::function<void(int32_t On)> Italic;
  // Makes the font current; Size in points.
  std::function<int32_t(std::u16string_view Name, int32_t Size, uint8_t Italic, uint8_t Bold, uint8_t Underline)> Font;
};

// The table in force.
const TNvxPrintOutCallbacks& NvxPrintOutCallbacks() noexcept;

// Installs a group; an empty function leaves that slot at its default.
void NvxSetDocumentCallbacks(std::function<int32_t()> BeginDocument, std::function<int32_t()> BeginPage,
                             std::function<int32_t(int32_t)> EndPage, std::function<void()> EndDocument);
void NvxSetDrawingCallbacks(std::function<TNvxExtent()> Resolution, std::function<TNvxExtent()> PageSize,
                            decltype(TNvxPrintOutCallbacks::TextOut) TextOut,
                            decltype(TNvxPrintOutCallbacks::TextExtent) TextExtent,
                            decltype(TNvxPrintOutCallbacks::MoveTo) MoveTo,
                            decltype(TNvxPrintOutCallbacks::LineTo) LineTo,
                            decltype(TNvxPrintOutCallbacks::Picture) Picture);
void NvxSetFontCallbacks(std::function<void(int32_t)> Bold, std::function<void(int32_t)> Italic,
                         decltype(TNvxPrintOutCallbacks::Font) Font);

// Every slot back to its default.
void NvxResetPrintOutCallbacks();

// The defaults, one table.
TNvxPrintOutCallbacks NvxDefaultPrintOutCallbacks();
