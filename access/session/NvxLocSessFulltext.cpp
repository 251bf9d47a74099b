// The session's entry to the word-index build.

#include "access/session/NvxLocSess.h"

int32_t TNvxLocalSession::BuildFulltextIndex(TNvxWordIndexBuild Build, std::string_view RelationColumn,
                                             std::u16string_view FieldList, const std::string& WordListFile,
                                             int32_t& RecordCount, int32_t& WordCount) {
  const std::vector<std::string> stopWords = NvxLoadWordList(WordListFile);
  Build.Handle = Handle();
  // Build carries only a pointer to the list, so the local stopWords has to live until the call
  // below returns. An empty list is passed as null.
  Build.StopWords = stopWords.empty() ? nullptr : &stopWords;
  return FtBuildTableWordIndex(std::move(Build), RelationColumn, FieldList, RecordCount, WordCount);
}
