// The object inspector over real controls (labels, bevels), over a project
// object through its adapter, and over a small recording object for what no
// control offers (an up-down row, labels shared by two properties, an object
// without an editor of its own).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/inspector/LmxProjectInspectable.h"
#include "shell/project/LmxProject.h"

using namespace designers;
using controls::TLmxButtonType;

namespace {

// A QObject answering the inspector with a few plain properties: two that
// share the label "Gleich" (published Zeta first), an up-down number, and a
// text whose SetValue answer the test chooses.
class RecordingInspectable final : public QObject, public controls::ILmxInspectable {
public:
  std::map<QString, QString> values{{u"Zeta"_qs, u"z"_qs}, {u"Alpha"_qs, u"a"_qs}, {u"Count"_qs, u"3"_qs}};
  std::vector<QString> published{u"Zeta"_qs, u"Alpha"_qs, u"Count"_qs};
  bool handleSetValue = false;
  std::vector<QString> setValues; // "name=value" of every SetValue
  bool externalEditor = false;

  std::vector<QString> PublishedProperties() const override { return published; }
  QString GetPropertyText(const QString& PropName) const override { return values.at(PropName); }
  bool SetPropertyText(const QString& PropName, const QString& Text) override {
    values[PropName] = Text;
    return true;
  }
  // Alpha has an editor of the object's own, which settles it.
  bool CallEditor(const QString& PropName, bool& CallDefault) override {
    CallDefault = PropName != u"Alpha"_qs;
    if (PropName == u"Alpha"_qs) values[PropName] = u"vom Objekt"_qs;
    return !CallDefault;
  }
  bool GetEnableExternalEditor(const QString&, bool& Enabled) override {
    Enabled = externalEditor;
    return Enabled;
  }
  void GetName(const QString& PropName, QString& DisplayName) override {
    DisplayName = PropName == u"Count"_qs ? u"Anzahl"_qs : u"Gleich"_qs;
  }
  TLmxButtonType GetButtonType(const QString& PropName) override {
    return PropName == u"Count"_qs ? TLmxButtonType::UpDown : TLmxButtonType::None;
  }
  void GetValue(const QString&, QString&) override {}
  QStringList GetValuesList(const QString&) override { return {}; }
  bool Filter(const QString&) override { return true; }
  bool GetReadOnly(const QString&) override { return false; }
  bool SetValue(const QString& PropName, const QString& Value) override {
    setValues.push_back(PropName + u'=' + Value);
    if (handleSetValue) values[PropName] = u"handled:"_qs + Value;
    return handleSetValue;
  }
};

TLmxInspectorEditor& EditorOf(const TLmxComponentInspector& Inspector, const QString& Name) {
  const int index = Inspector.IndexOf(Name);
  EXPECT_GE(index, 0) << Name.toStdString();
  return *static_cast<TLmxInspectorEditor*>(Inspector.Editor(index));
}

QStringList Labels(const TLmxComponentInspector& Inspector) {
  QStringList labels;
  for (int i = 0; i < Inspector.RowCount(); ++i) {
    if (Inspector.Row(i)->SetName.isEmpty()) labels.append(Inspector.Row(i)->DisplayName);
  }
  return labels;
}

// Types Text into a row's line edit and presses Enter.
void TypeInto(TLmxComponentInspector& Inspector, const QString& Name, const QString& Text) {
  QLineEdit* line = EditorOf(Inspector, Name).LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  if (Text.toLatin1() == Text.toUtf8()) {
    QTest::keyClicks(line, Text);
  } else {
    line->insert(Text); // QTest types ASCII only
  }
  QTest::keyClick(line, Qt::Key_Return);
}

} // namespace

TEST(ComponentInspector, ShowsTheShownPropertiesUnderGermanLabelsSortedWithThePublishedOrderBreakingTies) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel label;
  inspector.SetInstance(&label);
  // FontNo is published but not shown; the labels sort case-sensitively.
  EXPECT_EQ(Labels(inspector),
            (QStringList{u"Anker"_qs, u"Ausrichtung"_qs, u"Breite"_qs, u"Farbe"_qs, u"Höhe"_qs, u"Links"_qs, u"Name"_qs,
                         u"Oben"_qs, u"Rahmen"_qs, u"Schriftart"_qs, u"Text"_qs, u"TypName"_qs, u"Zeilen"_qs}));
  EXPECT_EQ(inspector.IndexOf(u"FontNo"_qs), -1);
  EXPECT_FALSE(inspector.Row(inspector.RowCount()).has_value());

  RecordingInspectable object;
  inspector.SetInstance(&object);
  ASSERT_EQ(inspector.RowCount(), 3);
  EXPECT_EQ(inspector.Row(0)->Name, u"Count"_qs);
  EXPECT_EQ(inspector.Row(1)->Name, u"Zeta"_qs); // "Gleich" twice: published order
  EXPECT_EQ(inspector.Row(2)->Name, u"Alpha"_qs);

  inspector.SetInstance(new QObject(&inspector)); // not inspectable
  EXPECT_EQ(inspector.RowCount(), 0);
}

TEST(ComponentInspector, GivesEachRowTheValueCellItsButtonTypeAsks) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel label;
  label.SetCaption(u"Kunde"_qs);
  label.SetColor(0x0000FF);
  inspector.SetInstance(&label);

  struct Case {
    QString name;
    TLmxButtonType button;
    bool dialog;
    bool typing; // the text can be typed
    QString value;
  };
  const Case cases[] = {
      {u"Alignment"_qs, TLmxButtonType::DropDown, false, false, u"Linksbündig"_qs},
      {u"FrameType"_qs, TLmxButtonType::DropDown, false, false, u"Keiner"_qs},
      {u"Caption"_qs, TLmxButtonType::Dialog, true, true, u"Kunde"_qs},
      {u"Color"_qs, TLmxButtonType::Dialog, true, false, u"clRed"_qs},
      {u"LineCount"_qs, TLmxButtonType::None, false, true, u"1"_qs},
      {u"ElementType"_qs, TLmxButtonType::None, false, false, u"Label"_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    TLmxInspectorEditor& editor = EditorOf(inspector, c.name);
    EXPECT_EQ(editor.ButtonType(), c.button);
    EXPECT_EQ(editor.DialogButton() != nullptr, c.dialog);
    EXPECT_EQ(editor.LineEdit() != nullptr && !editor.LineEdit()->isReadOnly(), c.typing);
    EXPECT_EQ(editor.Text(), c.value);
  }
  QComboBox* frames = EditorOf(inspector, u"FrameType"_qs).DropDown();
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->count(), controls::FrameTypeNames().size());
  EXPECT_EQ(frames->itemText(5), u"Flach"_qs);

  RecordingInspectable object;
  inspector.SetInstance(&object);
  QSpinBox* count = EditorOf(inspector, u"Count"_qs).UpDown();
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->value(), 3);
  count->setFocus();
  QTest::keyClick(count, Qt::Key_Up);
  EXPECT_EQ(object.values[u"Count"_qs], u"4"_qs);
}

// A macro button is labelled in the designer: its text is a row like a
// label's, typed or edited through the dialog button.
TEST(ComponentInspector, AButtonShowsItsTextAndTakesANewOne) {
  TLmxComponentInspector inspector;
  controls::TLmxButton button;
  button.setText(u"Button1"_qs);
  inspector.SetInstance(&button);
  EXPECT_EQ(Labels(inspector),
            (QStringList{u"Anker"_qs, u"BeimAnklicken"_qs, u"Bild"_qs, u"Breite"_qs, u"Farbe"_qs, u"Hinweis"_qs,
                         u"Höhe"_qs, u"Links"_qs, u"Name"_qs, u"Oben"_qs, u"Rahmen"_qs, u"Schriftart"_qs,
                         u"Sichtbar"_qs, u"Text"_qs, u"TypName"_qs}));
  ASSERT_GE(inspector.IndexOf(u"Caption"_qs), 0);
  TLmxInspectorEditor& caption = EditorOf(inspector, u"Caption"_qs);
  EXPECT_EQ(caption.Text(), u"Button1"_qs);
  EXPECT_NE(caption.DialogButton(), nullptr);
  TypeInto(inspector, u"Caption"_qs, u"Drucken"_qs);
  EXPECT_EQ(button.text(), u"Drucken"_qs);
  // The hint is the button's tool tip, which its element stores.
  TypeInto(inspector, u"Hint"_qs, u"Druckt die Liste"_qs);
  EXPECT_EQ(button.toolTip(), u"Druckt die Liste"_qs);
  std::unique_ptr<nvx::forms::TLmxMaskElement> element = button.CreateElement();
  button.WriteProperties(*element);
  EXPECT_EQ(element->Hint, "Druckt die Liste");
  EXPECT_TRUE(EditorOf(inspector, u"Font"_qs).LineEdit() == nullptr || EditorOf(inspector, u"Font"_qs).LineEdit()->isReadOnly())
      << "chosen through its dialog only";
}

TEST(ComponentInspector, StoresTypedAndChosenValuesAndRefusesTypingIntoReadOnlyRows) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel label;
  label.SetCaption(u"Alt"_qs);
  inspector.SetInstance(&label);

  // The label's SetValue leaves the caption to the inspector.
  TypeInto(inspector, u"Caption"_qs, u"Neu"_qs);
  EXPECT_EQ(label.Caption(), u"Neu"_qs);
  // A text the property refuses leaves it and shows the old value again.
  TypeInto(inspector, u"LineCount"_qs, u"300"_qs);
  EXPECT_EQ(label.LineCount(), 1);
  EXPECT_EQ(EditorOf(inspector, u"LineCount"_qs).Text(), u"1"_qs);
  // Typing into a read-only row changes nothing.
  TypeInto(inspector, u"ElementType"_qs, u"Edit"_qs);
  EXPECT_EQ(EditorOf(inspector, u"ElementType"_qs).Text(), u"Label"_qs);
  EXPECT_EQ(label.GetElementType(), "Label");
  // A read-only drop-down still offers its list; a choice goes to SetValue.
  QComboBox* frames = EditorOf(inspector, u"FrameType"_qs).DropDown();
  ASSERT_NE(frames, nullptr);
  EXPECT_FALSE(frames->isEditable());
  frames->setCurrentIndex(2);
  emit frames->textActivated(frames->currentText());
  EXPECT_EQ(label.GetFrameType(), controls::TLmxFrameType::ftThin);
  EXPECT_EQ(EditorOf(inspector, u"FrameType"_qs).Text(), u"DünnerRahmen"_qs);
}

TEST(ComponentInspector, AsksSetValueFirstAndSetsThePropertyOnlyWhenItAnswersFalse) {
  TLmxComponentInspector inspector;
  RecordingInspectable object;
  inspector.SetInstance(&object);
  std::vector<QString> changes;
  inspector.OnChangeValue = [&](const TLmxInspectorRow& Row) { changes.push_back(Row.Name); };

  TypeInto(inspector, u"Alpha"_qs, u"b"_qs);
  EXPECT_EQ(object.values[u"Alpha"_qs], u"b"_qs);
  object.handleSetValue = true;
  TypeInto(inspector, u"Alpha"_qs, u"c"_qs);
  EXPECT_EQ(object.values[u"Alpha"_qs], u"handled:c"_qs);
  EXPECT_EQ(EditorOf(inspector, u"Alpha"_qs).Text(), u"handled:c"_qs); // reread
  EXPECT_EQ(object.setValues, (std::vector<QString>{u"Alpha=b"_qs, u"Alpha=c"_qs}));
  EXPECT_EQ(changes, (std::vector<QString>{u"Alpha"_qs, u"Alpha"_qs}));

  // A hook that stores the value itself keeps the inspector from storing it.
  inspector.OnSetValue = [](const TLmxInspectorRow&, QString& Value, bool& EnableDefault) {
    Value = u"x"_qs;
    EnableDefault = false;
  };
  TypeInto(inspector, u"Alpha"_qs, u"d"_qs);
  EXPECT_EQ(object.setValues.size(), 2u);
  EXPECT_EQ(object.values[u"Alpha"_qs], u"handled:c"_qs);
}

TEST(ComponentInspector, ShowsAnchorsAsGermanSetWithOneSubRowPerMember) {
  TLmxComponentInspector inspector;
  controls::TLmxLabeledBevel bevel;
  inspector.SetInstance(&bevel);
  const int anchors = inspector.IndexOf(u"Anchors"_qs);
  ASSERT_GE(anchors, 0);
  EXPECT_EQ(inspector.Row(anchors)->DisplayName, u"Anker"_qs);
  EXPECT_EQ(inspector.ValueText(anchors), u"[Links,Oben]"_qs);

  const std::pair<const char16_t*, const char16_t*> members[] = {
      {u"akLeft", u"True"}, {u"akTop", u"True"}, {u"akRight", u"False"}, {u"akBottom", u"False"}};
  const QStringList labels = {u"Links"_qs, u"Oben"_qs, u"Rechts"_qs, u"Unten"_qs};
  for (int i = 0; i < 4; ++i) {
    const int index = inspector.IndexOf(u"Anchors."_qs + QString::fromUtf16(members[i].first));
    ASSERT_EQ(index, anchors + 1 + i);
    EXPECT_EQ(inspector.Row(index)->DisplayName, labels[i]);
    EXPECT_EQ(inspector.Row(index)->SetName, u"Anchors"_qs);
    EXPECT_EQ(inspector.ValueText(index), QString::fromUtf16(members[i].second));
    EXPECT_FALSE(inspector.Editor(index)->isEnabled()); // the anchors are read-only here
  }
}

TEST(ComponentInspector, EditsThePropertiesSeveralControlsShareTogether) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel first;
  controls::TLmxLabel second;
  controls::TLmxLabeledBevel bevel;
  first.SetCaption(u"Eins"_qs);
  second.SetCaption(u"Zwei"_qs);
  inspector.SetInstances({{&first, &first}, {&second, &second}});
  EXPECT_EQ(inspector.InstanceCount(), 2);
  EXPECT_EQ(EditorOf(inspector, u"Caption"_qs).Text(), QString()); // they differ
  EXPECT_EQ(EditorOf(inspector, u"LineCount"_qs).Text(), u"1"_qs);  // they agree

  TypeInto(inspector, u"Caption"_qs, u"Beide"_qs);
  EXPECT_EQ(first.Caption(), u"Beide"_qs);
  EXPECT_EQ(second.Caption(), u"Beide"_qs);
  EXPECT_EQ(EditorOf(inspector, u"Caption"_qs).Text(), u"Beide"_qs);

  // A label and a bevel share Caption and their place, not the label's Alignment.
  inspector.SetInstances({{&first, &first}, {&bevel, &bevel}});
  EXPECT_GE(inspector.IndexOf(u"Caption"_qs), 0);
  EXPECT_GE(inspector.IndexOf(u"Anchors"_qs), 0);
  EXPECT_GE(inspector.IndexOf(u"Left"_qs), 0);
  EXPECT_EQ(inspector.IndexOf(u"Alignment"_qs), -1);
}

TEST(ComponentInspector, RoutesTheDialogButtonToTheObjectFirstThenToTheFallbackEditor) {
  TLmxComponentInspector inspector;
  controls::TLmxLabeledBevel bevel;
  bevel.SetOnEditText([](QWidget*, QString& Text) {
    Text = u"aus dem Editor"_qs;
    return true;
  });
  std::vector<QString> fallback; // row name and the hint seen then
  inspector.OnCallEditor = [&](const TLmxInspectorRow& Row, bool& EnableDefault) {
    fallback.push_back(Row.Name + u':' + bevel.toolTip());
    EXPECT_TRUE(EnableDefault);
    return Row.Name == u"Color"_qs;
  };
  int changes = 0;
  inspector.OnChangeValue = [&](const TLmxInspectorRow&) { ++changes; };
  inspector.SetInstance(&bevel);

  // The hint's editor is the bevel's own; it leaves the default on, so the
  // fallback is asked after it.
  QTest::mouseClick(EditorOf(inspector, u"Hint"_qs).DialogButton(), Qt::LeftButton);
  EXPECT_EQ(EditorOf(inspector, u"Hint"_qs).Text(), u"aus dem Editor"_qs);
  // The colour has none: only the fallback (the active editor).
  QTest::mouseClick(EditorOf(inspector, u"Color"_qs).DialogButton(), Qt::LeftButton);
  EXPECT_EQ(fallback, (std::vector<QString>{u"Hint:aus dem Editor"_qs, u"Color:aus dem Editor"_qs}));
  EXPECT_EQ(changes, 2);

  // An object that settles the request itself keeps the fallback out; an
  // object without an editor button gets one when the hook allows it.
  RecordingInspectable object;
  inspector.SetInstance(&object);
  EXPECT_EQ(EditorOf(inspector, u"Alpha"_qs).DialogButton(), nullptr);
  inspector.OnGetEnableExternalEditor = [](const TLmxInspectorRow& Row, bool& Enable) {
    Enable = Row.Name == u"Alpha"_qs;
  };
  inspector.SetInstance(&object);
  ASSERT_NE(EditorOf(inspector, u"Alpha"_qs).DialogButton(), nullptr);
  EXPECT_EQ(EditorOf(inspector, u"Zeta"_qs).DialogButton(), nullptr);
  QTest::mouseClick(EditorOf(inspector, u"Alpha"_qs).DialogButton(), Qt::LeftButton);
  EXPECT_EQ(EditorOf(inspector, u"Alpha"_qs).Text(), u"vom Objekt"_qs);
  EXPECT_EQ(fallback.size(), 2u);
  EXPECT_EQ(changes, 3);
}

TEST(ComponentInspector, ADoubleClickTakesTheNextValueOrCallsTheEditorUnlessTheHookStopsIt) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel label;
  inspector.SetInstance(&label);
  std::vector<QString> clicked;
  bool stop = false;
  inspector.OnValueDoubleClick = [&](const TLmxInspectorRow& Row, bool& EnableDefault) {
    clicked.push_back(Row.Name);
    EnableDefault = !stop;
  };
  std::vector<QString> editors;
  inspector.OnCallEditor = [&](const TLmxInspectorRow& Row, bool&) {
    editors.push_back(Row.Name);
    return false;
  };
  auto doubleClick = [&](const QString& Name) {
    QTreeWidgetItem* item = inspector.Tree().topLevelItem(0);
    for (int i = 0; i < inspector.Tree().topLevelItemCount(); ++i) {
      if (inspector.Tree().topLevelItem(i)->text(0) == inspector.Row(inspector.IndexOf(Name))->DisplayName)
        item = inspector.Tree().topLevelItem(i);
    }
    emit inspector.Tree().itemDoubleClicked(item, 0);
  };

  doubleClick(u"Alignment"_qs); // Linksbündig -> Zentriert
  EXPECT_EQ(label.Alignment(), controls::TLmxAlignment::taCenter);
  doubleClick(u"Alignment"_qs);
  doubleClick(u"Alignment"_qs); // after the last: the first again
  EXPECT_EQ(label.Alignment(), controls::TLmxAlignment::taLeftJustify);
  doubleClick(u"Color"_qs); // a row with an editor button: its editor
  EXPECT_EQ(editors, (std::vector<QString>{u"Color"_qs}));
  stop = true;
  doubleClick(u"Alignment"_qs);
  doubleClick(u"Color"_qs);
  EXPECT_EQ(label.Alignment(), controls::TLmxAlignment::taLeftJustify);
  EXPECT_EQ(editors.size(), 1u);
  EXPECT_EQ(clicked.size(), 6u);
}

TEST(ComponentInspector, EmptiesItselfWhenAnInspectedObjectIsFreed) {
  TLmxComponentInspector inspector;
  auto* label = new controls::TLmxLabel;
  controls::TLmxLabel other;
  inspector.SetInstances({{label, label}, {&other, &other}});
  // A pending edit when the object goes must reach nothing.
  QLineEdit* caption = EditorOf(inspector, u"Caption"_qs).LineEdit();
  caption->setFocus();
  QTest::keyClicks(caption, u"offen"_qs);
  delete label;
  EXPECT_EQ(inspector.RowCount(), 0);
  EXPECT_EQ(inspector.InstanceCount(), 0);
  inspector.ApplyEditorValue();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(other.Caption(), QString());
}

TEST(ComponentInspector, ShowsProjectObjectsThroughTheAdapter) {
  TLmxComponentInspector inspector;
  TLmxProject project;
  auto adapter = std::make_unique<TLmxProjectInspectable>(project);
  std::vector<QString> read; // the rows whose values the binding window saw
  inspector.OnGetValue = [&](const TLmxInspectorRow& Row, QString& Value) {
    read.push_back(Row.Name);
    if (Row.Name == u"Version"_qs) Value = u"gesehen"_qs;
  };
  inspector.SetInstances({{adapter.get(), adapter.get()}});
  EXPECT_EQ(static_cast<int>(read.size()), inspector.RowCount());
  EXPECT_EQ(inspector.ValueText(inspector.IndexOf(u"Version"_qs)), u"gesehen"_qs);
  const QStringList labels = Labels(inspector);
  ASSERT_GE(labels.size(), 3);
  EXPECT_EQ(labels.mid(0, 3), (QStringList{u"Applikationstyp"_qs, u"Autoren"_qs, u"Beschreibung"_qs}));
  QStringList sorted = labels;
  std::stable_sort(sorted.begin(), sorted.end());
  EXPECT_EQ(labels, sorted);

  TypeInto(inspector, u"Description"_qs, u"Übersicht"_qs);
  std::string text;
  ASSERT_TRUE(project.GetPropertyText("Description", text));
  EXPECT_EQ(text, "\xDC" "bersicht"); // code page 1252

  adapter.reset(); // the project window frees the adapter with the object
  EXPECT_EQ(inspector.RowCount(), 0);
}

TEST(ComponentInspector, ShowsColoursByNameAndStoresATypedNameAsTheNumber) {
  TLmxComponentInspector inspector;
  RecordingInspectable object;
  object.published.push_back(u"Color"_qs);
  struct Case {
    QString stored; // what the object publishes
    QString shown;
  };
  const Case shown[] = {
      {u"4278190085"_qs, u"clWindow"_qs},    // a system colour as the form files keep it
      {u"-2147483643"_qs, u"clWindow"_qs},   // the other system code, read signed
      {u"255"_qs, u"clRed"_qs},
      {u"123456"_qs, u"$0001E240"_qs},       // no constant: its digits
      {u"536870911"_qs, u"clNone"_qs},
      {u"4278190080"_qs, u"$FF000000"_qs},   // no colour of its own, not clScrollBar
      {u"-16777216"_qs, u"$FF000000"_qs},
      {u"Rot"_qs, u"Rot"_qs},                // no number: as published
  };
  for (const Case& c : shown) {
    SCOPED_TRACE(c.stored.toStdString());
    object.values[u"Color"_qs] = c.stored;
    inspector.SetInstance(&object);
    EXPECT_EQ(EditorOf(inspector, u"Color"_qs).Text(), c.shown);
  }
  const Case typed[] = {
      {u"16711680"_qs, u"clblue"_qs}, // a name in any case
      {u"128"_qs, u"$000080"_qs},
      {u"42"_qs, u"42"_qs},
      {u"4278190080"_qs, u"$FF000000"_qs},
      {u"Rot"_qs, u"Rot"_qs},         // left to the object to refuse
      {u"clScrollBar"_qs, u"clScrollBar"_qs}, // would mean no colour of its own
  };
  for (const Case& c : typed) {
    SCOPED_TRACE(c.shown.toStdString());
    TypeInto(inspector, u"Color"_qs, c.shown);
    EXPECT_EQ(object.setValues.back(), u"Color="_qs + c.stored);
    EXPECT_EQ(object.values[u"Color"_qs], c.stored);
  }
}

TEST(ComponentInspector, ShowsTheStartOfAValueWiderThanItsCell) {
  TLmxComponentInspector inspector;
  controls::TLmxLabel label;
  label.SetCaption(u"Anfang "_qs + QString(300, u'x'));
  inspector.SetInstance(&label);
  QLineEdit* caption = EditorOf(inspector, u"Caption"_qs).LineEdit();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->cursorPosition(), 0) << "a line edit scrolls to its cursor";
}

TEST(ComponentInspector, LabelsTakeTheirWidthButLeaveANarrowInspectorsValuesReadable) {
  controls::TLmxLabel label;
  TLmxComponentInspector inspector;
  inspector.SetInstance(&label);
  inspector.show();
  QTreeWidget& tree = inspector.Tree();
  const int labelsWidth = static_cast<const QAbstractItemView&>(tree).sizeHintForColumn(0);
  for (const int width : {180, 260, 900}) {
    SCOPED_TRACE(width);
    inspector.resize(width, 400);
    QCoreApplication::processEvents();
    const int viewport = tree.viewport()->width();
    ASSERT_GT(viewport, 0);
    if (labelsWidth * 100 <= viewport * 55) {
      EXPECT_EQ(tree.columnWidth(0), labelsWidth) << "wide enough: every label whole";
    } else {
      EXPECT_GE(viewport - tree.columnWidth(0), viewport * 45 / 100) << "the values keep their share";
    }
  }
}
