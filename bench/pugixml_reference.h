// pugixml's read and parse of a database file: the reference the database
// benchmarks print their figures beside. This machine's speed varies from
// run to run several times over; a figure read beside the reference of the
// same run says how fast that run was.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/measure.h"

#ifdef QV_BENCH_PUGIXML
#include <pugixml.hpp>
#endif

namespace bench {

struct PugixmlParse {
  double seconds = 0;     // 0: not measured
  double peak_bytes = 0;  // the parsing process's peak
};

// Parses the file in a process of its own, whose memory is not the caller's.
inline PugixmlParse pugixml_parse(const std::string& path) {
#ifdef QV_BENCH_PUGIXML
  return in_child(std::function<PugixmlParse()>([&] {
    PugixmlParse p;
    const auto start = std::chrono::steady_clock::now();
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return p;
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    p.peak_bytes = static_cast<double>(status_kb("VmHWM")) * 1024.0;
    return p;
  }));
#else
  (void)path;
  return {};
#endif
}

// A line saying what the reference took, after `lead`.
inline void print_pugixml(const PugixmlParse& p, const std::string& lead = "  ") {
  if (p.seconds > 0) {
    std::printf("%spugixml parse %.3f s, peak %.1f MB (this run's reference)\n", lead.c_str(), p.seconds,
                p.peak_bytes / (1024.0 * 1024.0));
  } else {
    std::printf("%spugixml parse: not measured (built without pugixml, or the file was not read)\n", lead.c_str());
  }
  std::fflush(stdout);
}

}  // namespace bench
