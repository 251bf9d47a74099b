// The module window owns the data set it is given as the module's primary
// table: it opens it, frees the one before when it gets another, and frees
// the last one when it goes (the sanitizer's leak check watches the rest).
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "tests/designers/sourceeditor/SourceHostTestSupport.h"

namespace {

// A table that counts its destructions.
class ModulePrimaryCountedTable : public nvx::dataset::TNvxTable {
public:
  explicit ModulePrimaryCountedTable(int& Freed) : freed_(Freed) {
    SetDatabaseName("ModuleDb");
    SetTableName("Kunden");
  }
  ~ModulePrimaryCountedTable() override { ++freed_; }

private:
  int& freed_;
};

class LmxModulePrimaryTable : public sourceeditortest::SourceHostTest {};

TEST_F(LmxModulePrimaryTable, ReplacingFreesThePreviousAndTheWindowFreesTheLast) {
  int freed = 0;
  {
    designers::TLmxModuleForm window;
    window.SetScripting(host.get());
    auto first = std::make_unique<ModulePrimaryCountedTable>(freed);
    const nvx::dataset::TNvxTable* firstTable = first.get();
    window.SetPrimaryTable(std::move(first));
    EXPECT_TRUE(window.PrimaryTable()->Active()) << "opened";
    EXPECT_EQ(window.Module().PrimaryTable, firstTable);
    EXPECT_TRUE(window.UsesDataSet(*firstTable));

    auto second = std::make_unique<ModulePrimaryCountedTable>(freed);
    const nvx::dataset::TNvxTable* secondTable = second.get();
    window.SetPrimaryTable(std::move(second));
    EXPECT_EQ(freed, 1) << "the previous table is freed";
    EXPECT_EQ(window.Module().PrimaryTable, secondTable);
    EXPECT_TRUE(window.PrimaryTable()->Active());
  }
  EXPECT_EQ(freed, 2) << "the window frees its table";
}

} // namespace
