#pragma once
// The fields of a data set, in their order. The list does not own them: a
// data set owns the default fields it makes, and whoever made a persistent
// field owns that one.

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::dataset {

class TField;
class TDataSet;

class TFields {
public:
  explicit TFields(TDataSet& DataSet) : dataSet_(&DataSet) {}

  int32_t Count() const noexcept { return static_cast<int32_t>(fields_.size()); }
  // Index outside 0..Count-1 raises EDatabaseError.
  TField& operator[](int32_t Index) const;
  TField* FindField(std::string_view Name) const;
  // Raises "Feld '%s' nicht gefunden" when there is none of that name.
  TField& FieldByName(std::string_view Name) const;
  // The data field with that field number, or none.
  TField* FieldByNumber(int32_t FieldNo) const;
  int32_t IndexOf(const TField& Field) const noexcept;

  auto begin() const noexcept { return fields_.begin(); }
  auto end() const noexcept { return fields_.end(); }

private:
  friend class TDataSet;
  friend class TField;
  void Add(TField& Field);
  void Remove(TField& Field) noexcept;
  void Move(int32_t From, int32_t To);

  TDataSet* dataSet_;
  std::vector<TField*> fields_;
};

} // namespace platform::dataset
