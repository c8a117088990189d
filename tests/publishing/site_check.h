// Checks of a published web site that read only its files: the list of its
// files, and every link and picture of its pages resolved to a file of the
// site.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sitecheck {

namespace fs = std::filesystem;

inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files below the folder, relative, sorted ("a/b.html").
inline std::vector<std::string> inventory(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory()) out.push_back(fs::relative(it->path(), folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') {
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}};
      bool found = false;
      for (const auto& [entity, c] : kEntities) {
        if (value.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += c;
          i += std::char_traits<char>::length(entity) - 1;
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    out += value[i];
  }
  return out;
}

inline std::string percent_decode(const std::string& url) {
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

// The values of href, src and CSS url(...) of a page, unescaped.
inline std::vector<std::string> links_of(const std::string& page) {
  std::vector<std::string> out;
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* attribute : {"href=\"", "src=\"", "url('"}) {
    const char end = attribute[std::char_traits<char>::length(attribute) - 1];
    for (size_t i = lower.find(attribute); i != std::string::npos; i = lower.find(attribute, i + 1)) {
      const size_t from = i + std::char_traits<char>::length(attribute);
      const size_t to = page.find(end, from);
      if (to == std::string::npos) break;
      out.push_back(unescape(page.substr(from, to - from)));
    }
  }
  return out;
}

// Every link and picture of every page of the site (the index page and the
// .html files of its files folder) that does not name a file of the site,
// one line each, with its page; web and mail addresses are left alone.
inline std::vector<std::string> broken_links(const fs::path& index, const fs::path& files_folder) {
  std::vector<fs::path> pages = {index};
  for (const std::string& f : inventory(files_folder)) {
    if (f.size() > 5 && f.compare(f.size() - 5, 5, ".html") == 0) pages.push_back(files_folder / f);
  }
  const fs::path site = fs::weakly_canonical(index.parent_path());
  std::vector<std::string> broken;
  for (const fs::path& page : pages) {
    for (const std::string& link : links_of(read(page))) {
      if (link.rfind("http:", 0) == 0 || link.rfind("https:", 0) == 0 || link.rfind("mailto:", 0) == 0) continue;
      const fs::path target = fs::weakly_canonical(page.parent_path() / percent_decode(link));
      const std::string t = target.string();
      const bool inside = t.compare(0, site.string().size(), site.string()) == 0;
      if (!inside || !fs::is_regular_file(target)) broken.push_back(page.filename().string() + ": " + link);
    }
  }
  return broken;
}

}  // namespace sitecheck
