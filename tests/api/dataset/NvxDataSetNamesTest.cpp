// Table file names and display descriptions built from names.

#include <gtest/gtest.h>

#include "api/dataset/NvxDataSetNames.h"

namespace nvx::dataset {

namespace {

TEST(DataSetNames, TableFileNamesGetTheirFolderAndExtension) {
  struct {
    const char* Folder;
    const char* Name;
    const char* Expected;
  } const cases[] = {
      {"/data", "Orders", "/data/Orders.dat"},
      {"/data/", "Orders", "/data/Orders.dat"},
      {"/data", "Orders.tab", "/data/Orders.tab"},
      {"/data", "/other/Orders", "/other/Orders.dat"},     // an absolute name keeps its folder
      {"C:\\Data", "Orders", "C:\\Data/Orders.dat"},
      {"C:\\Data\\", "Orders.tab", "C:\\Data\\Orders.tab"},
      {"", "Orders", "Orders.dat"},
      {"/da.ta", "Orders", "/da.ta/Orders.dat"},            // a point in the folder is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(NvxCompleteTableFileName(c.Folder, c.Name), c.Expected) << c.Name;
}

TEST(DataSetNames, DisplayDescriptionsReferToFields) {
  struct {
    const char* Text;
    const char* Expected;
  } const cases[] = {
      {"Name;City:10;$Id", "${Name},${City}:10,$Id"},
      {"Name", "${Name}"},
      {"", ""},
      {"(Name+City)", "(Name+City)"},
      {"$A;B", "$A,${B}"},
      {"A;;B", "${A},${},${B}"},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxRewriteFieldReferences(c.Text), c.Expected) << c.Text;
}

} // namespace

} // namespace nvx::dataset
