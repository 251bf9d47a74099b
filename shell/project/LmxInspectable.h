#pragma once
// ILmxInspectable: how the component inspector lists, labels and edits the
// published properties of an object (doc/design/inspectable.md). Texts are
// code page 1252.
//
// A class publishes its properties as a TLmxPropertyTable (rows in name
// order: name, getter as text, setter from text) and answers the inspector's
// nine questions; the defaults below fit a property that needs nothing
// special. The interface never owns the object.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TButtonType : uint8_t { btNone = 0, btDropDown = 1, btUpDown = 2, btDialog = 3 };

class ILmxInspectable {
public:
  virtual ~ILmxInspectable() = default;

  // The published properties.
  virtual std::vector<std::string> PublishedProperties() const = 0;
  virtual bool GetPropertyText(std::string_view Name, std::string& Text) const = 0;
  virtual bool SetPropertyText(std::string_view Name, std::string_view Text) = 0;

  // The inspector's questions.
  virtual bool CallEditor(std::string_view Name, bool& EnableDefault);
  virtual void GetEnableExternalEditor(std::string_view Name, bool& Enable);
  virtual void GetDisplayName(std::string_view Name, std::string& Text);
  virtual TButtonType GetButtonType(std::string_view Name);
  virtual void GetDisplayValue(std::string_view Name, std::string& Value);
  virtual std::optional<std::vector<std::string>> GetValuesList(std::string_view Name);
  virtual bool IsPropertyVisible(std::string_view Name);
  virtual bool IsPropertyReadOnly(std::string_view Name);
  virtual bool SetValue(std::string_view Name, std::string_view DisplayValue);
};

// One class's published properties, kept in name order.
template <class T>
class TLmxPropertyTable {
public:
  struct TRow {
    std::string Name;
    std::function<std::string(const T&)> Get;
    std::function<bool(T&, std::string_view)> Set; // empty: read-only
  };

  explicit TLmxPropertyTable(std::vector<TRow> Rows) : rows_(std::move(Rows)) {
    std::sort(rows_.begin(), rows_.end(), [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TRow& row : rows_) names.push_back(row.Name);
    return names;
  }
  const TRow* Find(std::string_view Name) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), Name,
                                     [](const TRow& row, std::string_view name) { return row.Name < name; });
    return it != rows_.end() && it->Name == Name ? &*it : nullptr;
  }
  bool Get(const T& Object, std::string_view Name, std::string& Text) const {
    const TRow* row = Find(Name);
    if (row == nullptr) return false;
    Text = row->Get(Object);
    return true;
  }
  bool Set(T& Object, std::string_view Name, std::string_view Text) const {
    const TRow* row = Find(Name);
    return row != nullptr && row->Set && row->Set(Object, Text);
  }
  bool IsReadOnly(std::string_view Name) const {
    const TRow* row = Find(Name);
    return row != nullptr && !row->Set;
  }

private:
  std::vector<TRow> rows_;
};

// A label, button or list answer per property name, looked up in a small table.
struct TLmxPropertyLabel {
  const char* Name;
  const char* Label; // code page 1252
};
// The label of Name in Labels, or false.
bool LmxFindLabel(const std::vector<TLmxPropertyLabel>& Labels, std::string_view Name, std::string& Label);
