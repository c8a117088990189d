// Prints an enciphered value of the program's settings ("Language",
// "Color") as the program reads it: read_setting NAME. Ends with 1 when the
// value is missing or does not decipher.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/regstore.h"
#include "store/strutil.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_setting NAME\n");
    return 2;
  }
  regstore::set_location(u"Merrowby", u"Quorvane");
  const std::u16string name = strutil::utf8_to_wide(argv[1]);
  std::vector<char16_t> value(1024, 0);
  if (regstore::read_string(name.c_str(), value.data(), value.size(), nullptr, nullptr, true)) return 1;
  std::printf("%s\n", strutil::wide_to_utf8(value.data()).c_str());
  return 0;
}
