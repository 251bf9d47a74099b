/*
 * Tests how the controls appear to the script language: as classes with numbered members, as
 * objects behind handles, and as class names derived from form elements. A RecordingScriptHost
 * stands in for the language. It records declared and removed classes, holds the registered
 * objects and passes Read, Write and Call on to the control. A control must be registered before
 * its handle can be used, and unregistering it sets the handle back to 0.
 */
#include <gtest/gtest.h>

#include "../support/ProbeControl.h"
#include "../support/RecordingScriptHost.h"
#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxLanguage.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiPpi.h"

using namespace controls;
using controls::test::ProbeControl;
using controls::test::RecordingScriptHost;

// A class names its parent, so parents must be declared before the classes derived from them:
// "Label" comes before "CalcLabel" and "CalcLabel" before "Reference". Removal runs the other way,
// so that no class loses its parent while it still exists.
TEST(LmxLanguage, ControlAndNineteenClassesAreDeclaredInOrderAndRemovedChildrenFirst) {
  RecordingScriptHost host;
  DeclareControlClasses(host);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Control", ""},           {"Label", "Control"},       {"CalcLabel", "Label"},      {"Reference", "CalcLabel"},
      {"Edit", "Control"},       {"DateTimePicker", "Control"}, {"DataGrid", "Control"}, {"CheckBox", "Control"},
      {"ComboBox", "Control"},   {"Frame", "Control"},       {"TabSheet", "Control"},     {"PageControl", "Control"},
      {"Button", "Control"},     {"Memo", "Control"},        {"RadioGroup", "Control"},   {"LookupTable", "Control"},
      {"MultiLinkEdit", "Control"}, {"Timer", "Control"},    {"Image", "Control"},        {"Line", "Control"}};
  ASSERT_EQ(host.declared.size(), expected.size());
  // The order is compared position by position. A class inserted in the middle therefore fails
  // here even if its own declaration is correct.
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(host.declared[i].Name, expected[i].first);
    EXPECT_EQ(host.declared[i].Parent, expected[i].second);
    // The seven common members first, unchanged.
    ASSERT_GE(host.declared[i].Members.size(), 7u);
    // std::equal compares only as many entries as there are common members, so a class may add its
    // own after them. The size check before it keeps the comparison within the class's list.
    EXPECT_TRUE(std::equal(CommonControlMembers().begin(), CommonControlMembers().end(),
                           host.declared[i].Members.begin()));
  }
  EXPECT_EQ(host.declared[0].Members[6], (TLmxMemberDecl{7, "Hint", "String"}));
  EXPECT_EQ(host.declared[1].Members.back(), (TLmxMemberDecl{8, "Text", "String"}));
  EXPECT_EQ(host.declared[2].Members.back(), (TLmxMemberDecl{12, "Formula", "String"}));
  // Eight are the seven common members and Formula. A class lists its own additions and the common
  // ones, but not what its parent added.
  EXPECT_EQ(host.declared[2].Members.size(), 8u); // "Text" comes from the parent "Label"
  EXPECT_EQ(host.declared[3].Members.back(), (TLmxMemberDecl{13, "OnClick", "String"}));
  EXPECT_EQ(host.declared[4].Members.back(), (TLmxMemberDecl{8, "Text", "String"}));
  EXPECT_EQ(host.declared[7].Members.back(), (TLmxMemberDecl{11, "Checked", "Integer"}));

  UndeclareControlClasses(host);
  // Control and the nineteen classes derived from it.
  ASSERT_EQ(host.removed.size(), 20u);
  EXPECT_EQ(host.removed.back(), "Control");
  EXPECT_EQ(host.removed.front(), "Line");
}

TEST(LmxLanguage, CommonMembersReadAndWriteTheControl) {
  // Fixes the resolution while the test runs, so the scaled values below do not depend on the
  // screen.
  platform::ui::TUiPpiOverride ppi(96);
  RecordingScriptHost host;
  QWidget page;
  ProbeControl control(&page);
  control.setGeometry(ScaleX(120), ScaleY(24), ScaleX(240), ScaleY(60));
  control.RegisterEasyObject(host);
  const int32_t handle = control.GetEasyObject();
  // 0 stands for no object, so a registered control must have a handle other than that.
  ASSERT_NE(handle, 0);
  EXPECT_EQ(host.objects.at(handle).ClassName, "Edit");

  EXPECT_EQ(host.Read(handle, 5), TLmxValue(int64_t{96})); // 240 form units at 96 ppi
  // Member 3 is the left edge: 120 form units give 48 pixels, by the same factor that turns 240
  // into 96 for the width.
  EXPECT_EQ(host.Read(handle, 3), TLmxValue(int64_t{48}));
  EXPECT_EQ(host.Write(handle, 6, int64_t{30}), 0);
  EXPECT_EQ(control.height(), 30);
  // Positions may be negative, so the sign must survive both the write and the read.
  EXPECT_EQ(host.Write(handle, 4, int64_t{-7}), 0);
  EXPECT_EQ(host.Read(handle, 4), TLmxValue(int64_t{-7}));

  control.hide();
  EXPECT_EQ(host.Read(handle, 2), TLmxValue(int64_t{0}));
  // 256 is 0x100, whose lowest byte is 0, so the control stays hidden although the number is not
  // zero. The 5 written next has a lowest byte other than 0 and shows it.
  EXPECT_EQ(host.Write(handle, 2, int64_t{256}), 0); // only the lowest byte counts
  EXPECT_TRUE(control.isHidden());
  EXPECT_EQ(host.Write(handle, 2, int64_t{5}), 0);
  // isHidden is asked and not isVisible, because the page is never shown and a child of a hidden
  // parent does not count as visible.
  EXPECT_FALSE(control.isHidden());

  EXPECT_EQ(host.Write(handle, 7, std::u16string(u"Hilfe")), 0);
  EXPECT_EQ(host.Read(handle, 7), TLmxValue(std::u16string(u"Hilfe")));
  EXPECT_EQ(host.Write(handle, 1, int64_t{0xFF}), 0);
  EXPECT_EQ(host.Read(handle, 1), TLmxValue(int64_t{0xFF}));

  control.UnregisterEasyObject(host);
  EXPECT_EQ(control.GetEasyObject(), 0);
  EXPECT_TRUE(host.objects.empty());
}

// Reading member 0 takes the host's pending message and clears it. The second read gives an empty
// text, which is still a text value and not the empty TLmxValue.
TEST(LmxLanguage, ThePendingMessageIsHandedOverOnce) {
  RecordingScriptHost host;
  ProbeControl control;
  control.RegisterEasyObject(host);
  host.pending = u"Ungültiges Datum";
  EXPECT_EQ(host.Read(control.GetEasyObject(), 0), TLmxValue(std::u16string(u"Ungültiges Datum")));
  EXPECT_EQ(host.Read(control.GetEasyObject(), 0), TLmxValue(std::u16string()));
  control.UnregisterEasyObject(host);
}

// The kind is checked before anything is changed: a text for the width, a number for the hint and
// no value at all for the visibility each give kLmxWrongValueKind, and the control keeps its width
// and hint.
TEST(LmxLanguage, AValueOfTheWrongKindIsAnErrorAndChangesNothing) {
  RecordingScriptHost host;
  QWidget page;
  ProbeControl control(&page);
  control.resize(40, 20);
  control.setToolTip(u"alt"_qs);
  control.RegisterEasyObject(host);
  const int32_t handle = control.GetEasyObject();
  EXPECT_EQ(host.Write(handle, 5, std::u16string(u"breit")), kLmxWrongValueKind);
  EXPECT_EQ(host.Write(handle, 7, int64_t{12}), kLmxWrongValueKind);
  EXPECT_EQ(host.Write(handle, 2, TLmxValue()), kLmxWrongValueKind);
  EXPECT_EQ(control.width(), 40);
  EXPECT_EQ(control.toolTip(), u"alt"_qs);
  // A member the class does not have: nothing, result 0, the output as prepared.
  TLmxMemberCall record;
  // Set to -1 beforehand, so that an output the call has not touched can be told from one set to 0
  // or emptied.
  record.Output = int64_t{-1};
  EXPECT_EQ(host.Call(handle, kLmxRead, 42, record), 0);
  EXPECT_EQ(record.Output, TLmxValue(int64_t{-1}));
  control.UnregisterEasyObject(host);
}

// The class name depends first on the type code. For some codes the sub-kind or the entry help
// then decides: type 1 is an "Edit", but a "ComboBox" with entry help 2 and a "LookupTable" with
// 4. Codes without a class of their own, such as 99, give the base class "Control".
TEST(LmxLanguage, ControlTypeNamesByElement) {
  struct Case {
    int16_t TypeCode;
    int16_t SubKind;
    int16_t EntryHelp;
    const char* Expected;
  };
  const Case cases[] = {
      {1, 0, 0, "Edit"},        {1, 0, 2, "ComboBox"},     {1, 0, 4, "LookupTable"},  {2, 2, 0, "Button"},
      {2, 0, 0, "Image"},       {3, 3, 0, "CheckBox"},     {3, 1, 0, "ComboBox"},     {4, 5, 0, "ComboBox"},
      {5, 0, 0, "RadioGroup"},  {6, 0, 0, "LookupTable"},  {7, 0, 0, "DateTimePicker"}, {8, 0, 0, "Control"},
      {9, 2, 0, "Button"},      {9, 0, 0, "Memo"},         {10, 0, 0, "MultiLinkEdit"}, {-1, 0, 0, "DataGrid"},
      {-2, 0, 0, "Frame"},      {-3, 0, 0, "Label"},       {-4, 0, 0, "CalcLabel"},   {-5, 0, 0, "Image"},
      {-6, 0, 0, "Button"},     {-9, 0, 0, "Line"},        {-10, 0, 0, "Reference"},  {-13, 0, 0, "Timer"},
      {-16, 0, 0, "PageControl"}, {-11, 0, 0, "Control"},  {99, 0, 0, "Control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.TypeCode);
    EXPECT_EQ(GetControlTypeName(c.TypeCode, c.SubKind, c.EntryHelp), c.Expected);
  }
  // From elements: an auto-number field's element is a "Control".
  EXPECT_EQ(GetControlTypeName(*nvx::forms::CreateMaskElement(nvx::forms::etAutoNo)), "Control");
  EXPECT_EQ(GetControlTypeName(*nvx::forms::CreateMaskElement(nvx::forms::etReference)), "Reference");
  EXPECT_EQ(GetControlTypeName(*nvx::forms::CreateMaskElement(nvx::forms::etLine)), "Line");
  auto input = nvx::forms::CreateMaskElement(nvx::forms::etInput);
  // The cast to a reference throws if the element is not an input field, so the test fails here
  // instead of going on with the wrong type. Entry help 3 gives "LookupTable" just as 4 does in
  // the table above.
  dynamic_cast<nvx::forms::TLmxInputField&>(*input).EntryHelpKind = 3;
  EXPECT_EQ(GetControlTypeName(*input), "LookupTable");
}
