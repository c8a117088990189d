// Writes a generated family database: make_family PATH [PERSONS] [SEED].
#include <cstdio>
#include <cstdlib>

#include "bench/synthetic_family.h"
#include "store/strutil.h"

// Turns the command line into generator options and passes them to the writer; exits with 2
// without a path, 1 when writing fails, otherwise 0.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_family PATH [PERSONS] [SEED]\n");
    return 2;
  }
  bench::SyntheticOptions options;
  options.persons = argc > 2 ? std::atoi(argv[2]) : 2000;
  options.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  // atoi gives 0 for text without leading digits, so "abc", 0 and -5 all become 2.
  if (options.persons < 2) options.persons = 2;
  const std::u16string path = strutil::utf8_to_wide(argv[1]);
  if (bench::write_synthetic_family(path.c_str(), options) != 0) {
    std::fprintf(stderr, "make_family: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
