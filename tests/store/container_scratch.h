// Shared by the container tests: the scratch folder, and containers made by
// hand with a valid checksum.
#pragma once

#include <string>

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
};
