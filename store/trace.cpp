#include "store/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trace {

void open(const char16_t*, const char*) {}

int error(const char* tag, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::fprintf(stderr, "[%s] :ERROR: ", tag ? tag : " ");
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
  va_end(ap);
  return static_cast<int>(std::strlen(format));
}

void fatal(const char* tag, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  error(tag, "%s", text);
  std::abort();
}

}  // namespace trace
