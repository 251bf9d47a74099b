#pragma once
// The colour rows (Color, ColorFocused): objects publish a colour as its
// number; the inspector shows the colour's name ("clWindow", or "$" and
// eight hexadecimal digits) and stores a typed name or "$" text as the
// number again. $FF000000, an element's "no colour of its own", shows as
// such; the scroll bar's name, which the same number has elsewhere, stores
// nothing.

#include <QString>

namespace designers {

bool LmxIsColorProperty(const QString& PropName);
// A colour number's name; any other text unchanged.
QString LmxColorDisplayText(const QString& Stored);
// A colour name's or "$" text's number; any other text unchanged.
QString LmxColorStoredText(const QString& Shown);

} // namespace designers
