#pragma once
// Writes a formatted text (NvxRtfDocument.h) in the Rich Text Format: a font
// table and a colour table of what the runs use, code page 1252 ("\ansicpg1252";
// characters outside it as "\uN?"), one group per run with its character
// formats, "\par" between paragraphs, "\q?" alignment, and bullets as
// "\pntext" and "\pn" groups that plain readers show as a bullet and a tab.
// The result is 7-bit ASCII.

#include <string>

#include "runtime/rtf/NvxRtfDocument.h"

std::string NvxWriteRtf(const TNvxRtfDocument& Document);
