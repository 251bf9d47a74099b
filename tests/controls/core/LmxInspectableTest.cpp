/*
 * Tests how a control serves the property inspector, which passes property names and texts and
 * shows German ones. GetValue gets the text to be shown and replaces it or leaves it as it is.
 * SetValue returns true when the control has dealt with the input itself, even by refusing it, and
 * false when the inspector is to carry on. Dialogs, macros, the formula wizard and change notices
 * reach the outside through callbacks, which the tests replace with lambdas, and message boxes are
 * answered by a ModalDriver.
 */
#include <gtest/gtest.h>

#include "../support/FakeDataWindow.h"
#include "../support/ProbeControl.h"
#include "controls/core/LmxInspectable.h"
#include "foundation/NvxCodePage.h"
#include "language/values/EasyPars.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"

using namespace controls;
using controls::test::FakeDataWindow;
using controls::test::ProbeControl;

// The translation cannot be turned round, because several names share one display text: akLeft and
// Left both give "Links", Picture and Glyph both "Bild". A name that is not in the table comes
// back unchanged, and since case counts here, "anchors" is such a name.
TEST(LmxInspectable, PropertyNamesTranslateInTableOrder) {
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"Anchors", u"Anker"}, {u"akLeft", u"Links"}, {u"akTop", u"Oben"}, {u"akRight", u"Rechts"},
      {u"akBottom", u"Unten"}, {u"LmxName", u"Name"}, {u"Color", u"Farbe"}, {u"ColorFocused", u"SelektierteFarbe"},
      {u"Constraint", u"Gültigkeitsbedingung"}, {u"DataField", u"DatenfeldName"}, {u"EditAlignment", u"Ausrichtung"},
      {u"ElementType", u"TypName"}, {u"EnableCondition", u"Aktivierungsbedingung"},
      {u"EnableNewOnly", u"NurNeueingabe"}, {u"ErrorMessage", u"Ungültigkeitsmeldung"}, {u"Font", u"Schriftart"},
      {u"FrameType", u"Rahmen"}, {u"Hint", u"Hinweis"}, {u"Left", u"Links"}, {u"LineCount", u"Zeilen"},
      {u"DecNum", u"Nachkommastellen"}, {u"MaxValue", u"MaximalerWert"}, {u"MinValue", u"MinimalerWert"},
      {u"OnChangeAction", u"BeimÄndern"}, {u"OnDblClickAction", u"BeiDoppelklick"},
      {u"OnEnterAction", u"BeimBetreten"}, {u"OnExitAction", u"BeimVerlassen"}, {u"Pattern", u"Muster"},
      {u"Preset", u"Vorgabe"}, {u"AutoEntry", u"AutomatischerEintrag"}, {u"ReadOnly", u"NurLesen"},
      {u"Top", u"Oben"}, {u"Visible", u"Sichtbar"}, {u"Width", u"Breite"}, {u"Height", u"Höhe"},
      {u"Picture", u"Bild"}, {u"ShowMode", u"Anzeige"}, {u"Caption", u"Text"}, {u"Alignment", u"Ausrichtung"},
      {u"Glyph", u"Bild"}, {u"OnClickAction", u"BeimAnklicken"}, {u"ValueList", u"Werteliste"},
      {u"ShowTabs", u"LaschenAnzeigen"}, {u"AlignClient", u"GanzeSeite"}, {u"PageIndex", u"Position"},
      {u"DataGridColumns", u"Spalten"}, {u"TableName", u"Tabelle"}, {u"Formula", u"Formel"},
      {u"Interval", u"Intervall"}, {u"Enabled", u"Aktiviert"}, {u"OnTimerAction", u"Aktion"},
      {u"ValueListMode", u"Wertelistentyp"}, {u"AllowExport", u"ExportZulassen"}, {u"Formatting", u"Formatierbar"},
      {u"WantReturns", u"NeueZeileMitReturn"}, {u"WordWrap", u"Zeilenumbruch"},
      {u"ShowNowButton", u"JetztAnzeigen"}, {u"ShowClearButton", u"LeerenAnzeigen"},
      {u"TimePortion", u"ZeitAnteilAnzeigen"}, {u"Comment", u"Kommentar"},
      {u"LookupColumns", u"NachschlageSpalten"}, {u"LookupFilter", u"NachschlageFilter"},
      {u"LookupFormName", u"NachschlageFormular"}, {u"LookupIndexName", u"NachschlageSortierung"},
      {u"LookupTable", u"NachschlageTabelle"}, {u"Embedded", u"Eingebettet"}, {u"FileName", u"Quelle"},
      {u"ActionType", u"Aktion"}, {u"CaptionFormula", u"Formel"}, {u"Direction", u"Richtung"},
      {u"Orientation", u"Ausrichtung"}, {u"Style", u"Linienart"}, {u"Password", u"VerdeckteEingabe"},
      {u"MasterName", u"Master"}, {u"Sorting", u"Sortierung"}, {u"ShowIndicator", u"Markierungsleiste"},
      {u"ShowHeader", u"Kopfzeile"}, {u"AllowScrolling", u"Rollbalken"}, {u"AllowFormat", u"FormatierenZulassen"},
      {u"AllowAppend", u"EinfügenErlauben"}, {u"AllowEdit", u"ÄndernErlauben"},
      {u"AllowDelete", u"LöschenErlauben"}, {u"Columns", u"Spalten"},
  };
  // The trace names the failing pair, which the bare comparison in a loop would not make easy to
  // find.
  for (const auto& [name, display] : pairs) {
    SCOPED_TRACE(QString::fromUtf16(name).toStdString());
    EXPECT_EQ(TranslatePropertyName(QString::fromUtf16(name)), QString::fromUtf16(display));
  }
  for (const QString& unknown : {u"FontNo"_qs, u"LmxEnabled"_qs, u"anchors"_qs, QString()}) {
    EXPECT_EQ(TranslatePropertyName(unknown), unknown);
  }
}

// Each of the seven frame names must be accepted and read back as the same text. A name in the
// wrong case is not matched, and SetValue then returns false with the frame type left at ftThick.
TEST(LmxInspectable, FrameNamesAreExact) {
  ProbeControl control;
  QString text;
  for (int type = 0; type < 7; ++type) {
    ASSERT_TRUE(control.SetValue(u"FrameType"_qs, FrameTypeNames().at(type)));
    control.GetValue(u"FrameType"_qs, text);
    EXPECT_EQ(text, FrameTypeNames().at(type));
  }
  EXPECT_EQ(control.GetValuesList(u"FrameType"_qs).at(1), u"Standard"_qs);
  control.SetFrameType(TLmxFrameType::ftThick);
  EXPECT_FALSE(control.SetValue(u"FrameType"_qs, u"dünnerrahmen"_qs)); // case matters
  EXPECT_EQ(control.GetFrameType(), TLmxFrameType::ftThick);
}

// GetValue works on the text it is given. In the anchor list each known word is translated in
// place regardless of case, so AKTOP becomes "Oben", while the unknown x and the brackets stay.
// For the font, the placeholder "(TFont)" is replaced by the name of the format that FontNo points
// to.
TEST(LmxInspectable, AnchorsAndFontsShowInGerman) {
  FakeDataWindow window;
  window.formats = {u"Standard"_qs, u"Überschrift 1"_qs};
  auto* control = new ProbeControl;
  window.Insert(*control);
  QString anchors = u"[akLeft,AKTOP,akRight,akBottom,x]"_qs;
  control->GetValue(u"Anchors"_qs, anchors);
  EXPECT_EQ(anchors, u"[Links,Oben,Rechts,Unten,x]"_qs);
  // FontNo is a position in the window's formats counted from 0, so 1 means "Überschrift 1". With
  // two formats, 2 is the first number without one.
  control->SetFontNo(1);
  QString font = u"(TFont)"_qs;
  control->GetValue(u"Font"_qs, font);
  EXPECT_EQ(font, u"Überschrift 1"_qs);
  control->SetFontNo(2); // no such format: unchanged
  font = u"(TFont)"_qs;
  control->GetValue(u"Font"_qs, font);
  EXPECT_EQ(font, u"(TFont)"_qs);
}

// A new name must not match a column of the window's table or another control, and it must be a
// valid identifier. Names are compared without regard to case: "preis" collides with the column
// "Preis" and "SUMME" with the control "Summe".
TEST(LmxInspectable, NamesThatAreTakenOrNoIdentifiersAreRefused) {
  FakeDataWindow window;
  window.columns = {u"Preis"_qs};
  auto* control = new ProbeControl;
  auto* other = new ProbeControl;
  window.Insert(*control);
  window.Insert(*other);
  control->SetLmxName("Betrag");
  other->SetLmxName("Summe");
  platform::ui::ModalDriver driver;
  // One answer is queued for each message expected below. They have to be in place before SetValue
  // is called, because each refusal opens its message box within that call.
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerMessage(platform::ui::IdOk);
  // True although the name is refused: the control has dealt with the input, so the inspector must
  // not set it after all. The name is still "Betrag" at the end.
  EXPECT_TRUE(control->SetValue(u"LmxName"_qs, u"preis"_qs));  // a column of the window's table
  EXPECT_TRUE(control->SetValue(u"LmxName"_qs, u"SUMME"_qs));  // another control's name
  EXPECT_TRUE(control->SetValue(u"LmxName"_qs, u"1 Feld"_qs)); // no identifier
  ASSERT_EQ(driver.Records().size(), 3u);
  EXPECT_EQ(driver.Records()[0].Caption, u"Fehler"_qs);
  EXPECT_EQ(driver.Records()[0].Text, u"Es gibt bereits einen Bezeichner mit diesem Namen: 'preis'"_qs);
  EXPECT_EQ(driver.Records()[1].Text, u"Es gibt bereits einen Bezeichner mit diesem Namen: 'SUMME'"_qs);
  // The suggested name replaces each unusable character with an underscore. In "1 Feld" these are
  // the leading digit and the blank, which gives "__Feld".
  EXPECT_EQ(driver.Records()[2].Text,
            u"Der Bezeichner '1 Feld' ist kein gültiger Norscript Bezeichner. Um das Formularelement in Norscript "
            u"verwenden zu können, muss der Name geändert werden.\n\rEin gültiger Bezeichner wäre z.B: '__Feld'."_qs);
  EXPECT_EQ(control->GetLmxName(), "Betrag");
  // A free valid name, an empty one, and a column name outside any window are left to the inspector.
  EXPECT_FALSE(control->SetValue(u"LmxName"_qs, u"Rabatt"_qs));
  EXPECT_FALSE(control->SetValue(u"LmxName"_qs, QString()));
  // Without a window there are no columns to collide with, so the name refused above for its
  // column is now left to the inspector.
  ProbeControl alone;
  EXPECT_FALSE(alone.SetValue(u"LmxName"_qs, u"Preis"_qs));
  // Still three records: none of the accepted names opened a message.
  EXPECT_EQ(driver.Records().size(), 3u);
}

// Choosing "<Neues Makro>" for an action builds a macro name from the element name without its
// blanks and the property's German name: "Preis Netto" and "BeimÄndern" give
// "PreisNettoBeimÄndern". The callback is told this name, but what it writes back is ignored.
TEST(LmxInspectable, ANewMacroIsNamedAfterTheElement) {
  ProbeControl control;
  QString announced;
  control.SetOnNewAction([&](QWidget*, QString& Name) {
    announced = Name;
    Name = u"ignored"_qs; // not written back
  });
  control.SetLmxName("Preis Netto");
  EXPECT_TRUE(control.SetValue(u"OnChangeAction"_qs, u"<Neues Makro>"_qs));
  // The control keeps the action in the ANSI code page while the callback gets a wide string, so
  // the expected text is converted before it is compared.
  EXPECT_EQ(control.GetOnChangeAction(), NvxWideToAnsi(u"PreisNettoBeimÄndern"));
  EXPECT_EQ(announced, u"PreisNettoBeimÄndern"_qs);

  // A name that begins with a digit still gives an identifier that compiles.
  control.SetLmxName("1 Feld");
  EXPECT_TRUE(control.SetValue(u"OnChangeAction"_qs, u"<Neues Makro>"_qs));
  // The exact name is left open here. It only has to be a valid identifier, and the name announced
  // must be the one that was stored.
  EXPECT_TRUE(IsEasyIdentifier(control.GetOnChangeAction())) << control.GetOnChangeAction();
  EXPECT_EQ(announced.toStdU16String(), NvxAnsiToWide(control.GetOnChangeAction()));

  // Another property: the callback gets the element name; nothing is set.
  EXPECT_TRUE(control.SetValue(u"Caption"_qs, u"<Neues Makro>"_qs));
  // The element name is passed as it stands, with its blank and leading digit, since no macro name
  // is made from it.
  EXPECT_EQ(announced, u"1 Feld"_qs);
}

// The wizard receives the current action text and edits it in place. When the callback returns
// true, the control stores the result, so "Alt()" becomes "Alt() + 1".
TEST(LmxInspectable, TheFormulaWizardAndChangeNotices) {
  FakeDataWindow window;
  auto* control = new ProbeControl;
  window.Insert(*control);
  control->SetLmxName("Menge");
  control->SetOnChangeAction("Alt()");
  // Starts at 9 so that the 0 checked below must have come from the callback.
  uint8_t kind = 9;
  control->SetOnEditFormula([&](QWidget*, uint8_t Kind, QString& Text) {
    kind = Kind;
    Text += u" + 1"_qs;
    return true;
  });
  EXPECT_TRUE(control->SetValue(u"OnChangeAction"_qs, u"<Formel-Assistent>"_qs));
  EXPECT_EQ(control->GetOnChangeAction(), "Alt() + 1");
  EXPECT_EQ(kind, 0);
  std::vector<QString> notices;
  // Set only after the wizard has run, so that change is not among the notices counted below.
  control->SetOnActionChanged([&](QWidget*, const QString& Element, const QString& Property, const QString& Text) {
    notices.push_back(Element + u"|"_qs + Property + u"|"_qs + Text);
    return true;
  });
  // False leaves the setting of the value to the inspector, yet the notice has already been sent.
  // It carries the element name, the German property name and the new text.
  EXPECT_FALSE(control->SetValue(u"OnChangeAction"_qs, u"Neu()"_qs));
  EXPECT_FALSE(control->SetValue(u"Hint"_qs, u"x"_qs)); // no notice
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], u"Menge|BeimÄndern|Neu()"_qs);
}

// Covers what the inspector asks about a property before editing it: which button it shows,
// whether its text can be typed, and which values it offers. Without the matching callback the
// list is empty and the editor does nothing.
TEST(LmxInspectable, SharedButtonsReadOnlyAndEditors) {
  ProbeControl control;
  EXPECT_EQ(control.GetButtonType(u"Color"_qs), TLmxButtonType::Dialog);
  EXPECT_EQ(control.GetButtonType(u"Preset"_qs), TLmxButtonType::DropDown);
  EXPECT_EQ(control.GetButtonType(u"FontNo"_qs), TLmxButtonType::None);
  EXPECT_TRUE(control.GetReadOnly(u"FrameType"_qs));
  EXPECT_FALSE(control.GetReadOnly(u"Hint"_qs));
  EXPECT_TRUE(control.GetValuesList(u"Preset"_qs).isEmpty()); // no action-list callback
  bool callDefault = false;
  // With no text callback the control returns false and sets callDefault to true, which tells the
  // caller that the control did not handle the editing.
  EXPECT_FALSE(control.CallEditor(u"Hint"_qs, callDefault)); // no text callback: nothing
  EXPECT_TRUE(callDefault);
  control.SetOnEditText([](QWidget*, QString& Text) {
    Text = u"Neuer Hinweis"_qs;
    return true;
  });
  // The callback's text is written to the hint, and the hint is the widget's tool tip.
  EXPECT_TRUE(control.CallEditor(u"Hint"_qs, callDefault));
  EXPECT_EQ(control.toolTip(), u"Neuer Hinweis"_qs);
}
