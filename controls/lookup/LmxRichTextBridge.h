#pragma once
// Formatted text between the memo's QTextDocument and the Rich Text Format:
// a document becomes a formatted text (runtime/rtf/NvxRtfDocument.h) and
// back, and so RTF bytes (code page 1252) become a document and back.

#include <string>
#include <string_view>

#include <QString>

#include "runtime/rtf/NvxRtfDocument.h"

class QTextCursor;
class QTextDocument;

namespace controls {

// Replaces Target's content by Document.
void LmxRtfToTextDocument(const TNvxRtfDocument& Document, QTextDocument& Target);
// Inserts Document at the cursor (its first paragraph joins the cursor's).
void LmxInsertRtfDocument(const TNvxRtfDocument& Document, QTextCursor& Cursor);
TNvxRtfDocument LmxTextDocumentToRtf(const QTextDocument& Source);

// RTF bytes into Target; false with the reader's message in Error (Target
// then keeps its content).
bool LmxLoadRtf(std::string_view Bytes, QTextDocument& Target, QString& Error);
std::string LmxSaveRtf(const QTextDocument& Source);

} // namespace controls
