// Build tool: turns the table of texts (texts.tsv) into a C++ source holding
// the built-in TextRecord array, and two headers naming the ids: every text
// in text_ids.h (namespace txt), the commands among them in command_ids.h
// (namespace cmd). Any malformed row stops the build with the file, the line
// and the reason, and no output is left behind. A header whose content has
// not changed is left untouched, so editing a text rebuilds only the table.
//
//   make_texts <texts.tsv> <table.cpp> <text_ids.h> <command_ids.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 6;  // id, name and four languages
const char* const kHeader = "id\tname\tenglish\thungarian\tgerman\trussian";

struct Row {
  long id = 0;
  std::string name;
  std::string text[4];
};

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& file, size_t line, const std::string& what) {
  std::ostringstream s;
  s << file << ":";
  if (line) s << line << ":";
  s << " error: " << what;
  throw Failure{s.str()};
}

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The text of a field with its escapes resolved.
std::string unescape(const std::string& field, const std::string& file, size_t line, int column) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      fail(file, line, "column " + std::to_string(column + 1) + ": control character " +
                           std::to_string(static_cast<int>(c)) + " (write \\t, \\n or \\r)");
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= field.size()) fail(file, line, "column " + std::to_string(column + 1) + ": lone backslash at the end");
    switch (field[++i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        fail(file, line, "column " + std::to_string(column + 1) + ": unknown escape \\" + std::string(1, field[i]));
    }
  }
  return out;
}

long parse_id(const std::string& field, const std::string& file, size_t line) {
  size_t i = field.size() > 1 && field[0] == '-' ? 1 : 0;
  if (i >= field.size() || field.size() > 11) fail(file, line, "bad id \"" + field + "\"");
  for (size_t k = i; k < field.size(); ++k) {
    if (field[k] < '0' || field[k] > '9') fail(file, line, "bad id \"" + field + "\"");
  }
  const long long v = std::strtoll(field.c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) fail(file, line, "id " + field + " out of the 32-bit range");
  return static_cast<long>(v);
}

// A name is a constant's name: "k", a capital, then letters and digits.
void check_name(const std::string& name, const std::string& file, size_t line) {
  bool valid = name.size() >= 2 && name[0] == 'k' && name[1] >= 'A' && name[1] <= 'Z';
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) valid = false;
  }
  if (name.empty()) fail(file, line, "missing name");
  if (!valid) fail(file, line, "bad name \"" + name + "\" (write k, a capital, then letters and digits)");
}

// A command's text has the command form: the menu text, the status-bar prompt
// and the tool tip on three lines joined by LF (messages break with CR LF).
bool is_command(const Row& row) {
  const std::string& english = row.text[0];
  size_t lines = 1;
  for (const char c : english) {
    if (c == '\r') return false;
    if (c == '\n') ++lines;
  }
  return lines == 3;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::vector<Row> read_table(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(file, 0, std::string("cannot read the file: ") + std::strerror(errno));
  std::vector<Row> rows;
  std::map<std::string, long> ids_by_name;
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != kHeader) {
        fail(file, 1,
             "the first line must be the header \"id<TAB>name<TAB>english<TAB>hungarian<TAB>german<TAB>russian\"");
      }
      continue;
    }
    const std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != kColumns) {
      fail(file, number, std::to_string(fields.size()) + " fields, expected " + std::to_string(kColumns));
    }
    Row row;
    row.id = parse_id(fields[0], file, number);
    row.name = fields[1];
    check_name(row.name, file, number);
    for (int c = 0; c < 4; ++c) {
      row.text[c] = unescape(fields[c + 2], file, number, c + 2);
      if (!valid_utf8(row.text[c])) fail(file, number, "column " + std::to_string(c + 3) + ": invalid UTF-8");
    }
    if (!rows.empty()) {
      const Row& last = rows.back();
      if (row.id < last.id) {
        fail(file, number, "id " + std::to_string(row.id) + " out of order (after " + std::to_string(last.id) + ")");
      }
      if (row.id == last.id) {
        bool same = row.name == last.name;
        for (int c = 0; c < 4; ++c) same = same && row.text[c] == last.text[c];
        if (!same) fail(file, number, "id " + std::to_string(row.id) + " repeated with another name or other texts");
        continue;  // an identical repeat adds nothing
      }
    }
    const auto [named, fresh] = ids_by_name.emplace(row.name, row.id);
    if (!fresh) fail(file, number, "name " + row.name + " already names id " + std::to_string(named->second));
    rows.push_back(std::move(row));
  }
  if (number == 0) fail(file, 0, "the file is empty");
  return rows;
}

// A C++ string literal; every byte outside printable ASCII as a 3-digit octal escape.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    }
  }
  return out + "\"";
}

const char* const kGenerated = "// Generated from resources/texts.tsv at build time. Do not edit.\n";

// Writes the content unless the file holds it already.
void write_file(const std::string& file, const std::string& content) {
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in && old.str() == content) return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) fail(file, 0, std::string("cannot write the file: ") + std::strerror(errno));
  out << content;
  out.close();
  if (!out) fail(file, 0, "writing failed");
}

std::string table_source(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << kGenerated << "#include \"texts/text_table.h\"\n\n"
      << "TextRecord g_text_table[] = {\n";
  for (const Row& row : rows) {
    out << "    {" << row.id << ", {" << literal(row.text[0]) << ", " << literal(row.text[1]) << ", "
        << literal(row.text[2]) << ", " << literal(row.text[3]) << "}},\n";
  }
  out << "};\n\nconst size_t g_text_table_count = sizeof g_text_table / sizeof g_text_table[0];\n";
  return out.str();
}

std::string text_ids_header(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << kGenerated << "// The ids of the table of texts, by name.\n#pragma once\n\nnamespace txt {\n\n";
  for (const Row& row : rows) out << "inline constexpr int " << row.name << " = " << row.id << ";\n";
  out << "\n}  // namespace txt\n";
  return out.str();
}

std::string command_ids_header(const std::vector<Row>& rows) {
  std::ostringstream out;
  out << kGenerated
      << "// The command ids: the texts in the command form (menu text, status-bar\n"
         "// prompt and tool tip on three lines). A command's id is its text's id, so\n"
         "// cmd::kName is the constant txt::kName.\n"
         "#pragma once\n\n#include \"texts/text_ids.h\"\n\nnamespace cmd {\n\n";
  for (const Row& row : rows) {
    if (is_command(row)) out << "using txt::" << row.name << ";\n";
  }
  out << "\n}  // namespace cmd\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_texts <texts.tsv> <table.cpp> <text_ids.h> <command_ids.h>\n";
    return 2;
  }
  try {
    const std::vector<Row> rows = read_table(argv[1]);
    if (rows.empty()) fail(argv[1], 1, "the table has no rows");
    write_file(argv[2], table_source(rows));
    write_file(argv[3], text_ids_header(rows));
    write_file(argv[4], command_ids_header(rows));
  } catch (const Failure& f) {
    for (int i = 2; i < 5; ++i) std::remove(argv[i]);
    std::cerr << f.message << "\n";
    return 1;
  }
  return 0;
}
