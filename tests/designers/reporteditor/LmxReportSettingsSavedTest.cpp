// The adapters' settings live in the report: set through the inspector's
// adapters, saved, and read back the same by a new editor on the file.

#include "tests/designers/reporteditor/ReportEditorFixture.h"

namespace reporteditortest {
namespace {

using namespace designers;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxViewKind;
using platform::ui::ModalDriver;

// Memo and Line stand for views 0 and 1 of band 0, so a report used with them must insert its
// views in that order.
enum class TObject { Memo, Line, Band, Page };

// The adapter the inspector shows for Object of the report laid out below.
TLmxReportAdapter& AdapterOf(ThvReportDesigner& Designer, TObject Object) {
  // The adapter depends on the selection, so each call first selects the object; the page has no
  // selection call of its own and is reached by clearing. Exactly one adapter is expected, as
  // front() relies on it.
  switch (Object) {
  case TObject::Memo: Designer.SelectView(0, 0); break;
  case TObject::Line: Designer.SelectView(0, 1); break;
  case TObject::Band: Designer.SelectBand(0); break;
  case TObject::Page: Designer.ClearSelection(); break;
  }
  EXPECT_EQ(Designer.Adapters().size(), 1u);
  return *Designer.Adapters().front();
}

// A property's text as the inspector shows it.
QString Shown(TLmxReportAdapter& Adapter, const QString& Property) {
  // The plain property text is the starting value and remains the answer wherever GetValue leaves
  // it alone, so properties with and without a list can be read the same way.
  QString text = Adapter.GetPropertyText(Property);
  Adapter.GetValue(Property, text);
  return text;
}

// One row is used three times: to set the value, to check it at once, and to check it again in the
// reopened editor. The texts are char16_t literals so that the table can be constexpr; the
// QStrings are made at run time.
struct TSettingCase {
  TObject Object;
  const char16_t* Property;
  const char16_t* Value;
  bool FromList; // chosen from the row's list (SetValue), else typed (SetPropertyText)
  // Kept apart from Value because a property may show another text than the one it was given; in
  // the rows below the two are equal.
  const char16_t* Shown;
};

// The rows are applied one after another to the same report. No object and property pair may
// appear twice, or the later row would overwrite the earlier one and the check after reopening
// would fail.
constexpr TSettingCase kSettings[] = {
    {TObject::Memo, u"FrameStyle", u"Striche", true, u"Striche"},
    {TObject::Memo, u"AlignInBand", u"Rechts", true, u"Rechts"},
    {TObject::Memo, u"VAlignment", u"Zentriert", true, u"Zentriert"},
    {TObject::Memo, u"DisplayFormat", u"#,##0.00", false, u"#,##0.00"},
    {TObject::Line, u"FrameStyle", u"StrichPunkt", true, u"StrichPunkt"},
    {TObject::Line, u"AlignInBand", u"Aufgelegt", true, u"Aufgelegt"},
    {TObject::Band, u"ChildBand", u"Unterbereich1", false, u"Unterbereich1"},
    {TObject::Band, u"Columns", u"3", false, u"3"},
    {TObject::Band, u"ColumnGap", u"18", false, u"18"},
    {TObject::Band, u"ColumnWidth", u"200", false, u"200"},
    {TObject::Page, u"MarginsAdjust", u"True", false, u"True"},
};

class ReportSettingsSavedTest : public ReportEditorFixture {
protected:
  void TearDown() override {
    // Neither test here queues an answer, so a single question or dialog while setting, saving or
    // reopening fails the test.
    EXPECT_EQ(driver_.Unanswered(), 0) << "a question or dialog nobody expected";
    EXPECT_EQ(driver_.PendingAnswers(), 0u) << "a question or dialog that never came";
  }
  ModalDriver driver_;
};

TEST_F(ReportSettingsSavedTest, SettingsSetThroughTheAdaptersReadBackAfterReopening) {
  auto form = Open(ReportFile());
  ASSERT_NE(form, nullptr);
  ThvReportDesigner& d = form->Designer();
  // The band comes first because the views are inserted into band 0. The text then becomes view 0
  // and the line view 1, as AdapterOf expects.
  d.InsertBand(TLmxBandKind::MasterData);
  d.InsertView(TLmxViewKind::Text, 0, {10, 3}, u"[KUNDEN.Name]"_qs);
  d.InsertView(TLmxViewKind::Line, 0, {0, 30});
  for (const TSettingCase& c : kSettings) {
    const QString property = QString::fromUtf16(c.Property);
    TLmxReportAdapter& adapter = AdapterOf(d, c.Object);
    const QString value = QString::fromUtf16(c.Value);
    EXPECT_TRUE(c.FromList ? adapter.SetValue(property, value) : adapter.SetPropertyText(property, value))
        << property.toStdString();
    // The object is selected again and its adapter fetched anew, so the text is read from the
    // report's present state and not through the reference used for setting.
    EXPECT_EQ(Shown(AdapterOf(d, c.Object), property), QString::fromUtf16(c.Shown)) << property.toStdString();
  }
  form->SaveReport(ReportFile());
  const std::vector<uint8_t> saved = FileBytes(ReportFile());
  ASSERT_GT(saved.size(), 20u);
  // Offset 12 is 8 header bytes plus two empty strings of 2 length bytes each. The length 8 is
  // given because the expected bytes end in a zero.
  EXPECT_EQ(std::string(saved.begin() + 12, saved.begin() + 20), std::string("NVXRST\x03\x00", 8))
      << "the stream that holds the settings";

  auto reopened = Open(ReportFile());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->Report(), form->Report());
  for (const TSettingCase& c : kSettings) {
    const QString property = QString::fromUtf16(c.Property);
    // Comparing with the table, and not only with the first editor, also catches a setting that is
    // missing from both reports.
    EXPECT_EQ(Shown(AdapterOf(reopened->Designer(), c.Object), property), QString::fromUtf16(c.Shown))
        << "reopened: " << property.toStdString();
  }
  // Selecting objects and reading their properties must not count as a change.
  EXPECT_FALSE(reopened->IsModified());
  reopened->close();
  form->close();
}

TEST_F(ReportSettingsSavedTest, BandColumnsOutOfRangeAreRefused) {
  auto form = Open(ReportFile());
  ASSERT_NE(form, nullptr);
  ThvReportDesigner& d = form->Designer();
  d.InsertBand(TLmxBandKind::MasterData);
  // Columns is tried on both sides, 0 and 101, while the test above sets 3 with success; the gap
  // and the width are tried with negative values.
  const struct {
    const char16_t* Property;
    const char16_t* Value;
  } refused[] = {{u"Columns", u"0"}, {u"Columns", u"101"}, {u"ColumnGap", u"-1"}, {u"ColumnWidth", u"-18"}};
  for (const auto& c : refused) {
    const QString property = QString::fromUtf16(c.Property);
    TLmxReportAdapter& band = AdapterOf(d, TObject::Band);
    // The old text is taken first to show that a refused value is dropped and not clamped: after
    // 101 the column count must still be the old one, not the nearest allowed one.
    const QString before = band.GetPropertyText(property);
    EXPECT_FALSE(band.SetPropertyText(property, QString::fromUtf16(c.Value))) << property.toStdString();
    EXPECT_EQ(band.GetPropertyText(property), before) << property.toStdString();
  }
  form->SaveReport(ReportFile());
  auto reopened = Open(ReportFile());
  ASSERT_NE(reopened, nullptr) << "what the editor keeps can be read back";
  EXPECT_EQ(reopened->Report(), form->Report());
  reopened->close();
  form->close();
}

} // namespace
} // namespace reporteditortest
