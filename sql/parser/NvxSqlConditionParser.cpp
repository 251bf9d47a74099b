/*
 * Adapts TNvxSqlStatementParser to the INvxSqlParser interface: the setters write the text and the
 * scanner flags into the one parser the adapter owns, so they have to be called before
 * ParseConditionText, which parses with them.
 */
#include "sql/parser/NvxSqlConditionParser.h"

#include "sql/parser/NvxSqlStatementParser.h"

namespace {

class TNvxSqlConditionParser final : public INvxSqlParser {
public:
  void SetText(std::u16string_view Text) override { parser_.Text = Text; }
  void SetPositionalParams(bool On) override { parser_.PositionalParams = On; }
  void SetLocaleDecimals(bool On) override { parser_.LocaleDecimals = On; }
  std::unique_ptr<INvxSearchCondition> ParseConditionText(TNvxLocalSession& Session) override {
    return parser_.ParseConditionText(&Session);
  }

private:
  TNvxSqlStatementParser parser_;
};

} // namespace

std::unique_ptr<INvxSqlParser> NvxCreateSqlConditionParser() { return std::make_unique<TNvxSqlConditionParser>(); }
