#include "exchange/own_export.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "exchange/import_form.h"
#include "model/database.h"
#include "model/database_pair.h"
#include "model/derived_data.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "model/schema.h"
#include "store/casefold.h"
#include "store/fileutil.h"
#include "store/fileutil_pair.h"
#include "store/last_error.h"
#include "store/strbuf.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace dbexchange {

namespace {

namespace fs = std::filesystem;
using noderead::child;
using noderead::view;

// The absolute, normalised form of a path that may not exist yet.
fs::path normal(const std::u16string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(strutil::wide_to_utf8(path)), ec);
  if (ec) p = fs::absolute(fs::path(strutil::wide_to_utf8(path)), ec).lexically_normal();
  return p;
}

// Whether inner is outer itself or lies below it.
bool within(const fs::path& inner, const fs::path& outer) {
  if (outer.empty()) return false;
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// A target whose writing would reach the database itself: its file, its
// store folder, or a folder that holds either (the target's store folder is
// replaced whole).
bool reaches_database(const family::Database& db, const std::u16string& target) {
  if (db.path.empty()) return false;
  const fs::path file = normal(target);
  const fs::path store = normal(target + u"_mmfiles");
  const fs::path own_file = normal(db.path);
  const fs::path own_store = normal(db.mmfiles_dir.empty() ? db.path + u"_mmfiles" : db.mmfiles_dir);
  return file == own_file || within(file, own_store) || within(own_file, store) || within(own_store, store);
}

class OwnExport {
 public:
  OwnExport(family::Database& db, const OwnExportOptions& options, OwnExportResult& result)
      : db_(db), options_(options), result_(result) {}
  int run();
  // The message of a put-back that could not be done (unfinished).
  const std::u16string& refusal() const { return refusal_; }

 private:
  void progress(int percent) {
    if (percent <= shown_) return;
    shown_ = percent;
    if (options_.progress) options_.progress(percent);
  }
  bool stopped() const { return options_.stop && options_.stop->load(std::memory_order_relaxed); }
  int fail(const std::u16string& path, int code = txt::kCantCreateFile) {
    result_.status = code == err::cancelled ? OwnExportStatus::cancelled : OwnExportStatus::failed;
    if (result_.failed_path.empty()) result_.failed_path = path;
    return err::fail(code);
  }
  int prepare_copy();
  int copy_files(const std::u16string& folder);
  int copy_one(const std::u16string& folder, const std::u16string& rname);

  family::Database& db_;
  const OwnExportOptions& options_;
  OwnExportResult& result_;
  family::Database copy_;
  std::u16string refusal_;
  int shown_ = -1;
};

int OwnExport::prepare_copy() {
  FilterOptions filter;
  filter.flags = options_.flags;
  filter.stop = options_.stop;
  filter.progress = [this](int percent) { progress(percent / 2); };
  if (filter_document(db_, copy_, filter)) {
    return fail(options_.path, g_last_error == err::cancelled ? err::cancelled : txt::kCantCreateFile);
  }
  xml& doc = copy_.doc;
  KeepLastError keep;
  if (doc.exists(0, "Family/settings") && doc.remove(0, "Family/settings")) return fail(options_.path);
  if (doc.set_attr(0, "Family/version", schema::kVersion) || doc.set_int(0, "Family/next_inner_id", db_.peek_id()))
    return fail(options_.path);
  result_.persons = noderead::count(doc.find_node(0, "Family/persons"), "person");
  return 0;
}

int OwnExport::copy_one(const std::u16string& folder, const std::u16string& rname) {
  const std::u16string from = mmfiles::file_path(db_.mmfiles_dir.c_str(), rname.c_str());
  const std::u16string to = mmfiles::file_path(folder.c_str(), rname.c_str());
  if (from.empty()) return fail(rname);
  if (to.empty()) return fail(folder);
  // Two records of one name (in any letter case) share the file.
  if (fileutil::exists(to.c_str())) return 0;
  // A file gone from the store does not keep the others out; a file there
  // that cannot be read does fail the export.
  if (is_missing_file(from)) {
    result_.missing.push_back(from);
    return 0;
  }
  std::u16string parent;
  if (fileutil::split_path(to.c_str(), &parent, nullptr, nullptr)) return fail(to);
  if (!fileutil::is_directory(parent.c_str()) && fileutil::create_directories(parent.c_str())) return fail(parent);
  if (fileutil::copy(from.c_str(), to.c_str())) return fail(to);
  {
    KeepLastError keep;
    if (fileutil::set_attributes(to.c_str(), fileutil::kAttrReadOnly))
      trace::error("export", "%s stays writable", strutil::wide_to_utf8(to).c_str());
  }
  // A saved web page goes with its folder.
  std::u16string companion = from;
  if (fileutil::find_companion_folder(companion) == 0 && !companion.empty()) {
    // The copy keeps the page's name, so the folder keeps its own.
    const std::u16string dest = fileutil::join_path(parent.c_str(), fileutil::name_part(companion.c_str()));
    if (dest.empty() || mmfiles::copy_folder(companion.c_str(), dest.c_str())) return fail(companion);
  }
  ++result_.files;
  return 0;
}

int OwnExport::copy_files(const std::u16string& folder) {
  const XmlNode* records = copy_.doc.find_node(0, "Family/mmfiles");
  const int total = noderead::count(records, "file");
  int done = 0;
  int failed = 0;
  noderead::each(records, "file", [&](const XmlNode* file) {
    if (failed) return;
    const XmlNode* name = child(file, "rname");
    const std::string rname(view(name));
    ++done;
    if (stopped()) {
      failed = fail(options_.path, err::cancelled);
      return;
    }
    progress(50 + 45 * done / (total > 0 ? total : 1));
    if (rname.empty() || is_outside_store(rname.c_str(), view(child(name, "virtual")) == "yes")) return;
    failed = copy_one(folder, strutil::utf8_to_wide(rname));
  });
  return failed;
}

int OwnExport::run() {
  if (options_.path.empty() || !fileutil::is_valid_path((options_.path + u"_mmfiles.~new").c_str()))
    return fail(options_.path);
  if (reaches_database(db_, options_.path)) {
    result_.status = OwnExportStatus::same_as_open;
    result_.failed_path = options_.path;
    return err::fail(err::bad_data);
  }
  progress(0);
  if (prepare_copy()) return 1;

  // The new store is built beside the target's, and the pair of file and
  // store replaces the earlier one as one, or the earlier pair is put back;
  // what an interrupted export left is put back first.
  if (err::Result settled = family::settle_pair(options_.path); settled.failed()) {
    result_.status = OwnExportStatus::unfinished;
    result_.failed_path = options_.path;
    refusal_ = std::move(settled.message);
    return err::fail(settled.code);
  }
  fileutil::PairReplacement pair;
  const std::u16string store = options_.path + u"_mmfiles";
  if (pair.open(options_.path.c_str(), store.c_str())) return fail(store);
  if (copy_files(pair.new_folder())) return 1;
  std::unique_ptr<StrBuf> text;
  if (copy_.doc.save_to_text(0, &family::derived_data_filter(), xml::kWriteLeafGroups, &text) || !text)
    return fail(options_.path);
  if (stopped()) return fail(options_.path, err::cancelled);
  if (pair.commit([&text](const char16_t* path) { return xml::write_text(path, *text); })) {
    // In place, but a power cut may still undo it: that is told, not hidden.
    if (pair.in_place()) {
      result_.status = OwnExportStatus::not_flushed;
      result_.failed_path = options_.path;
      return 1;
    }
    return fail(options_.path);
  }
  progress(100);
  result_.status = OwnExportStatus::ok;
  return 0;
}

}  // namespace

bool is_outside_store(const char* rname, bool is_virtual) {
  if (is_virtual) return true;
  if (!rname) return false;
  const std::string_view name(rname);
  for (const std::string_view scheme :
       {std::string_view("http:"), std::string_view("ftp:"), std::string_view("mailto:")}) {
    if (name.size() < scheme.size()) continue;
    bool same = true;
    for (size_t i = 0; i < scheme.size() && same; ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

bool is_missing_file(const std::u16string& path) {
  const char16_t* p = path.c_str();
  return !fileutil::exists(p) || fileutil::is_directory(p) || fileutil::is_special_file(p);
}

std::u16string left_out_list(const std::vector<std::u16string>& missing) {
  std::u16string list;
  for (size_t i = 0; i < missing.size() && i < kLeftOutShown; ++i) {
    if (i > 0) list += u'\n';
    list += missing[i];
  }
  if (missing.size() > kLeftOutShown) {
    const std::u16string more = strutil::utf8_to_wide(std::to_string(missing.size() - kLeftOutShown));
    list += u'\n' + uitext::format_text(txt::kFilesLeftOutMore, more.c_str(), nullptr);
  }
  return list;
}

err::Result export_database(family::Database& db, const OwnExportOptions& options, OwnExportResult* result) {
  OwnExportResult local;
  OwnExportResult& out = result ? *result : local;
  out = OwnExportResult{};
  OwnExport work(db, options, out);
  if (work.run() == 0) return {};
  if (out.status == OwnExportStatus::cancelled) return err::Result::last();
  if (out.status == OwnExportStatus::unfinished) return err::Result::last(work.refusal());
  if (out.status == OwnExportStatus::not_flushed)
    return err::Result::last(importform::message_text(txt::kExportNotFlushed, options.path));
  // A stored file that could not be read is named as such: the target
  // itself was never the trouble.
  const std::u16string& store = db.mmfiles_dir;
  const std::u16string& failed = out.failed_path;
  if (!store.empty() && failed.size() > store.size() && failed.compare(0, store.size(), store) == 0 &&
      failed[store.size()] == u'/')
    return err::Result::last(importform::message_text(txt::kStoredFileUnreadable, failed));
  return err::Result::last(importform::message_text(importform::kCannotCreateFile, options.path));
}

}  // namespace dbexchange
