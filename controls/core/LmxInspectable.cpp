/*
 * Answers an object inspector's questions about a form control by its published property names,
 * mostly through string tables and short name lists. Two tables carry the data: one turns property
 * names into German display names, the other ties each action or expression property to its getter
 * and setter on ILmxMaskControl. SetValue is where most of it meets: it looks the property up,
 * stores a new value or runs the name check, the macro or the assistant step, and reports plain
 * text changes through the control's callbacks. Form-wide knowledge, such as table identifiers and
 * format names, comes from the control's owner through FormContextOf, and the code copes with its
 * absence.
 */
#include "controls/core/LmxInspectable.h"

#include <utility>

#include <QWidget>

#include "controls/core/LmxMaskControl.h"
#include "foundation/NvxCodePage.h"
#include "language/values/EasyPars.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiOwner.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

using TLmxNamePair = std::pair<const char16_t*, const char16_t*>;

// Tested in this order; several display names serve more than one property.
constexpr TLmxNamePair kLmxPropertyNames[] = {
    {u"Anchors", u"Anker"},
    {u"akLeft", u"Links"},
    {u"akTop", u"Oben"},
    {u"akRight", u"Rechts"},
    {u"akBottom", u"Unten"},
    {u"LmxName", u"Name"},
    {u"Color", u"Farbe"},
    {u"ColorFocused", u"SelektierteFarbe"},
    {u"Constraint", u"Gültigkeitsbedingung"},
    {u"DataField", u"DatenfeldName"},
    {u"EditAlignment", u"Ausrichtung"},
    {u"ElementType", u"TypName"},
    {u"EnableCondition", u"Aktivierungsbedingung"},
    {u"EnableNewOnly", u"NurNeueingabe"},
    {u"ErrorMessage", u"Ungültigkeitsmeldung"},
    {u"Font", u"Schriftart"},
    {u"FrameType", u"Rahmen"},
    {u"Hint", u"Hinweis"},
    {u"Left", u"Links"},
    {u"LineCount", u"Zeilen"},
    {u"DecNum", u"Nachkommastellen"},
    {u"MaxValue", u"MaximalerWert"},
    {u"MinValue", u"MinimalerWert"},
    {u"OnChangeAction", u"BeimÄndern"},
    {u"OnDblClickAction", u"BeiDoppelklick"},
    {u"OnEnterAction", u"BeimBetreten"},
    {u"OnExitAction", u"BeimVerlassen"},
    {u"Pattern", u"Muster"},
    {u"Preset", u"Vorgabe"},
    {u"AutoEntry", u"AutomatischerEintrag"},
    {u"ReadOnly", u"NurLesen"},
    {u"Top", u"Oben"},
    {u"Visible", u"Sichtbar"},
    {u"Width", u"Breite"},
    {u"Height", u"Höhe"},
    {u"Picture", u"Bild"},
    {u"ShowMode", u"Anzeige"},
    {u"Caption", u"Text"},
    {u"Alignment", u"Ausrichtung"},
    {u"Glyph", u"Bild"},
    {u"OnClickAction", u"BeimAnklicken"},
    {u"ValueList", u"Werteliste"},
    {u"ShowTabs", u"LaschenAnzeigen"},
    {u"AlignClient", u"GanzeSeite"},
    {u"PageIndex", u"Position"},
    {u"DataGridColumns", u"Spalten"},
    {u"TableName", u"Tabelle"},
    {u"Formula", u"Formel"},
    {u"Interval", u"Intervall"},
    {u"Enabled", u"Aktiviert"},
    {u"OnTimerAction", u"Aktion"},
    {u"ValueListMode", u"Wertelistentyp"},
    {u"AllowExport", u"ExportZulassen"},
    {u"Formatting", u"Formatierbar"},
    {u"WantReturns", u"NeueZeileMitReturn"},
    {u"WordWrap", u"Zeilenumbruch"},
    {u"ShowNowButton", u"JetztAnzeigen"},
    {u"ShowClearButton", u"LeerenAnzeigen"},
    {u"TimePortion", u"ZeitAnteilAnzeigen"},
    {u"Comment", u"Kommentar"},
    {u"LookupColumns", u"NachschlageSpalten"},
    {u"LookupFilter", u"NachschlageFilter"},
    {u"LookupFormName", u"NachschlageFormular"},
    {u"LookupIndexName", u"NachschlageSortierung"},
    {u"LookupTable", u"NachschlageTabelle"},
    {u"Embedded", u"Eingebettet"},
    {u"FileName", u"Quelle"},
    {u"ActionType", u"Aktion"},
    {u"CaptionFormula", u"Formel"},
    {u"Direction", u"Richtung"},
    {u"Orientation", u"Ausrichtung"},
    {u"Style", u"Linienart"},
    {u"Password", u"VerdeckteEingabe"},
    {u"MasterName", u"Master"},
    {u"Sorting", u"Sortierung"},
    {u"ShowIndicator", u"Markierungsleiste"},
    {u"ShowHeader", u"Kopfzeile"},
    {u"AllowScrolling", u"Rollbalken"},
    {u"AllowFormat", u"FormatierenZulassen"},
    {u"AllowAppend", u"EinfügenErlauben"},
    {u"AllowEdit", u"ÄndernErlauben"},
    {u"AllowDelete", u"LöschenErlauben"},
    {u"Columns", u"Spalten"},
};

QString LmxText(const char16_t* Text) { return QString::fromUtf16(Text); }

// The action and expression properties: the suffix of a new action's name,
// the condition kind, and the getter and setter.
struct TLmxActionProperty {
  // Compared exactly, case included, by FindLmxActionProperty.
  const char16_t* Name;
  const char16_t* Suffix;
  // SetValue passes this to the formula callback as kind 1; the other entries pass 0.
  bool Condition;
  // These point to virtual members, so a call through them reaches the override of the control's
  // class. A class without one answers an empty text and ignores the set.
  std::string (ILmxMaskControl::*Get)() const;
  void (ILmxMaskControl::*Set)(const std::string&);
};

// An entry here gives a property three things at once: a drop-down button, the action list as its
// choices, and storage for what the macro and assistant entries of SetValue produce.
constexpr TLmxActionProperty kLmxActionProperties[] = {
    {u"Constraint", u"Gültigkeitsbedingung", true, &ILmxMaskControl::GetConstraint, &ILmxMaskControl::SetConstraint},
    {u"EnableCondition", u"Aktivierungsbedingung", true, &ILmxMaskControl::GetEnableCondition,
     &ILmxMaskControl::SetEnableCondition},
    {u"OnClickAction", u"BeimAnklicken", false, &ILmxMaskControl::GetOnClickAction, &ILmxMaskControl::SetOnClickAction},
    {u"OnChangeAction", u"BeimÄndern", false, &ILmxMaskControl::GetOnChangeAction,
     &ILmxMaskControl::SetOnChangeAction},
    {u"OnDblClickAction", u"BeiDoppelklick", false, &ILmxMaskControl::GetOnDblClickAction,
     &ILmxMaskControl::SetOnDblClickAction},
    {u"OnEnterAction", u"BeimBetreten", false, &ILmxMaskControl::GetOnEnterAction, &ILmxMaskControl::SetOnEnterAction},
    {u"OnExitAction", u"BeimVerlassen", false, &ILmxMaskControl::GetOnExitAction, &ILmxMaskControl::SetOnExitAction},
    {u"Preset", u"Vorgabe", false, &ILmxMaskControl::GetPreset, &ILmxMaskControl::SetPreset},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null doubles
// as the answer "not an action property", which GetButtonType and GetValuesList rely on.
const TLmxActionProperty* FindLmxActionProperty(const QString& PropName) {
  for (const TLmxActionProperty& property : kLmxActionProperties) {
    if (PropName == LmxText(property.Name)) return &property;
  }
  return nullptr;
}

bool IsLmxOneOf(const QString& Name, std::initializer_list<const char16_t*> Names) {
  for (const char16_t* candidate : Names) {
    if (Name == LmxText(candidate)) return true;
  }
  return false;
}

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

void ShowLmxError(ILmxMaskControl& Control, const QString& Text) {
  platform::ui::DialogService::Message(&Control.Widget(), platform::ui::TMessageKind::Error, Text);
}

} // namespace

// The first match wins. The way back is ambiguous: "Left" and "akLeft" both give "Links",
// "Formula" and "CaptionFormula" both give "Formel". Display names must therefore not serve as
// keys.
QString TranslatePropertyName(const QString& Name) {
  for (const TLmxNamePair& pair : kLmxPropertyNames) {
    if (Name == LmxText(pair.first)) return LmxText(pair.second);
  }
  return Name;
}

// The position in the list is the numeric value of TLmxFrameType: GetValue indexes with the type
// and SetValue casts the found index back. For example, "DickerRahmen" is index 3 and becomes
// frame type 3. Reordering the list changes what both mean.
const QStringList& FrameTypeNames() {
  static const QStringList names = {u"Keiner"_qs,        u"Standard"_qs, u"DünnerRahmen"_qs, u"DickerRahmen"_qs,
                                    u"Unterstrichen"_qs, u"Flach"_qs,    u"UltraFlach"_qs};
  return names;
}

// Null comes back in three cases: the widget is not a TUiOwned, it has no owner, or its owner does
// not implement ILmxFormContext. A dynamic_cast of a null owner is itself null, so no separate
// test is needed.
ILmxFormContext* FormContextOf(ILmxMaskControl& Control) noexcept {
  auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&Control.Widget());
  return owned != nullptr ? dynamic_cast<ILmxFormContext*>(owned->Owner()) : nullptr;
}

// The widget's tool tip is the storage of the hint. The callback edits a copy, which is written
// back only when it answers true, so a cancelled edit leaves the tool tip as it was. CallDefault
// is true on every path; only the result tells whether something changed.
bool TLmxInspectableImpl::CallEditor(const QString& PropName, bool& CallDefault) {
  CallDefault = true;
  if (PropName != u"Hint"_qs || !control_.GetOnEditText()) return false;
  QString hint = control_.Widget().toolTip();
  const bool edited = control_.GetOnEditText()(&control_.Widget(), hint);
  if (edited) control_.Widget().setToolTip(hint);
  return edited;
}

// Result and Enabled are the same answer. The four names are also those that get a Dialog button
// in GetButtonType, so a change to one list usually concerns the other.
bool TLmxInspectableImpl::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  Enabled = IsLmxOneOf(PropName, {u"Hint", u"Color", u"ColorFocused", u"Font"});
  return Enabled;
}

void TLmxInspectableImpl::GetName(const QString& PropName, QString& DisplayName) {
  DisplayName = TranslatePropertyName(PropName);
}

TLmxButtonType TLmxInspectableImpl::GetButtonType(const QString& PropName) {
  if (IsLmxOneOf(PropName, {u"Color", u"ColorFocused", u"Hint", u"Font"})) return TLmxButtonType::Dialog;
  if (PropName == u"DataField"_qs || PropName == u"FrameType"_qs || FindLmxActionProperty(PropName) != nullptr)
    return TLmxButtonType::DropDown;
  return TLmxButtonType::None;
}

// Text is both input and output: for a property without a branch here, the text the caller put in
// stays as it is.
void TLmxInspectableImpl::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"FrameType"_qs) {
    Text = FrameTypeNames().at(static_cast<int>(control_.GetFrameType()));
  } else if (PropName == u"Anchors"_qs) {
    // The anchors are translated inside the incoming text, so "akLeft,akTop" becomes "Links,Oben"
    // and separators survive. No German word contains one of the keys, so the order of the four
    // steps does not matter.
    Text.replace(u"akLeft"_qs, u"Links"_qs, Qt::CaseInsensitive);
    Text.replace(u"akTop"_qs, u"Oben"_qs, Qt::CaseInsensitive);
    Text.replace(u"akRight"_qs, u"Rechts"_qs, Qt::CaseInsensitive);
    Text.replace(u"akBottom"_qs, u"Unten"_qs, Qt::CaseInsensitive);
  } else if (PropName == u"Font"_qs) {
    QString name;
    // Without a form context, or when the form has no format of this number, the caller's text
    // stays. A found name is cut to its first 41 characters.
    if (ILmxFormContext* context = FormContextOf(control_);
        context != nullptr && context->FormatName(control_.GetFontNo(), name)) {
      Text = name.left(41);
    }
  }
}

// The frame names offered are the very texts SetValue searches for, so a chosen entry is always
// found again. Action properties are filled by the control's callback; without one, as for other
// properties, the list is empty.
QStringList TLmxInspectableImpl::GetValuesList(const QString& PropName) {
  QStringList list;
  if (PropName == u"FrameType"_qs) {
    list = FrameTypeNames();
  } else if (FindLmxActionProperty(PropName) != nullptr && control_.GetOnGetActionList()) {
    control_.GetOnGetActionList()(&control_.Widget(), list);
  }
  return list;
}

// Virtual, so a derived implementation can widen or narrow the set of shared properties.
bool TLmxInspectableImpl::IsCommonProperty(const QString& PropName) const {
  return IsLmxOneOf(PropName, {u"Color", u"ColorFocused", u"Anchors", u"ElementType", u"Font", u"FrameType",
                               u"Height", u"Hint", u"Left", u"LmxName", u"ReadOnly", u"Top", u"Transparent",
                               u"Visible", u"Width"});
}

// Being listed here does not make SetValue refuse a property: FrameType is read-only by this
// answer, yet SetValue takes one of its listed names.
bool TLmxInspectableImpl::GetReadOnly(const QString& PropName) {
  return IsLmxOneOf(PropName,
                    {u"ElementType", u"Anchors", u"Alignment", u"Color", u"ColorFocused", u"Font", u"FrameType"});
}

// With element "Kunden Nr" and suffix "BeimAnklicken" the result is "KundenNrBeimAnklicken". A
// name that already is an identifier passes unchanged; only others go through the repair.
QString TLmxInspectableImpl::NewActionName(const std::string& ElementName, const QString& Suffix) {
  QString name = AnsiToQString(ElementName) + Suffix;
  name.remove(QLatin1Char(' '));
  std::string identifier = QStringToAnsi(name);
  if (!IsEasyIdentifier(identifier)) {
    // Made sound: a name that would not compile (a digit first, a point, too
    // long) becomes an identifier with a letter first, cut to the maximum.
    identifier = MakeEasyIdentifier(identifier);
    // The letter goes in front before the cut, so it counts towards the maximum length and the
    // result cannot exceed it.
    if (identifier.empty() || !IsEasyLetter(identifier[0])) identifier = std::string("M") + identifier;
    if (identifier.size() > kEasyMaxParamName) identifier.resize(kEasyMaxParamName);
  }
  return AnsiToQString(identifier);
}

// True means refused, and the user has already seen the reason. The syntax test comes first and
// needs no owner; without a form context a well-formed name is accepted, since there is nothing to
// compare it with.
bool TLmxInspectableImpl::RefusedName(const QString& Value) {
  const std::string name = QStringToAnsi(Value);
  if (!IsEasyIdentifier(name)) {
    // The two sentences get their arguments separately because both use %1: a single arg call on
    // the joined text would put the same value into both places.
    ShowLmxError(control_,
                 u"Der Bezeichner '%1' ist kein gültiger Norscript Bezeichner. Um das Formularelement in Norscript "
                 u"verwenden zu können, muss der Name geändert werden."_qs.arg(Value) +
                     u"\n\r"_qs + u"Ein gültiger Bezeichner wäre z.B: '%1'."_qs.arg(AnsiToQString(MakeEasyIdentifier(name))));
    return true;
  }
  ILmxFormContext* context = FormContextOf(control_);
  if (context == nullptr) return false;
  bool taken = context->IsTableIdentifier(Value);
  // No null tests are needed for the cast or the owner: the context found above was reached
  // through exactly these two steps.
  auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&control_.Widget());
  for (int i = 0; !taken && i < owned->Owner()->ComponentCount(); ++i) {
    auto* other = dynamic_cast<ILmxMaskControl*>(owned->Owner()->Component(i));
    // The control itself is skipped, so entering its present name again is no clash. Case is
    // ignored: "Kunde" is refused when another control is called "KUNDE".
    taken = other != nullptr && other != &control_ &&
            AnsiToQString(other->GetLmxName()).compare(Value, Qt::CaseInsensitive) == 0;
  }
  if (taken) ShowLmxError(control_, u"Es gibt bereits einen Bezeichner mit diesem Namen: '%1'"_qs.arg(Value));
  return taken;
}

// True means the value was dealt with here, false that it was not. The property tests come before
// the value tests, so a frame type or a non-empty name is never taken for one of the special menu
// entries.
bool TLmxInspectableImpl::SetValue(const QString& PropName, const QString& Value) {
  bool handled = false;
  const TLmxActionProperty* action = FindLmxActionProperty(PropName);
  if (PropName == u"FrameType"_qs) {
    // A text that is no frame name gives index -1; the frame stays as it is and the value counts
    // as not handled.
    const auto index = FrameTypeNames().indexOf(Value);
    if (index >= 0) {
      control_.SetFrameType(static_cast<TLmxFrameType>(index));
      handled = true;
    }
  } else if (PropName == u"LmxName"_qs && !Value.isEmpty()) {
    // Handled here means refused. An accepted name answers false and is not stored by this method.
    handled = RefusedName(Value);
  } else if (Value == u"<Neues Makro>"_qs) {
    QString name = AnsiToQString(control_.GetLmxName());
    // Properties outside the action table have no setter to use, so their callback receives the
    // plain element name. For the others the new name is stored first, and the callback finds the
    // control already carrying it.
    if (action != nullptr) {
      name = NewActionName(control_.GetLmxName(), LmxText(action->Suffix));
      (control_.*(action->Set))(QStringToAnsi(name));
    }
    handled = true;
    if (control_.GetOnNewAction()) control_.GetOnNewAction()(&control_.Widget(), name);
  } else if (Value == u"<Formel-Assistent>"_qs) {
    // The assistant starts from the present text, and its result is stored only when the callback
    // answers true.
    QString text = action != nullptr ? AnsiToQString((control_.*(action->Get))()) : QString();
    const uint8_t kind = action != nullptr && action->Condition ? 1 : 0;
    if (control_.GetOnEditFormula() && control_.GetOnEditFormula()(&control_.Widget(), kind, text) &&
        action != nullptr) {
      (control_.*(action->Set))(QStringToAnsi(text));
    }
    // Set even after a cancelled assistant, so the menu text is not treated as an ordinary new
    // value of the property.
    handled = true;
  }
  // Only values not handled above are reported, so the macro and assistant entries trigger no
  // change callback here. The callbacks get the German display name, for example "BeimAnklicken"
  // for OnClickAction, and their result does not affect the answer.
  if (!handled && FormContextOf(control_) != nullptr) {
    QString display;
    GetName(PropName, display);
    const QString element = AnsiToQString(control_.GetLmxName());
    if (IsLmxOneOf(PropName, {u"Constraint", u"EnableCondition", u"RestrictionNewEntryOnly"})) {
      if (control_.GetOnConditionChanged()) control_.GetOnConditionChanged()(&control_.Widget(), element, display, Value);
    } else if (IsLmxOneOf(PropName, {u"OnChangeAction", u"OnDblClickAction", u"OnEnterAction", u"OnExitAction",
                                     u"Preset", u"OnClickAction", u"Formula", u"OnTimerAction", u"CaptionFormula"})) {
      if (control_.GetOnActionChanged()) control_.GetOnActionChanged()(&control_.Widget(), element, display, Value);
    }
  }
  return handled;
}

} // namespace controls
