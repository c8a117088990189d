// Shared by the container tests: the scratch folder, and containers made by
// hand with a valid checksum.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/last_error.h"

#include "tests/store/container_seal.h"
#include "tests/store/fileutil_scratch.h"

class ContainerScratch : public FileScratch {
 protected:
  // Puts the right checksum after the first "<checksum/>" of a container
  // whose 28 checksum characters are there in any form.
  static std::string seal(std::string file) { return container_test::sealed(std::move(file)); }

  static std::string compress_header(const std::string& method, const std::string& size,
                                     const std::string& name = "a.txt") {
    return "<compress><method/>" + method + "<name/>" + name + "<size/>" + size +
           "<datetime/>2001-02-03T04:05:06Z<checksum/>" + std::string(28, '0') + "</>";
  }

  static std::string crypt_header(const std::string& size) {
    return "<crypt><method/>AES<size/>" + size + "<checksum/>" + std::string(28, '0') + "</>";
  }

  // The header of a container file: everything up to and including the first "</>".
  std::string header_of(const std::string& rel) const {
    const std::string c = content(rel);
    const size_t end = c.find("</>");
    return end == std::string::npos ? c : c.substr(0, end + 3);
  }
  std::string body_of(const std::string& rel) const { return content(rel).substr(header_of(rel).size()); }

  bool present(const std::string& rel) const { return fs::exists(n(rel)); }

  // The reader of a container held in memory agrees with the reader of the
  // file: the same result and last error as the file reader's, and on
  // success the bytes the file reader wrote to `out_rel`.
  template <class MemoryReader>
  void expect_memory_agrees(MemoryReader read, const std::string& rel, std::pair<int, int> file_result,
                            const std::string& out_rel) {
    if (!present(rel)) return;
    const std::string box = content(rel);
    std::vector<uint8_t> out{'x'};
    KeepLastError keep;
    g_last_error = 0;
    const int rc = read(reinterpret_cast<const uint8_t*>(box.data()), box.size(), out);
    EXPECT_EQ(std::make_pair(rc, g_last_error), file_result) << "read in memory: " << rel;
    if (rc == 0 && file_result.first == 0) {
      EXPECT_TRUE(std::string(out.begin(), out.end()) == content(out_rel)) << "read in memory: " << rel;
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
};
