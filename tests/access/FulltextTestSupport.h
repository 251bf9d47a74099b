#pragma once
// A dictionary table and full-text index files for the full-text tests.

#include <memory>
#include <string>

#include "access/fulltext/NvxFTIndexFile.h"
#include "tests/access/TableTestSupport.h"

namespace fulltexttest {

using nvx::engine::TNvxFTIndexFile;
using nvx::engine::TNvxTable;

// A dictionary: the keyword (column 1), its number, an index on the keyword.
inline TNvxTable& CreateDictionary(tabletest::Session& Session, const std::string& FileName,
                                   int16_t KeywordType = ctString) {
  TNvxTable& table = Session.CreateTable(FileName, 5, {{"Wort", KeywordType, 40}, {"Id", ctRecordId, 1}});
  EXPECT_TRUE(table.CreateIndex("NachWort", "Wort", {}, 0, false).Ok());
  return table;
}

// A new index file over the dictionary, indexing Columns.
inline std::unique_ptr<TNvxFTIndexFile> NewIndexFile(tabletest::Session& Session, TNvxTable& Dictionary,
                                                     const std::string& FileName, std::vector<int16_t> Columns,
                                                     bool Create = true) {
  auto index = std::make_unique<TNvxFTIndexFile>(
      "Volltext", std::make_unique<TNvxClientStorage>(GetPageManager(), Session.Services().Handle(), &Session.Files()));
  index->SetFileName(FileName);
  index->SetTreeLevel(5);
  index->SetColumns(std::move(Columns));
  index->SetDictionaryName(Dictionary.FileName);
  index->SetDictionary(std::make_unique<TNvxFTDictionary>(Dictionary));
  if (Create)
    index->CreateFile();
  else
    index->OpenFile();
  return index;
}

inline TNvxBlobDataList Texts(int16_t Column, std::string Text) {
  TNvxBlobDataList texts(1);
  texts[0].ColumnNo = Column;
  texts[0].Text = std::move(Text);
  return texts;
}

} // namespace fulltexttest
