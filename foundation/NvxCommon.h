#pragma once
// Types that the engine's layers share below the relation: the engine
// exception, the named key definitions stored in table headers, the memo and
// blob texts collected for a record being written, the parameter types of
// outside routines, and small tests on type codes and database names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/hvUtils.h"
#include "platform/Exception.h"

// ---- engine exception

// The engine's internal exception: an engine error number (see
// foundation/NvxErrors.h) and the argument of its message. The command
// boundaries turn it into the session's last error and a result of -Code; it
// never crosses the engine interface (the rule is in foundation/NvxErrors.h). Its message reads
// "Code = <Code>, Description = <Description>" (UTF-8).
class ENvxEngine : public platform::Exception {
public:
  ENvxEngine(int16_t Code, std::u16string Description);

  int16_t Code() const noexcept { return code_; }
  const std::u16string& Description() const noexcept { return description_; }

private:
  int16_t code_;
  std::u16string description_;
};

// Raises ENvxEngine. Callers pass the positive error number; a negative engine
// result is raised as its positive number, so that it can never come back from
// the command boundary as a positive (successful) result.
[[noreturn]] void NvxRaiseEngineError(int16_t Code, std::u16string_view Description);

// ---- type codes

// True for the object type (7) and for the language's object classes (1000 and up).
constexpr bool NvxIsObjectType(uint16_t TypeCode) noexcept { return TypeCode == 7 || TypeCode >= 1000; }

// Parameter and result types of a routine in an outside library, stored one
// byte per signature element.
enum TNvxNativeType : uint8_t {
  tntNone = 0,
  tntI1 = 1,
  tntI2 = 2,
  tntI4 = 3,
  tntI8 = 4,
  tntR4 = 5,
  tntR8 = 6,
  tntU1 = 7,
  tntU2 = 8,
  tntU4 = 9,
  tntU8 = 10,
  tntLPStr = 11,
  tntLPWStr = 12,
};

// ---- named definitions

// Base of the key and check definitions that a table keeps in its header.
class TNvxNamedDef : public TObject {
public:
  explicit TNvxNamedDef(std::string_view Name) { SetName(Name); }

  const std::string& Name() const noexcept { return name_; }
  // The name is cut to 255 bytes.
  void SetName(std::string_view Name);
  // A new definition equal to this one.
  virtual std::unique_ptr<TNvxNamedDef> Clone() const = 0;

private:
  std::string name_;
};

// An owning list of named definitions of any kind.
class TNvxNamedDefs : public ThvTypedObjectList<TNvxNamedDef> {
public:
  // The first definition whose name equals Name, letters A to Z compared
  // without case; -1 when none.
  int32_t IndexOfName(std::string_view Name) const;
  // Deletes and frees the first definition named Name; returns its former
  // index, or -1 when there is none.
  using ThvTypedObjectList<TNvxNamedDef>::Remove;
  int32_t Remove(std::string_view Name);
};

// An owning list of named definitions of one kind (TNvxCandidateKeyDefs,
// TNvxForeignKeyDefs, TNvxCheckDefs): only a TDef gets in, and every entry
// reads back as one.
template <class TDef>
class TNvxNamedDefList : private TNvxNamedDefs {
public:
  template <class U>
    requires std::is_base_of_v<TDef, U>
  int32_t Add(std::unique_ptr<U> Def) {
    return TNvxNamedDefs::Add(std::move(Def));
  }
  using TNvxNamedDefs::Clear;
  using TNvxNamedDefs::Delete;
  using TNvxNamedDefs::GetCount;
  using TNvxNamedDefs::IndexOfName;
  using TNvxNamedDefs::Remove;

  TDef* GetItem(int32_t Index) const { return static_cast<TDef*>(TNvxNamedDefs::GetItem(Index)); }
  ThvTypedListIterator<TDef> begin() const noexcept { return ThvTypedListIterator<TDef>(TNvxNamedDefs::begin()); }
  ThvTypedListIterator<TDef> end() const noexcept { return ThvTypedListIterator<TDef>(TNvxNamedDefs::end()); }

  // The same definitions as a list of any kind, for readers that take one.
  const TNvxNamedDefs& AsNamedDefs() const noexcept { return *this; }
};

// A candidate key: the primary key or a unique constraint, over columns named
// bare (no "$", no braces).
class TNvxCandidateKeyDef : public TNvxNamedDef {
public:
  // FieldList as ParseFields takes it; empty gives no fields.
  TNvxCandidateKeyDef(std::string_view Name, bool IsPrimary, std::string_view FieldList);
  // The same with a UTF-16 field list (as a table header holds it).
  static std::unique_ptr<TNvxCandidateKeyDef> CreateW(std::string_view Name, bool IsPrimary,
                                                      std::u16string_view FieldList);

  bool IsPrimary() const noexcept { return isPrimary_; }
  const std::vector<std::string>& Fields() const noexcept { return fields_; }

  // Appends the name unchanged.
  void AddField(std::string_view ColumnName) { fields_.emplace_back(ColumnName); }
  // Appends the fields of a list separated by ","; blanks, tabs and line
  // breaks around each name are dropped, then a leading "$", then the braces
  // of a name written "{...}".
  void ParseFields(std::string_view FieldList);
  // The fields joined by ",", a leading "$" left out.
  std::u16string GetFieldNames() const;
  // Each field written "${name}", joined by "," (the form of table headers and
  // generated SQL texts).
  std::string GetFieldList() const;

  std::unique_ptr<TNvxNamedDef> Clone() const override;

private:
  bool isPrimary_;
  std::vector<std::string> fields_;
};

// Referential actions of a foreign key.
inline constexpr uint8_t kNvxActionNone = 0;    // NO ACTION: refuse the change
inline constexpr uint8_t kNvxActionCascade = 3; // CASCADE

// A foreign key of a child table. The field lists are kept as stored; they
// are read and written in comma-text form (platform/CommaText.h). ChildIndex,
// ParentSlot and ParentIndex are filled by the engine table when it opens and
// read by the referential-integrity hooks.
class TNvxForeignKeyDef : public TNvxNamedDef {
public:
  TNvxForeignKeyDef(std::string_view Name, std::string_view ChildFields, std::string_view ParentTableName,
                    std::string_view ParentFields, uint8_t UpdateAction, uint8_t DeleteAction);
  // The same with UTF-16 comma texts (as a table header holds them); every
  // field name is stored with a "$" in front.
  static std::unique_ptr<TNvxForeignKeyDef> CreateW(std::string_view Name, std::u16string_view ChildFields,
                                                    std::string_view ParentTableName,
                                                    std::u16string_view ParentFields, uint8_t UpdateAction,
                                                    uint8_t DeleteAction);

  const std::vector<std::string>& ChildFields() const noexcept { return childFields_; }
  const std::vector<std::string>& ParentFields() const noexcept { return parentFields_; }
  const std::string& ParentTableName() const noexcept { return parentTableName_; }
  uint8_t UpdateAction() const noexcept { return updateAction_; }
  uint8_t DeleteAction() const noexcept { return deleteAction_; }

  void AddChildField(std::string_view ColumnName) { childFields_.emplace_back(ColumnName); }
  void AddParentField(std::string_view ColumnName) { parentFields_.emplace_back(ColumnName); }
  void SetParentTableName(std::string_view Name) { parentTableName_ = Name; }
  void SetUpdateAction(uint8_t Action) noexcept { updateAction_ = Action; }
  void SetDeleteAction(uint8_t Action) noexcept { deleteAction_ = Action; }

  // The lists in comma-text form, names as stored.
  std::string GetChildFields() const;
  std::string GetParentFields() const;
  // The names joined by ",", a leading "$" left out.
  std::u16string GetChildFieldNames() const;
  std::u16string GetParentFieldNames() const;

  // Resolved by the engine table at open.
  uint8_t ChildIndex() const noexcept { return childIndex_; }
  int16_t ParentSlot() const noexcept { return parentSlot_; }
  uint8_t ParentIndex() const noexcept { return parentIndex_; }
  void SetChildIndex(uint8_t Index) noexcept { childIndex_ = Index; }
  void SetParentSlot(int16_t Slot) noexcept { parentSlot_ = Slot; }
  void SetParentIndex(uint8_t Index) noexcept { parentIndex_ = Index; }

  // Same name, lists, parent table and actions; the resolved values start anew.
  std::unique_ptr<TNvxNamedDef> Clone() const override;

private:
  std::vector<std::string> childFields_;
  std::string parentTableName_;
  std::vector<std::string> parentFields_;
  uint8_t updateAction_;
  uint8_t deleteAction_;
  uint8_t childIndex_ = 0;
  int16_t parentSlot_ = 0;
  uint8_t parentIndex_ = 0;
};

using TNvxCandidateKeyDefs = TNvxNamedDefList<TNvxCandidateKeyDef>;
using TNvxForeignKeyDefs = TNvxNamedDefList<TNvxForeignKeyDef>;

// ---- database names: "database@server" names a database on a server

bool NvxHasServerPart(std::string_view Name) noexcept;
// The text after the first "@"; empty when there is none.
std::string NvxServerPart(std::string_view Name);
// The text before the first "@"; the whole name when there is none.
std::string NvxDatabasePart(std::string_view Name);

// ---- memo and blob texts of a record being written

struct TNvxBlobData {
  int32_t ColumnNo = 0;    // 1-based column number; 0 or less: the entry holds nothing
  std::string Text;        // memo and blob contents (single-byte)
  std::u16string WideText; // wide memo contents
};
using TNvxBlobDataList = std::vector<TNvxBlobData>;

// Marks every entry empty and releases its texts; the length of the list stays.
void NvxClearBlobDataList(TNvxBlobDataList& List);
