// Element bodies read from bytes laid out by version, and written back.

#include <functional>

#include <gtest/gtest.h>

#include "forms/model/LmxMask.h"
#include "tests/forms/model/FormBytes.h"

namespace nvx::forms {
namespace {

using test::FormBytes;

// Reads one element body and checks that exactly the body was consumed.
std::unique_ptr<TLmxMaskElement> ReadBody(int16_t TypeCode, int16_t Version, const FormBytes& Body) {
  // CreateMaskElement returns null for etSubreport, and the result is dereferenced at once, so
  // pass only type codes that have an element class.
  auto element = CreateMaskElement(TypeCode);
  auto stream = test::StreamOf(Body.Bytes);
  element->ReadFromStream(*stream, Version);
  // A reader that stops early leaves Position below GetSize, so a field missed for this version
  // shows up even when no check looks at it. This is EXPECT because a gtest ASSERT cannot be used
  // in a function that returns a value.
  EXPECT_EQ(stream->Position(), stream->GetSize()) << "body not consumed exactly";
  return element;
}

// Gives the body alone. The type code is not part of it, which is why bodies read through an alias
// code can still compare equal.
std::vector<uint8_t> BodyOf(const TLmxMaskElement& Element) {
  ThvMemoryStream stream;
  Element.WriteToStream(stream);
  return test::BytesOf(stream);
}

// One row of the table below: Body appends the bytes as Version lays them out, and Check looks at
// the element read from them.
struct BodyCase {
  const char* Name;
  int16_t TypeCode;
  int16_t Version;
  std::function<void(FormBytes&)> Body;
  std::function<void(TLmxMaskElement&)> Check;
};

// A nested form with no pages, whose tail depends on Version. The connection cases append it after
// their own fields, so it has to be built for the same version as the body around it.
FormBytes EmptySubForm(int16_t Version) {
  FormBytes b;
  b.FormHead(0).FormTail(Version);
  return b;
}

// Each case is read at its own version and checked, then written at the current version and read
// again. A default filled in for an old version must therefore survive being stored as a real
// value.
TEST(LmxMaskElements, BodiesGetTheDefaultsOfTheirVersion) {
  const BodyCase cases[] = {
      {"connection 47: GridColor from Color, MasterName Form, empty action", etConnection, 47,
       [](FormBytes& b) {
         // No grid colour follows the strings here, so the element colour 0x00123456, the last
         // argument of Common, is what GridColor must take over.
         b.Common(47, "Tab1", 0, 24, 1, 0x00123456).Str("Orders").I16(255).Str("");
         b.Raw(EmptySubForm(47).Bytes);
       },
       [](TLmxMaskElement& e) {
         // The reference cast throws std::bad_cast on a wrong class, so it also checks what
         // CreateMaskElement built for the type code.
         auto& c = dynamic_cast<TLmxConnectionField&>(e);
         EXPECT_EQ(c.GridColor, 0x00123456u);
         EXPECT_EQ(c.MasterName, "Form");
         EXPECT_EQ(c.Action, TLmxMaskAction{});
         EXPECT_EQ(c.TableName, "Orders");
       }},
      {"connection 49: GridColor stored, still MasterName Form", etConnection, 49,
       [](FormBytes& b) {
         // The U32 is the stored grid colour. The nested form follows it directly, with neither a
         // master name nor an action in between.
         b.Common(49, "Tab1").Str("Orders").I16(3).Str("Nr").U32(0x00ABCDEF);
         b.Raw(EmptySubForm(49).Bytes);
       },
       [](TLmxMaskElement& e) {
         auto& c = dynamic_cast<TLmxConnectionField&>(e);
         EXPECT_EQ(c.GridColor, 0x00ABCDEFu);
         EXPECT_EQ(c.MasterName, "Form");
         EXPECT_EQ(c.Action.Kind, atNone);
       }},
      {"connection 57: an empty MasterName stays empty", etConnection, 57,
       [](FormBytes& b) {
         // The empty string after the U32 is the master name. It is present in the bytes, so the
         // reader must not replace it with the "Form" used for versions that lack it.
         b.Common(57, "Tab1").Str("Orders").I16(3).Str("").U32(0).Str("").Action(1, "Go");
         b.Raw(EmptySubForm(57).Bytes);
       },
       [](TLmxMaskElement& e) {
         auto& c = dynamic_cast<TLmxConnectionField&>(e);
         EXPECT_EQ(c.MasterName, "");
         EXPECT_EQ(c.Action, (TLmxMaskAction{atMacro, "Go"}));
       }},
      {"page control 55: ShowTabs stored, AlignClient and TabFontNo 0", etPageControl, 55,
       [](FormBytes& b) { b.Common(55, "Pc").I16(0).I16(1).PageHead("P1").I16(0); },
       [](TLmxMaskElement& e) {
         // After the common part come ShowTabs 0, a page count of 1, the page head and that page's
         // element count 0. The version 48 body below has only the page count, hence its ShowTabs
         // of -1.
         auto& p = dynamic_cast<TLmxPageControlElement&>(e);
         EXPECT_EQ(p.ShowTabs, 0);
         EXPECT_EQ(p.AlignClient, 0);
         EXPECT_EQ(p.TabFontNo, 0);
         // ASSERT leaves only this lambda, which keeps GetPage(0) from running without a page; the
         // round trip in the loop still follows.
         ASSERT_EQ(p.PageCount(), 1);
         EXPECT_EQ(p.GetPage(0).Name, "P1");
       }},
      {"page control 48: ShowTabs -1", etPageControl, 48,
       [](FormBytes& b) { b.Common(48, "Pc").I16(0); },
       [](TLmxMaskElement& e) { EXPECT_EQ(dynamic_cast<TLmxPageControlElement&>(e).ShowTabs, -1); }},
      {"timer 50: enabled", etTimer, 50, [](FormBytes& b) { b.Common(50, "T").I32(20).Action(1, "Tick"); },
       [](TLmxMaskElement& e) {
         // The interval comes right after the common part; the version 51 case has one more byte
         // before it, which holds Enabled.
         auto& t = dynamic_cast<TLmxTimerElement&>(e);
         EXPECT_EQ(t.Enabled, 1);
         EXPECT_EQ(t.Interval, 20);
       }},
      {"timer 51: Enabled stored", etTimer, 51, [](FormBytes& b) { b.Common(51, "T").U8(0).I32(5).Action(0, ""); },
       [](TLmxMaskElement& e) { EXPECT_EQ(dynamic_cast<TLmxTimerElement&>(e).Enabled, 0); }},
      {"memo 45: PlainText 1, WantReturns 0, ColorFocused white", etMemo, 45,
       [](FormBytes& b) { b.Common(45, "M", 1).Column("Notes").Str("mt").U8(0); },
       [](TLmxMaskElement& e) {
         auto& m = dynamic_cast<TLmxMemoField&>(e);
         EXPECT_EQ(m.PlainText, 1);
         EXPECT_EQ(m.WantReturns, 0);
         EXPECT_EQ(m.ColorFocused, 0x00FFFFFFu);
         EXPECT_EQ(m.AllowExport, 0);
         EXPECT_EQ(m.ColumnName, "Notes");
         // The text "dbl" is not written in this case but by the FormBytes helpers, as is "preset"
         // in the date/time case, so changing those helpers changes these expectations.
         EXPECT_EQ(m.OnEnter, (TLmxMaskAction{atMacro, "dbl"}));
       }},
      {"element below 45 gets left and top anchors; below 53 Visible from FrameCode", etLabel, 44,
       [](FormBytes& b) { b.Common(44, "L", 0, 1, -1).U8(1).U8(2).Str("Cap"); },
       [](TLmxMaskElement& e) {
         // The body stores anchors 1, and the reader adds 8 and 16, giving 25. The -1 passed after
         // it is the frame code that makes Visible 0.
         EXPECT_EQ(e.Anchors, 1 + 8 + 16);
         EXPECT_EQ(e.Visible, 0);
         EXPECT_EQ(dynamic_cast<TLmxLabelElement&>(e).Caption, "Cap");
       }},
      {"line: Orientation 7 reads as 0", etLine, 59, [](FormBytes& b) { b.Common(59, "Ln").I16(7).I16(2).I16(1); },
       [](TLmxMaskElement& e) {
         auto& l = dynamic_cast<TLmxLineElement&>(e);
         EXPECT_EQ(l.Orientation, 0);
         EXPECT_EQ(l.Style, 2);
         EXPECT_EQ(l.Direction, 1);
       }},
      {"expression: DecNum, formula kind 1", etExpression, 59,
       [](FormBytes& b) { b.Common(59, "F").U8(2).U8(1).I16(3).I16(1).Str("Preis*2"); },
       [](TLmxMaskElement& e) {
         // The bytes after the common part are alignment 2, one more byte, DecNum 3, formula kind
         // 1 and then the formula text.
         auto& x = dynamic_cast<TLmxExpressionElement&>(e);
         EXPECT_EQ(x.DecNum, 3);
         EXPECT_EQ(x.Formula, "Preis*2");
         EXPECT_EQ(x.Alignment, 2);
       }},
      {"date/time picker through alias -15", etDateTimeAlias, 59,
       [](FormBytes& b) {
         b.Common(59, "D").Column("Am").InputPart(59).U8(1).U8(0).U8(0).F64(45000.5).F64(0);
       },
       [](TLmxMaskElement& e) {
         // The alias picks the class, but the element carries the regular code etDateTime
         // afterwards. 45000.5 is exact in binary, so comparing with EXPECT_EQ is sound.
         auto& d = dynamic_cast<TLmxDateTimePickerField&>(e);
         EXPECT_EQ(d.TypeCode, etDateTime);
         EXPECT_EQ(d.MaxDateTime, 45000.5);
         EXPECT_EQ(d.TimePortion, 0);
         EXPECT_EQ(d.Preset, "preset");
       }},
      {"selection through alias 5: radio group", etRadioAlias, 59,
       [](FormBytes& b) { b.Common(59, "S", 4).Column("Art").InputPart(59).I32(2).Str("A").Str("B"); },
       [](TLmxMaskElement& e) {
         auto& s = dynamic_cast<TLmxSelectionField&>(e);
         EXPECT_EQ(s.TypeCode, etSelection);
         EXPECT_EQ(s.SubKind, 4);
         EXPECT_EQ(s.Choices, (std::vector<std::string>{"A", "B"}));
       }},
      {"card deck", etCard, 59,
       [](FormBytes& b) { b.Common(59, "C").Str("t1").Str("t2").I32(2).Str("one").Action(1, "a").Str("two").Action(2, "u"); },
       [](TLmxMaskElement& e) {
         // Captions and actions alternate in the stream but are held in two parallel lists, so
         // index 1 must pair "two" with the URL action "u".
         auto& c = dynamic_cast<TLmxCardElement&>(e);
         EXPECT_EQ(c.Captions, (std::vector<std::string>{"one", "two"}));
         EXPECT_EQ(c.CardActions[1], (TLmxMaskAction{atUrl, "u"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FormBytes body;
    c.Body(body);
    auto element = ReadBody(c.TypeCode, c.Version, body);
    c.Check(*element);
    // Written as version 59 and read back, the element says the same.
    const auto written = BodyOf(*element);
    FormBytes again;
    again.Raw(written);
    // Uses the element's own TypeCode rather than the case's, so an alias is read back under its
    // regular code, and kFormVersion because that is the layout just written.
    auto reread = ReadBody(element->TypeCode, kFormVersion, again);
    EXPECT_EQ(BodyOf(*reread), written);
    // Bodies of older versions gain fields when written, so only current ones can match their
    // input byte for byte. The line case is left out because its Orientation 7 was read as 0 and
    // is not written back as 7.
    if (c.Version == kFormVersion && c.TypeCode != etLine) {
      EXPECT_EQ(written, body.Bytes);
    }
  }
}

TEST(LmxMaskElements, InputFieldStoresOnlyTheCurrentCheckAndHelp) {
  TLmxInputField field;
  field.CheckKind = ckFloatRange;
  field.MinFloat = -1.5;
  field.MaxFloat = kNoFloatBound;
  field.Constraint = "never stored";
  field.ValueList = "never stored either";
  // The common and column parts as the field writes them; its own part from the layout.
  ThvMemoryStream common;
  // The qualified call bypasses virtual dispatch, so only the base class parts are written.
  field.TLmxMaskField::WriteToStream(common);
  FormBytes floats;
  // The values between the base parts and check kind 2 are those of a newly built TLmxInputField,
  // so a changed default in that class breaks this expectation.
  floats.Raw(test::BytesOf(common)).U32(clWindow).I16(0).U8(0).U8(1).I16(0).Str("").I16(2).F64(-1.5).F64(kNoFloatBound);
  floats.I16(0).U8(0).Str("").Str("").Str("");
  EXPECT_EQ(BodyOf(field), floats.Bytes) << "kind 2: two float64, no strings; help kind 0: no text";

  // The float bounds and the value list are still set in the field; only the kind decides what is
  // written. The element read back starts fresh, so whatever was not written shows as 0 or empty.
  field.CheckKind = ckConstraint;
  FormBytes body;
  body.Raw(BodyOf(field));
  auto reread = ReadBody(etInput, kFormVersion, body);
  auto& input = dynamic_cast<TLmxInputField&>(*reread);
  EXPECT_EQ(input.Constraint, "never stored");
  EXPECT_EQ(input.MinFloat, 0) << "switching to kind 3 drops the float bounds";
  EXPECT_EQ(input.MaxFloat, 0);
  EXPECT_EQ(input.ValueList, "");
}

TEST(LmxMaskElements, UnknownKindsAreRefusedWithTheirMessages) {
  struct Refusal {
    int16_t TypeCode;
    std::function<void(FormBytes&)> Body;
    // The text is in a single-byte encoding, with \xFC as one byte. The escape ends there because
    // the following "r" is not a hex digit.
    const char* Message;
  };
  // Each body ends with the unknown kind. A reader that went on past it would run out of bytes and
  // raise a different exception, which the catch below does not accept.
  const Refusal refusals[] = {
      {etExpression, [](FormBytes& b) { b.Common(59, "F").U8(0).U8(0).I16(1).I16(2); },
       "Unbekannter Typ f\xFCr automatischen Eintrag eines Formelelements."},
      {etInput, [](FormBytes& b) { b.Common(59, "I").Column("c").U32(0).I16(0).U8(0).U8(1).I16(0).Str("").I16(5); },
       "Unbekannter Typ f\xFCr Eingabekontrolle."},
      {etInput,
       [](FormBytes& b) { b.Common(59, "I").Column("c").U32(0).I16(0).U8(0).U8(1).I16(0).Str("").I16(0).I16(9); },
       "Unbekannter Typ f\xFCr Eingabekontrolle."},
      {etLogo, [](FormBytes& b) { b.Common(59, "L").I16(0).I16(3); }, "Unbekannter Bildtyp beim Laden eines Logos"},
  };
  for (const auto& r : refusals) {
    FormBytes body;
    r.Body(body);
    auto element = CreateMaskElement(r.TypeCode);
    auto stream = test::StreamOf(body.Bytes);
    try {
      element->ReadFromStream(*stream, kFormVersion);
      ADD_FAILURE() << "accepted: " << r.Message;
    } catch (const ELmxMask& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
  }
  EXPECT_THROW(CreateMaskElement(11), ELmxMask);
  // EXPECT_THROW above does not expose the message, and this block alone would pass if nothing
  // were thrown, so both are needed.
  try {
    CreateMaskElement(11);
  } catch (const ELmxMask& e) {
    EXPECT_EQ(e.Message(), "Unbekannter Typ f\xFCr Maskenelement 11.");
  }
  // This code is known but has no element: the result is null instead of an exception, and callers
  // have to test for it.
  EXPECT_EQ(CreateMaskElement(etSubreport), nullptr);
}

TEST(LmxMaskElements, FormattedTextIsHeldInChunksThatKeepACarriageReturnsLineFeed) {
  std::string text(600, 'x');
  text[254] = '\r';  // the 255th byte
  text[255] = '\n';
  FormBytes body;
  body.Common(59, "Ft").U8(0).U8(0).I32(600);
  body.Bytes.insert(body.Bytes.end(), text.begin(), text.end());
  auto element = ReadBody(etFormattedText, kFormVersion, body);
  auto& formatted = dynamic_cast<TLmxFormattedTextElement&>(*element);
  std::vector<size_t> sizes;
  for (const auto& line : formatted.Lines) sizes.push_back(line.size());
  // A chunk normally takes 255 bytes. The first would end on the carriage return at index 254, so
  // it also takes the line feed and has 256; then come 255, and 600 - 256 - 255 = 89.
  EXPECT_EQ(sizes, (std::vector<size_t>{256, 255, 89}));
  EXPECT_EQ(BodyOf(formatted), body.Bytes);
}

TEST(LmxMaskElements, MacroGlyphIsConsumedByItsOwnSize) {
  const auto glyph = test::SmallBitmap(5, 3);
  FormBytes with;
  // The -1 announces a glyph, whose bytes follow with no length in front, so the reader has to
  // take the size from the bitmap itself.
  with.Common(59, "Btn").I16(1).Str("Go").Str("Action.Run").Str("mt").I16(-1).Raw(glyph);
  auto button = ReadBody(etMacro, kFormVersion, with);
  auto& macro = dynamic_cast<TLmxMacroField&>(*button);
  EXPECT_EQ(macro.Glyph, glyph);
  EXPECT_EQ(macro.Action, (TLmxMaskAction{atMacro, "Action.Run"}));
  EXPECT_EQ(BodyOf(macro), with.Bytes);

  // Emptying the glyph is enough to change the flag that is written; there is no separate setting
  // to keep in step.
  macro.Glyph.clear();
  FormBytes without;
  without.Common(59, "Btn").I16(1).Str("Go").Str("Action.Run").Str("mt").I16(0);
  EXPECT_EQ(BodyOf(macro), without.Bytes) << "no glyph: flag 0 and nothing after it";

  // A glyph whose size runs past the stream is a read error, not a misread.
  FormBytes cut;
  cut.Common(59, "Btn").I16(1).Str("Go").Str("").Str("").I16(-1).Raw(glyph);
  cut.Bytes.resize(cut.Bytes.size() - 1);
  auto element = CreateMaskElement(etMacro);
  auto stream = test::StreamOf(cut.Bytes);
  EXPECT_THROW(element->ReadFromStream(*stream, kFormVersion), platform::EReadError);
}

TEST(LmxMaskElements, ClonesCopyEverySettingAndOwnTheirObjects) {
  TLmxPageControlElement control;
  for (const char* name : {"A", "B", "C"}) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = name;
    auto label = std::make_unique<TLmxLabelElement>();
    label->Caption = std::string("on ") + name;
    page->AddElement(std::move(label));
    control.AddPage(std::move(page));
  }
  auto copy = control.Clone();
  auto& pages = dynamic_cast<TLmxPageControlElement&>(*copy);
  ASSERT_EQ(pages.PageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Different addresses show that the pages themselves were copied, not shared with the
    // original.
    EXPECT_NE(&pages.GetPage(i), &control.GetPage(i));
    EXPECT_EQ(pages.GetPage(i).Name, control.GetPage(i).Name);
    EXPECT_EQ(dynamic_cast<TLmxLabelElement&>(pages.GetPage(i).GetElement(0)).Caption,
              dynamic_cast<TLmxLabelElement&>(control.GetPage(i).GetElement(0)).Caption);
  }

  TLmxLinkField bound;
  bound.ColumnName = "Kunde";
  bound.Visible = 0;
  // The check and help kinds must be set along with MaxInt and LookupTable. Only values of the
  // current kind are written, so otherwise the comparison of bodies could not notice that the
  // clone lost them.
  bound.CheckKind = ckIntRange;
  bound.MaxInt = 9;
  bound.LookupFormName = "KundenForm";
  bound.EntryHelpKind = ehLookup;
  bound.LookupTable = "Kunden";
  auto clone = bound.Clone();
  EXPECT_EQ(BodyOf(*clone), BodyOf(bound)) << "a copied bound field keeps its column and settings";
  EXPECT_EQ(clone->Visible, 0);
  EXPECT_THROW(clone->AssignElement(TLmxLabelElement()), platform::EInvalidCast);
}

// An element read takes from a control only what the control wrote
// differently from when it was built: its class, the fields the control
// does not show and a size the control cannot take stay as read.
TEST(LmxMaskElements, TakeChangesKeepsWhatTheControlLeftAlone) {
  TLmxAutoNoField read;
  read.Left = 13;
  read.Right = 314;
  read.Top = 11;
  read.Bottom = 78;
  read.InputWord = 7;
  read.LookupIndexName = "Datum";
  TLmxInputField built;  // the control writes an input field, in whole pixels, with a height of its own
  built.TypeCode = etInput;
  built.Left = 12;
  built.Right = 312;
  built.Top = 10;
  built.Bottom = 95;
  TLmxInputField now;
  // Starting from a copy of built means that only the fields set afterwards count as changes.
  now.AssignElement(built);
  now.TypeCode = etInput;
  // Top and Bottom both move by 20, so the height stays 85 and this counts as a move, not a
  // resize.
  now.Top = 30;
  now.Bottom = 115;
  now.Comment = "neu";

  read.TakeChanges(built, now);
  EXPECT_EQ(read.TypeCode, etAutoNo);
  EXPECT_EQ(read.InputWord, 7);
  EXPECT_EQ(read.LookupIndexName, "Datum");
  EXPECT_EQ(read.Comment, "neu");
  EXPECT_EQ(read.Left, 13) << "not moved sideways";
  EXPECT_EQ(read.Right, 314);
  EXPECT_EQ(read.Top, 30) << "moved, its size as read";
  // The element's own height 78 - 11 = 67 is kept below the new top: 30 + 67 = 97. The top is the
  // control's value itself, not the old 11 shifted by 20.
  EXPECT_EQ(read.Bottom, 97);
  now.Right = 400;
  read.TakeChanges(built, now);
  // The control's width went from 300 to 400 - 12 = 388. Its left edge did not change, so the
  // element keeps 13 and its right edge becomes 401, not 400.
  EXPECT_EQ(read.Right, 13 + 388) << "a new width is the control's";
}

} // namespace
} // namespace nvx::forms
