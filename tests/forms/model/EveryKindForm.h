#pragma once
// A form file with every element kind, page kind and kept field, as a given
// version stores it, built from the layout tables with FormBytes (not by the
// code under test). Its column elements are bound to the sample project's
// table Kunden and its embedded table to Rechnungen. Positions are spread
// and odd, so that a round trip through pixels would show.
//
//   page 1 "Seite 1" (form page): every element kind once (selection twice,
//     as combo box and radio group), an embedded table with a sub-form of
//     two pages, and a page control whose two pages hold the elements
//     without a control (HTML command, card deck, formatted text, format
//     marker) beside an input, a link and an auto-number field;
//   page 2 "Gruppe" (group page, expression "Kunden.Ort");
//   page 3 "Seite 3" (form page);
//   page 4 "Kopf" (a section of an old report layout, kind 3).
// Every kept field (MacroText, PictureText, MemoText, InputWord, AdlWord,
// GridColor, CardText1/2, PageWord1/2, PageByte, ElementByte) and every
// input-field text (PatternText, Comment, LookupFilter, LookupIndexName) is
// set to a value of its own where the version stores it; the memo field
// wants returns.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/forms/model/FormBytes.h"

namespace nvx::forms::test {

inline constexpr int kEveryKindElementCount = 43;  // outside the embedded table's sub-form

class TEveryKindForm {
public:
  explicit TEveryKindForm(int16_t Version) : version_(Version) {}

  std::vector<uint8_t> File() {
    b_.FileHead(version_).FormHead(4);
    FormPage();
    GroupPage();
    LastPage();
    SectionPage();
    b_.FormTail(version_);
    return b_.Bytes;
  }

private:
  // The common part at a position of its own.
  FormBytes& Common(FormBytes& B, int16_t TypeCode, int16_t SubKind = 0, int16_t Anchors = 24) {
    const int n = ++serial_;
    const auto left = static_cast<int16_t>(13 + 37 * (n % 9));
    const auto top = static_cast<int16_t>(11 + 53 * (n % 11));
    B.I16(TypeCode).Str("E" + std::to_string(n)).Str("Hinweis " + std::to_string(n)).I16(Anchors).I16(SubKind);
    B.I16(left).I16(top).I16(static_cast<int16_t>(left + 301)).I16(static_cast<int16_t>(top + 67));
    B.I16(n % 3 == 0 ? 8 : 1).U32(n % 4 == 0 ? 0x00336699u : 0xFF000000u).I16(0).U8(static_cast<uint8_t>(n));
    if (version_ >= 53) B.U8(1);
    return B;
  }
  FormBytes& Column(FormBytes& B, const char* Name) {
    return B.Str(Name).U8(0).I16(0).Str("").Action(0, "").Action(atMacro, "Modul.Doppel").Action(0, "").Action(0, "");
  }
  // An input field's part: InputWord 7, a pattern check and a lookup.
  FormBytes& Input(FormBytes& B, int16_t TypeCode, const char* ColumnName, int16_t SubKind = 0) {
    Column(Common(B, TypeCode, SubKind), ColumnName);
    if (version_ >= 55) B.U32(0x00EEFFEE);
    B.I16(7).U8(1).U8(2).I16(1).Str("Vorgabe").Str("Preset");
    B.I16(ckPattern).Str("000").Str("Drei Ziffern");
    B.I16(ehLookup).Str("Rechnungen").Str("Rechnungsformular").Str("Nr;Datum");
    B.U8(0);
    if (version_ >= 45) B.Str("Kommentar").Str("Betrag > 0").Str("Datum");
    return B;
  }
  void Label(FormBytes& B, const char* Caption) { Common(B, etLabel).U8(1).U8(1).Str(Caption); }
  void FormattedText(FormBytes& B) { Common(B, etFormattedText).U8(0).U8(2).I32(4).U8('a').U8(13).U8('b').U8('c'); }
  void Card(FormBytes& B) {
    Common(B, etCard).Str("Kartentext 1").Str("Kartentext 2").I32(2);
    B.Str("Karte 1").Action(atMacro, "Modul.Karte1").Str("Karte 2").Action(atUrl, "http://example.org/");
  }
  void HtmlCommand(FormBytes& B) { Common(B, etHTMLCommand).Str("<b>fett</b>"); }
  void FormatMarker(FormBytes& B) { Common(B, etFormat); }
  void Link(FormBytes& B, int16_t TypeCode, const char* ColumnName, const char* FormName, int16_t AdlWord) {
    Input(B, TypeCode, ColumnName).Str(FormName).I16(AdlWord);
  }

  // A page record (with its PageType word when Typed) and its elements.
  void Page(const char* Name, int16_t PageType, const std::vector<std::function<void(FormBytes&)>>& Adds,
            const char* GroupExpression = nullptr, bool Typed = true) {
    FormBytes elements;
    for (const auto& add : Adds) add(elements);
    if (Typed) b_.I16(PageType);
    b_.Str(Name).I16(1007).I16(733).U32(0xFF00000F).I16(3).I16(4).Str(PageType == ptFormPage ? "" : "1 = 1").U8(9);
    const bool elementsInPage = version_ >= 48;
    if (elementsInPage) b_.I16(static_cast<int16_t>(Adds.size())).Raw(elements.Bytes);
    if (GroupExpression != nullptr) b_.Str(GroupExpression);
    if (!elementsInPage) b_.I16(static_cast<int16_t>(Adds.size())).Raw(elements.Bytes);
  }

  void FormPage() {
    using Add = std::function<void(FormBytes&)>;
    const std::vector<Add> adds = {
        [&](FormBytes& B) { Label(B, "Beschriftung"); },
        [&](FormBytes& B) { Common(B, etFrame).U8(0).U8(0).Str("Rahmen"); },
        [&](FormBytes& B) { Common(B, etExpression).U8(2).U8(1).I16(2).I16(1).Str("Kunden.Name"); },
        [&](FormBytes& B) { Common(B, etReference).U8(0).U8(1).I16(1).I16(1).Str("'Web'").Action(atUrl, "http://example.org/"); },
        [&](FormBytes& B) { FormattedText(B); },
        [&](FormBytes& B) { Common(B, etLine).I16(2).I16(1).I16(1); },
        [&](FormBytes& B) {
          Common(B, etMacro).I16(1).Str("Los").Str("Modul.Los").Str("Makrotext").I16(-1).Raw(SmallBitmap(3, 2));
        },
        [&](FormBytes& B) { Common(B, etLogo).I16(1).I16(1).Str("bilder\\logo.bmp").Action(0, ""); },
        [&](FormBytes& B) {
          Common(B, etLogo).I16(2).I16(2);
          if (version_ >= 54) B.Str("bmp");
          B.Raw(SmallBitmap(2, 2)).Action(atUrl, "http://example.org/logo");
        },
        [&](FormBytes& B) { Card(B); },
        [&](FormBytes& B) {
          Common(B, etTimer);
          if (version_ >= 51) B.U8(1);
          B.I32(50).Action(atMacro, "Modul.Tick");
        },
        [&](FormBytes& B) { HtmlCommand(B); },
        [&](FormBytes& B) { FormatMarker(B); },
        [&](FormBytes& B) { Input(B, etInput, "Name"); },
        [&](FormBytes& B) { Link(B, etLink, "Vorname", "Kundenformular", 3); },
        [&](FormBytes& B) { Link(B, etRelation, "Ort", "Rechnungsformular", 5); },
        [&](FormBytes& B) { Input(B, etSelection, "Ort", 5).I32(2).Str("K\xF6ln").Str("Aachen"); },
        [&](FormBytes& B) { Input(B, etSelection, "Ort", 4).I32(3).Str("eins").Str("zwei").Str("drei"); },
        [&](FormBytes& B) { Input(B, etAutoNo, "Nr"); },
        [&](FormBytes& B) { Input(B, etYesNo, "Vorname", 3).Str("Bezahlt"); },
        [&](FormBytes& B) { Input(B, etDateTime, "Geburtstag").U8(1).U8(0).U8(1).F64(50000.5).F64(1000.25); },
        [&](FormBytes& B) {
          Column(Common(B, etMemo, 1), "Notiz").Str("Memotext").U8(0);
          if (version_ >= 46) B.U8(0);
          if (version_ >= 55) B.U8(1).U32(0x00F0F0F0);
        },
        [&](FormBytes& B) { Column(Common(B, etPicture, 1), "Bild").Str("Bildtext").I16(1).U8(0); },
        [&](FormBytes& B) { EmbeddedTable(B); },
        [&](FormBytes& B) { PageControl(B); },
    };
    Page("Seite 1", ptFormPage, adds);
  }

  void EmbeddedTable(FormBytes& B) {
    Common(B, etConnection).Str("Rechnungen").I16(255).Str("Nr");
    if (version_ >= 48) B.U32(0x00445566);
    if (version_ >= 50) B.Str("Form").Action(atMacro, "Modul.Betreten");
    B.FormHead(2);
    for (const char* page : {"Titel", "Felder"}) {
      B.PageHead(page, ptFormPage).I16(1);
      if (page[0] == 'T')
        Common(B, etLabel).U8(0).U8(0).Str("Datum");
      else
        Input(B, etInput, "Datum");
    }
    B.FormTail(version_);
  }

  void PageControl(FormBytes& B) {
    Common(B, etPageControl, 0, 24 | akRight);
    if (version_ >= 49) B.I16(0);
    if (version_ >= 56) B.U8(1);
    if (version_ >= 58) B.I32(2);
    B.I16(2);
    FormBytes first;
    Label(first, "Innen");
    HtmlCommand(first);
    Card(first);
    FormattedText(first);
    FormatMarker(first);
    Input(first, etInput, "Name");
    B.PageHead("Reiter 1").I16(6).Raw(first.Bytes);
    FormBytes second;
    Link(second, etLink, "Vorname", "", 0);
    Input(second, etAutoNo, "Nr");
    HtmlCommand(second);
    B.PageHead("Reiter 2").I16(3).Raw(second.Bytes);
  }

  void GroupPage() {
    using Add = std::function<void(FormBytes&)>;
    Page("Gruppe", ptGroupPage,
         std::vector<Add>{[&](FormBytes& B) { Label(B, "Gruppenkopf"); }, [&](FormBytes& B) { HtmlCommand(B); },
                          [&](FormBytes& B) { FormattedText(B); }, [&](FormBytes& B) { Input(B, etInput, "Ort"); },
                          [&](FormBytes& B) { FormatMarker(B); }},
         "Kunden.Ort");
  }

  void LastPage() {
    using Add = std::function<void(FormBytes&)>;
    Page("Seite 3", ptFormPage,
         std::vector<Add>{[&](FormBytes& B) { Card(B); },
                          [&](FormBytes& B) { Input(B, etSelection, "Ort", 5).I32(1).Str("Aachen"); },
                          [&](FormBytes& B) { Label(B, "Ende"); }});
  }

  // A section of an old report layout (page kinds 2 to 7).
  void SectionPage() {
    using Add = std::function<void(FormBytes&)>;
    Page("Kopf", 3, std::vector<Add>{[&](FormBytes& B) { Label(B, "Berichtskopf"); }});
  }

  int16_t version_;
  int serial_ = 0;
  FormBytes b_;
};

inline std::vector<uint8_t> EveryKindFormFile(int16_t Version) { return TEveryKindForm(Version).File(); }

} // namespace nvx::forms::test
