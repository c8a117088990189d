/*
 * Carries a new site folder through its names on disk: make_staging creates it, complete drops the
 * "new-" from its name, and settle moves it to the files folder's name once the index page names
 * it. No state is kept in memory between these calls; the entry's name, the process id in it and
 * the mark file inside tell a later run what it has found. leftover reads those names back, and
 * marked_folder is the test a folder passes before examine calls it ours or clear_leftovers
 * removes it with content. Paths arrive as UTF-16 and are turned into native strings for the
 * direct system calls.
 */
#include "publishing/publish_site_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "model/database.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace html::sitefolders {

namespace {

namespace fs = std::filesystem;

// The kind decides when clear_leftovers may delete a folder: writing and aside go at once,
// complete only after a successful publication.
enum class Kind { none, writing, complete, aside };

// The pid counts only when kind is not none.
struct Leftover {
  Kind kind = Kind::none;
  pid_t pid = 0;
};

// An empty result stands for a path that could not be converted, so callers test for empty before
// they use it.
std::string native(const std::u16string& path) {
  std::string out;
  return fileutil::native::path(path.c_str(), out) ? out : std::string();
}

// lstat looks at the entry itself, so a link that carries the mark's name does not count as a
// mark.
bool is_regular_file_no_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool all_digits(std::string_view s) {
  // Nine digits at most keep the number at or below 999999999, so the std::stol calls and the
  // casts to pid_t further down cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What the name of an entry beside the files folder (named files_name)
// says it is.
Leftover leftover(std::string_view entry, std::string_view files_name) {
  Leftover out;
  // The files folder's own name also ends here: an entry must be longer than it to be a leftover.
  if (entry.size() <= files_name.size() || entry.substr(0, files_name.size()) != files_name) return out;
  std::string_view rest = entry.substr(files_name.size());
  if (rest.substr(0, 2) != ".~") return out;
  rest.remove_prefix(2);
  Kind kind = Kind::complete;
  if (rest.substr(0, 4) == "new-") {
    kind = Kind::writing;
    rest.remove_prefix(4);
  } else if (rest.substr(0, 4) == "old-") {
    kind = Kind::aside;
    rest.remove_prefix(4);
  }
  // The prefix is gone by now, so the first dash parts pid and counter. For files_name "a_files",
  // the entry "a_files.~old-412-3" leaves "412-3" and gives aside with pid 412, while
  // "a_files.~412-3-1" fails because "3-1" is not all digits.
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1)))
    return out;
  out.pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
  // Pid 0 leaves the kind at none, since kill with 0 would address this process's own group
  // instead of one process.
  if (out.pid > 0) out.kind = kind;
  return out;
}

// A process other than this one that still runs (this one runs one
// publication at a time: what it made before is over).
bool runs_elsewhere(pid_t pid) { return pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH); }

// The path, resolved, lies at or below the folder, resolved.
bool within(const fs::path& path, const fs::path& folder) {
  // weakly_canonical resolves links in the part of the path that exists and accepts a rest that
  // does not, so a store folder not yet created can be compared too.
  std::error_code ec;
  std::string p = fs::weakly_canonical(path, ec).string();
  if (ec) return false;
  std::string f = fs::weakly_canonical(folder, ec).string();
  if (ec || f.empty()) return false;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // The character after the common part must be a slash, or "/w/a_files2" would pass as lying in
  // "/w/a_files". The root folder is excepted because its own slash is already part of the match.
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (f == "/" || p[f.size()] == '/'));
}

// A real folder (no link) holding our mark, and neither the database nor
// its store.
bool marked_folder(const std::string& folder, const family::Database& db) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (!is_regular_file_no_link(folder + "/" + strutil::wide_to_utf8(kSiteMarker))) return false;
  // A folder that holds the database or its store is refused even with the mark in it, because
  // what passes here may be deleted with all its content.
  for (const std::u16string& own : {db.path, db.mmfiles_dir}) {
    const std::string p = own.empty() ? std::string() : native(own);
    if (!p.empty() && within(p, folder)) return false;
  }
  return true;
}

// A link whose text is the name of a complete site folder beside it.
bool link_to_complete(const std::string& link, const std::string& files_name, const family::Database& db) {
  char target[4096];
  // readlink does not end the text with a null, so the name is built from the returned length.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string name(target, static_cast<size_t>(n));
  // A slash would let the link lead out of this folder. The target must also be a real folder,
  // since marked_folder refuses a link, so chains of links are not followed.
  if (name.find('/') != std::string::npos || leftover(name, files_name).kind != Kind::complete) return false;
  return marked_folder(fs::path(link).parent_path().string() + "/" + name, db);
}

// The process whose replacement of the index page left the file of that
// name (".<index>.<pid>_<n>.~~~"); 0 for any other name.
pid_t index_temporary(std::string_view name, std::string_view index_name) {
  // For the index page "a.html", the name ".a.html.412_7.~~~" has the middle "412_7" and gives
  // 412. A pid of 0 in the name reads the same as a name of another form, and the caller passes
  // over both.
  const std::string prefix = "." + std::string(index_name) + ".";
  constexpr std::string_view kSuffix = ".~~~";
  if (name.size() <= prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return 0;
  const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const size_t under = middle.find('_');
  if (under == std::string_view::npos || !all_digits(middle.substr(0, under)) || !all_digits(middle.substr(under + 1)))
    return 0;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, under))));
}

// With infix ".~new-" and n 1, process 412 gets "a_files.~new-412-1"; leftover must be able to
// read every form built here.
std::u16string numbered(const std::u16string& files_folder, const char16_t* infix, int n) {
  return files_folder + infix + strutil::utf8_to_wide(std::to_string(::getpid()) + "-" + std::to_string(n));
}

// Gives an empty name when all 999 candidates are taken, and settle then leaves the previous site
// where it is.
std::u16string aside_name(const std::u16string& files_folder) {
  for (int n = 1; n < 1000; ++n) {
    const std::u16string candidate = numbered(files_folder, u".~old-", n);
    if (!fileutil::exists(candidate.c_str())) return candidate;
  }
  return {};
}

// The index page written over the one in place; whether it is in place
// (a failed flush of its folder after the rename included).
bool write_index(const std::u16string& index_path, std::span<const std::string_view> bytes) {
  KeepLastError keep;
  fileutil::AtomicFile file;
  if (file.open(index_path.c_str()) || write_pieces(file.handle(), bytes)) return false;
  // A commit can report failure after the rename was done. The caller needs to know which page is
  // in place, so replaced() decides then.
  if (file.commit() == 0) return true;
  return file.replaced();
}

// These codes make settle take its way without links or without an exchange; any other error ends
// it. On Linux, symlink reports EPERM on a file system without symbolic links, and renameat2
// reports EINVAL for a flag the file system does not support.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

}  // namespace

// lstat keeps a link apart from the folder it leads to. A link is ours only when it names a
// complete folder beside it, which is the state an interrupted settle leaves behind.
Existing examine(const std::u16string& files_folder, const family::Database& db) {
  const std::string folder = native(files_folder);
  struct stat st {};
  if (folder.empty() || ::lstat(folder.c_str(), &st) != 0) return Existing::none;
  if (S_ISLNK(st.st_mode))
    return link_to_complete(folder, fs::path(folder).filename().string(), db) ? Existing::ours : Existing::foreign;
  return marked_folder(folder, db) ? Existing::ours : Existing::foreign;
}

std::u16string make_staging(const std::u16string& files_folder) {
  KeepLastError keep;
  for (int n = 1; n < 1000; ++n) {
    // Its complete name must be free too: a site of this process may live there.
    const std::u16string candidate = numbered(files_folder, u".~new-", n);
    if (fileutil::exists(candidate.c_str()) || fileutil::exists(numbered(files_folder, u".~", n).c_str())) continue;
    if (fileutil::create_directories(candidate.c_str()) == 0) return candidate;
    // If the name is still free, creation failed for a reason other than a clash, and further
    // numbers would not help. If it exists now, someone else took it and the next number is tried.
    if (!fileutil::exists(candidate.c_str())) break;
  }
  return {};
}

// Only the four characters "new-" after ".~" are cut out: "a_files.~new-412-1" becomes
// "a_files.~412-1".
std::u16string complete_name(const std::u16string& staging) {
  const size_t at = staging.rfind(u".~new-");
  if (at == std::u16string::npos) return {};
  std::u16string to = staging;
  to.erase(at + 2, 4);
  return to;
}

std::u16string complete(const std::u16string& staging) {
  const std::u16string to = complete_name(staging);
  if (to.empty()) return {};
  // Tested first because a POSIX rename replaces an empty folder of the target name without an
  // error.
  if (fileutil::exists(to.c_str())) {
    err::fail(err::already_exist);
    return {};
  }
  if (fileutil::rename(staging.c_str(), to.c_str())) return {};
  return to;
}

// Anything but a real folder, such as a link or an index page's temporary file, has no mark to
// save for last and is removed directly.
int remove_site_folder(const std::u16string& folder) {
  const std::string path = native(folder);
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fileutil::remove_tree(folder.c_str());
  const std::string mark = strutil::wide_to_utf8(kSiteMarker);
  // The entries are gathered before the first removal, because POSIX leaves open what a directory
  // walk returns while entries are being deleted.
  std::vector<std::u16string> entries;
  std::error_code ec;
  for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::u16string entry;
    if (it->path().filename() == mark) continue;
    if (!fileutil::native::to_wide(it->path().string(), entry)) return err::fail(err::remove);
    entries.push_back(std::move(entry));
  }
  if (ec) return err::fail(err::remove);
  for (const std::u16string& entry : entries) {
    if (fileutil::remove_tree(entry.c_str())) return 1;
  }
  // The folder itself is tried only after its mark is gone; if removing the mark fails, the ||
  // stops there and the result is 1.
  return fileutil::remove_tree(fileutil::join_path(folder.c_str(), kSiteMarker).c_str()) ||
         fileutil::remove_tree(folder.c_str());
}

int write_pieces(fileutil::Handle h, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (!piece.empty() && fileutil::write(h, piece.data(), piece.size())) return 1;
  }
  return 0;
}

// On entry the index page must already name the complete folder, otherwise moving the files folder
// aside would take away the site in use. Failures are only traced, since the new site is published
// by then.
void settle(const std::u16string& files_folder, const std::u16string& complete, const std::u16string& index_path,
            std::span<const std::string_view> final_index) {
  KeepLastError keep;
  // The link holds the bare name, not a path, so it still leads to its neighbour when the parent
  // folder is moved, and link_to_complete accepts it.
  const std::u16string folder_name = fileutil::name_part(complete.c_str());
  // The previous site, named by nothing now, goes aside.
  std::u16string aside;
  if (fileutil::exists(files_folder.c_str())) {
    aside = aside_name(files_folder);
    if (aside.empty() || fileutil::rename(files_folder.c_str(), aside.c_str())) {
      trace::error("publish", "the previous site could not be set aside (%d)", g_last_error);
      return;
    }
  }
  if (fileutil::make_link(folder_name.c_str(), files_folder.c_str())) {
    if (!unsupported(errno)) {
      trace::error("publish", "the files folder could not be linked (%d)", g_last_error);
      return;
    }
    // A file system without links: the folder takes its name and the index
    // page follows at once, with no link to bridge the moment in between.
    if (fileutil::rename(complete.c_str(), files_folder.c_str()) || !write_index(index_path, final_index))
      trace::error("publish", "the site could not take its names (%d)", g_last_error);
  } else if (!write_index(index_path, final_index)) {
    // The index page still names the complete folder, and the link leads to the same one, so the
    // site stays whole.
    trace::error("publish", "the index page could not name the files folder (%d)", g_last_error);
    return;
  } else if (fileutil::exchange(complete.c_str(), files_folder.c_str())) {
    if (!unsupported(errno)) {
      // The index page now names the files folder, which is still the link; examine will recognise
      // that as ours next time.
      trace::error("publish", "the files folder stays a link (%d)", g_last_error);
      return;
    }
    // Without an exchange the link makes way for the folder.
    if (fileutil::remove(files_folder.c_str()) == 0 && fileutil::rename(complete.c_str(), files_folder.c_str()) &&
        fileutil::make_link(folder_name.c_str(), files_folder.c_str())) {
      trace::error("publish", "the files folder is missing (%d)", g_last_error);
    }
    return;
  } else if (fileutil::remove(complete.c_str())) {
    // Now the link, which names itself.
    trace::error("publish", "a link beside the site stayed (%d)", g_last_error);
  }
  if (!aside.empty() && remove_site_folder(aside))
    trace::error("publish", "the previous site stayed beside the new one (%d)", g_last_error);
}

// Doomed entries are collected during the walk and deleted after it, so the directory does not
// change under the iterator. Each failure is traced and the rest go on.
void clear_leftovers(const std::u16string& files_folder, const std::u16string& index_path, const std::u16string& keep,
                     bool published, const family::Database& db) {
  KeepLastError keep_error;
  const fs::path files(native(files_folder));
  const std::string files_name = files.filename().string();
  const std::string index_name = fs::path(native(index_path)).filename().string();
  const std::string kept = native(keep);
  // An empty name, also the result of a failed conversion, ends the work before anything is
  // matched or removed.
  if (files_name.empty() || index_name.empty()) return;
  std::vector<std::string> gone;
  std::error_code ec;
  for (auto it = fs::directory_iterator(files.parent_path().empty() ? fs::path(".") : files.parent_path(), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    struct stat st {};
    // The comparison is by spelling, so keep must be written with the same parent path as
    // files_folder.
    if (path == kept || ::lstat(path.c_str(), &st) != 0) continue;
    const pid_t writer = index_temporary(name, index_name);
    if (writer > 0) {
      if (S_ISREG(st.st_mode) && !runs_elsewhere(writer)) gone.push_back(path);
      continue;
    }
    const Leftover l = leftover(name, files_name);
    if (l.kind == Kind::none || runs_elsewhere(l.pid)) continue;
    // A link is never what an index page names, and only the link goes. A
    // folder goes only with our mark, or empty (made, then killed).
    const bool ours = marked_folder(path, db) || (S_ISDIR(st.st_mode) && fs::is_empty(it->path(), ec));
    // With published false, the folder "a_files.~412-1" of an ended process stays, while its
    // ".~new-" and ".~old-" neighbours go.
    if (S_ISLNK(st.st_mode) || (ours && (published || l.kind != Kind::complete))) gone.push_back(path);
  }
  for (const std::string& path : gone) {
    std::u16string wide;
    if (!fileutil::native::to_wide(path, wide) || remove_site_folder(wide))
      trace::error("publish", "an earlier publication's folder stayed (%d)", g_last_error);
  }
}

}  // namespace html::sitefolders
