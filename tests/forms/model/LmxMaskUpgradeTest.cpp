// Old forms brought up to date: input masks, yes/no alignments, element names.

#include <gtest/gtest.h>

#include "forms/model/LmxMask.h"
#include "tests/forms/model/FormBytes.h"

namespace nvx::forms {
namespace {

using test::FormBytes;

TEST(LmxMaskUpgrade, OldInputMasksBecomeEditMasks) {
  const struct {
    const char* Old;
    const char* New;
  } masks[] = {
      {"##.##.####", "00.00.0000"}, {"&???", ">L<LLL"}, {"!@@", ">C<CC"},  {"&&", ">LL<"},
      {"(;#)", "(\\#)"},           {";!#", "\\!0"},     {"##:##", "00\\:00"}, {"a;;b", "\\a\\\\b"},
      {"<>", "\\\\<\\\\>"},         {"", ""},           {"9/L_c", "\\9\\/\\L\\_\\c"},
  };
  for (const auto& m : masks) EXPECT_EQ(ConvertInputMask(m.Old), m.New) << m.Old;
}

// A version-Version form with one page holding the given element bodies.
std::vector<uint8_t> OnePageForm(int16_t Version, const std::vector<FormBytes>& Elements) {
  FormBytes b;
  // Only the tail is written according to Version. The element bodies are taken as they are, so
  // the caller must have made them for a layout that the reader accepts at that version.
  b.FormHead(1).PageHead("Seite", 0);
  // A form page has no tail: its elements come right after the record in every version.
  b.I16(static_cast<int16_t>(Elements.size()));
  for (const auto& e : Elements) b.Raw(e.Bytes);
  b.FormTail(Version);
  return b.Bytes;
}

FormBytes Input(int16_t Version, std::string_view Name, uint8_t Alignment = 0, int16_t TypeCode = etInput) {
  FormBytes b;
  b.I16(TypeCode).Common(Version, Name, TypeCode == etYesNo ? 3 : 0).Column("c").InputPart(Version, Alignment);
  // A yes/no field has the record of an input field followed by one more string. Without it the
  // reader would take the start of the next element for that string.
  if (TypeCode == etYesNo) b.Str("Ja?");
  return b;
}

TEST(LmxMaskUpgrade, Version43SwapsYesNoAlignmentsAndConvertsPatterns) {
  // This field is put together by hand because a pattern check follows its input part: the check's
  // code, then the old mask and the message, which Input does not write.
  FormBytes pattern;
  pattern.I16(etInput).Common(43, "Datum").Column("d").I16(0).U8(0).U8(1).I16(0).Str("");
  pattern.I16(ckPattern).Str("##.##.####").Str("Datum eingeben").I16(0).U8(0);
  TLmxMask form;
  auto stream = test::StreamOf(
      OnePageForm(43, {Input(43, "Links", 0, etYesNo), Input(43, "Mitte", 1, etYesNo), Input(43, "Rechts", 2, etYesNo),
                       Input(43, "Feld", 0), pattern}));
  // The version is handed in by the caller, and it has to agree with the one the bytes were built
  // for, since it decides both the layout and the upgrade steps.
  form.ReadFromStream(*stream, 43);
  const auto alignment = [&](const char* name) { return dynamic_cast<TLmxInputField*>(form.FindElement(name))->Alignment; };
  // Below version 44 a yes/no field's 0 and 2 trade places and 1 stays, so 0 is read as 2 and 2 as
  // 0.
  EXPECT_EQ(alignment("Links"), 2);
  EXPECT_EQ(alignment("Mitte"), 1);
  EXPECT_EQ(alignment("Rechts"), 0);
  EXPECT_EQ(alignment("Feld"), 0) << "only yes/no fields are swapped";
  EXPECT_EQ(dynamic_cast<TLmxInputField*>(form.FindElement("Datum"))->Pattern, "00.00.0000");
  EXPECT_EQ(form.ShowSortOrderBox, 0);

  // From version 44 on nothing is swapped or converted.
  TLmxMask later;
  auto laterStream = test::StreamOf(OnePageForm(44, {Input(44, "Links", 0, etYesNo)}));
  later.ReadFromStream(*laterStream, 44);
  EXPECT_EQ(dynamic_cast<TLmxInputField*>(later.FindElement("Links"))->Alignment, 0);
}

TEST(LmxMaskUpgrade, NamesBecomeUniqueIdentifiersBelowVersion59) {
  // The third case shows that a generated name is checked against the whole form: the empty name
  // comes first, yet it gets number 2 because a later element already holds number 1. In the
  // fourth, repairing "_Feld" changes nothing, so the search finds the element itself and the name
  // counts as taken.
  const struct {
    const char* Case;
    std::vector<std::string> Names;
    std::vector<std::string> Expected;
  } cases[] = {
      {"a blank is repaired", {"Kunden Nr"}, {"Kunden_Nr"}},
      {"a taken repair gets a generated name", {"Kunden_Nr", "Kunden Nr"}, {"Kunden_Nr", "Alphanummerisch1"}},
      {"an empty name gets a generated one", {"", "Alphanummerisch1"}, {"Alphanummerisch2", "Alphanummerisch1"}},
      {"a repair that finds itself gets a generated name", {"_Feld"}, {"Alphanummerisch1"}},
      {"the repaired name is compared without case", {"KUNDEN_NR", "kunden nr"}, {"KUNDEN_NR", "Alphanummerisch1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    std::vector<FormBytes> elements;
    for (const auto& name : c.Names) elements.push_back(Input(58, name));
    TLmxMask form;
    auto stream = test::StreamOf(OnePageForm(58, elements));
    form.ReadFromStream(*stream, 58);
    std::vector<std::string> names;
    // The names are compared in element order, so the test also shows that the upgrade leaves the
    // order of the elements alone.
    for (const auto& e : form.GetPage(0).Elements) names.push_back(e->Name);
    EXPECT_EQ(names, c.Expected);

    TLmxMask current;
    // The same bodies, made for version 58, are used again with a version 59 tail. This works only
    // as long as the element layout is alike in both versions.
    auto currentStream = test::StreamOf(OnePageForm(59, elements));
    current.ReadFromStream(*currentStream, kFormVersion);
    std::vector<std::string> kept;
    for (const auto& e : current.GetPage(0).Elements) kept.push_back(e->Name);
    EXPECT_EQ(kept, c.Names) << "a version-59 form keeps its names";
  }
}

TEST(LmxMaskUpgrade, NamesInsidePageControlsAreUniqueAgainstTheWholeForm) {
  FormBytes control;
  // The page control announces one page, whose head follows, then that page's element count and
  // the nested input. Its repaired name Kunden_Nr is already held by an element outside the
  // control, so a generated name is expected.
  control.I16(etPageControl).Common(58, "Reiter").I16(-1).U8(0).I32(0).I16(1).PageHead("P");
  control.I16(1).Raw(Input(58, "Kunden Nr").Bytes);
  TLmxMask form;
  auto stream = test::StreamOf(OnePageForm(58, {Input(58, "Kunden_Nr"), control}));
  form.ReadFromStream(*stream, 58);
  auto& inner = dynamic_cast<TLmxPageControlElement&>(form.GetPage(0).GetElement(1)).GetPage(0).GetElement(0);
  EXPECT_EQ(inner.Name, "Alphanummerisch1");
}

} // namespace
} // namespace nvx::forms
