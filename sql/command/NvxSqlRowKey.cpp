#include "sql/command/NvxSqlRowKey.h"

#include <cstdio>

#include "foundation/NvxCodePage.h"

void NvxAppendRowKey(std::string& Key, const TNvxVariant& Value) {
  // Each part starts with a zero and a kind mark, so parts cannot run together.
  Key += '\0';
  if (Value.IsNull()) {
    Key += 'N';
  } else if (Value.Kind() == kNvxVarString) {
    Key += 'S';
    Key += NvxUtf16ToUtf8(Value.Text());
  } else if (Value.Kind() == kNvxVarInteger || Value.Kind() == kNvxVarReal) {
    const double number = static_cast<double>(Value.ToFloat());
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", number == 0 ? 0.0 : number);
    Key += '#';
    Key += text;
  } else {
    Key += static_cast<char>('A' + Value.Kind() % 26);
    Key += Value.ToString();
  }
}
