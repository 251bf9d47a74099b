/*
 * Gives the inspector's questions their neutral answers: a visible, editable property under its
 * own name, with no button, list or editor. A class overrides just the questions where a property
 * differs and can pass other names on to these defaults.
 */
#include "shell/project/LmxInspectable.h"

bool ILmxInspectable::CallEditor(std::string_view Name, bool& EnableDefault) {
  (void)Name;
  EnableDefault = true;
  return false;
}

void ILmxInspectable::GetEnableExternalEditor(std::string_view Name, bool& Enable) {
  (void)Name;
  Enable = false;
}

void ILmxInspectable::GetDisplayName(std::string_view Name, std::string& Text) { Text = Name; }

TButtonType ILmxInspectable::GetButtonType(std::string_view Name) {
  (void)Name;
  return TButtonType::btNone;
}

// Value stays as the caller filled it, so the text passed in is what gets shown.
void ILmxInspectable::GetDisplayValue(std::string_view Name, std::string& Value) {
  (void)Name;
  (void)Value;
}

std::optional<std::vector<std::string>> ILmxInspectable::GetValuesList(std::string_view Name) {
  (void)Name;
  return std::nullopt;
}

bool ILmxInspectable::IsPropertyVisible(std::string_view Name) {
  (void)Name;
  return true;
}

bool ILmxInspectable::IsPropertyReadOnly(std::string_view Name) {
  (void)Name;
  return false;
}

bool ILmxInspectable::SetValue(std::string_view Name, std::string_view DisplayValue) {
  (void)Name;
  (void)DisplayValue;
  return false;
}

// Names must match in case; the first match wins, and Label is untouched on false.
bool LmxFindLabel(const std::vector<TLmxPropertyLabel>& Labels, std::string_view Name, std::string& Label) {
  for (const TLmxPropertyLabel& entry : Labels) {
    if (Name == entry.Name) {
      Label = entry.Label;
      return true;
    }
  }
  return false;
}
