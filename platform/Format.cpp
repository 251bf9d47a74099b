#include "platform/Format.h"

#include <locale.h>

#include <cstdio>

namespace platform {

namespace {

// Switches the calling thread to the "C" locale for its lifetime and back to
// the thread's previous locale afterwards; other threads are not affected.
class ClassicLocaleScope {
public:
  ClassicLocaleScope() : previous_(uselocale(Classic())) {}
  ~ClassicLocaleScope() {
    if (previous_ != locale_t{}) uselocale(previous_);
  }
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
  // Made once and never freed: a locale object of the C library, shared read-only by all threads.
  static locale_t Classic() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
    return classic;
  }
  locale_t previous_;
};

} // namespace

std::string StrFormatV(const char* format, va_list args) {
  const ClassicLocaleScope classic;
  char small[256];
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string text(static_cast<size_t>(needed), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  return text;
}

} // namespace platform
