// The background save. The user-interface thread forks a child process that
// holds a copy-on-write image of the live document: the child writes the
// file's text (without derived data) and the file, and the worker thread
// only waits for it. The user-interface thread pays for the copy of the page
// tables, not for the text, and nothing of the live document is shared with
// another thread. When no child can be made, the text is written into
// memory on the user-interface thread and the worker writes that instead.
// Saves asked for while one is being written are coalesced into one that
// starts, with the newest state, when the worker is free.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "model/derived_data.h"
#include "model/family.h"
#include "model/family_internal.h"
#include "model/host.h"
#include "model/schema.h"
#include "store/fileutil.h"
#include "store/forked_job.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/slices.h"
#include "store/strbuf.h"
#include "store/trace.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace family {

namespace {

// What the worker needs and what it leaves for the user-interface thread.
// The host is not thread-safe, so the worker reports through this record only.
struct SaveJob {
  forked_job::Child child;       // the writing child, when there is one
  forked_job::Stop stop;         // ends the child when waiting for it has lasted too long
  bool forked = false;           // set before the worker starts: the child itself is the worker's
  const StrBuf* text = nullptr;  // otherwise g_save_snapshot: nothing else touches it until the join
  std::u16string path;           // a copy: the worker never reads the globals
  Database* target = nullptr;    // whose document, at edits, it writes
  uint64_t edits = 0;
  std::atomic<bool> done{false};
  std::mutex lock;  // with finished: the end of the worker, for a wait with a limit
  std::condition_variable finished;
  int error = 0;  // the worker's g_last_error when it failed
};

std::unique_ptr<SaveJob> g_job;
Database* g_target = nullptr;               // the database of the last save asked for
bool g_busy = false;                        // the busy indication begun by the running save
bool g_pending = false;                     // a save was asked for while one was running
bool g_failed = false;                      // the last joined save failed
int g_error = 0;                            // and why
bool g_reported = false;                    // the user was told of that failure
bool g_in_memory = false;                   // the next save is made without a child: the last one had to be ended
int g_batch_depth = 0;                      // SaveBatch scopes alive
bool g_batch_wanted = false;                // a save was asked for inside them
std::chrono::milliseconds g_wait_limit{0};  // 0: the default
// Told by the worker when a save ended; the lock keeps it from changing
// while a worker tells it.
std::mutex g_notice_lock;
std::function<void()> g_save_finished;

void tell_save_finished() {
  std::lock_guard<std::mutex> guard(g_notice_lock);
  if (g_save_finished) g_save_finished();
}

// How long the close and the open wait for a save's child: a minute, and a
// second more for every 8 MiB of the database, which a slow disk may need.
std::chrono::milliseconds wait_limit(const std::u16string& path) {
  if (g_wait_limit.count() > 0) return g_wait_limit;
  uint64_t size = 0;
  KeepLastError keep;
  if (path.empty() || fileutil::get_size(path.c_str(), &size)) size = 0;
  return std::chrono::seconds(60) + std::chrono::seconds(size >> 23);
}

int run_job(void* user, int, int, int) {
  SaveJob* job = static_cast<SaveJob*>(user);
  int result = 0;
  if (job->forked) {
    const fileutil::TemporaryNames names = job->child.names;
    result = forked_job::finish(&job->child, &job->stop);
    if (result) {
      // A child killed while writing leaves its temporary file: gone now,
      // however many children die in one session.
      KeepLastError keep;
      fileutil::remove_temporaries(names, job->path.c_str());
    }
  } else {
    result = save_worker(job->text, job->path.c_str());
  }
  job->error = result ? (g_last_error ? g_last_error : err::write) : 0;
  {
    std::lock_guard<std::mutex> guard(job->lock);
    job->done.store(true, std::memory_order_release);
  }
  job->finished.notify_all();
  // The job may be gone from here on: the user-interface thread joins it.
  tell_save_finished();
  return result;
}

// Derived data, recomputed at every opening, never reaches the file.
const xml::WriteFilter& derived_data() {
  static const xml::WriteFilter filter{{
      {"Family/persons/person/accessories", ""},
      // Couple events carry copies of the partners; person events keep theirs.
      {"Family/events/event/p1", "cid"},
      {"Family/events/event/p2", "cid"},
      {"Family/events/event/arg", ""},
      {"Family/cities/city/refno", ""},
      {"Family/cities/city/refs", ""},
  }};
  return filter;
}

// Runs write on the live document as it stands, with the current version
// and counter: they are put in for the writing only, and the document is
// left exactly as it was, its own version included.
template <class Write>
int with_file_fields(Database& db, Write write) {
  xml& doc = db.doc;
  char version[32] = {};
  const bool had_version = doc.get_attr(0, "Family/version", version, sizeof version) == 0;
  const char* counter = nullptr;
  const bool had_counter = doc.get_text_ptr(0, "Family/next_inner_id", &counter) == 0;
  const std::string old_counter = counter ? counter : "";
  int result = doc.set_attr(0, "Family/version", schema::kVersion);
  if (result == 0) result = doc.set_int(0, "Family/next_inner_id", db.next_inner_id);
  if (result == 0) result = write(doc);
  KeepLastError keep;
  // Putting back what was there (or removing what was not) needs no memory
  // that the writing did not have.
  static_cast<void>(had_version ? doc.set_attr(0, "Family/version", version) : doc.remove(0, "Family/version"));
  static_cast<void>(had_counter ? doc.set_text(0, "Family/next_inner_id", old_counter.c_str())
                                : doc.remove(0, "Family/next_inner_id"));
  return result;
}

// Threads for a text written while the user-interface thread waits for it.
unsigned writer_threads() { return static_cast<unsigned>(slices::count_for(SIZE_MAX, 1, 8)); }

// The text of the file, in memory, without derived data.
int file_text(Database& db, std::unique_ptr<StrBuf>* text) {
  return with_file_fields(db, [&](xml& doc) {
    return doc.save_to_text(0, &derived_data(), xml::kWriteLeafGroups, text, writer_threads());
  });
}

// The forked child's save: its image of the document written straight into
// the file, block by block, so that the child needs no memory for the
// whole text.
int write_in_child(void* database) {
  Database& db = *static_cast<Database*>(database);
  return with_file_fields(
      db, [&db](xml& doc) { return doc.save_to_file(0, &derived_data(), xml::kWriteLeafGroups, db.path.c_str()); });
}

// Joins a save whose worker has finished (or waits for it) and takes note
// of how it ended. A child that is stopped or hangs is not waited for
// longer than the limit: it is ended, and the state it was writing is saved
// again without a child.
void join() {
  if (!g_save_thread) return;
  bool ended = false;
  if (g_job && g_job->forked) {
    std::unique_lock<std::mutex> guard(g_job->lock);
    const SaveJob& job = *g_job;
    if (!g_job->finished.wait_for(guard, wait_limit(job.path),
                                  [&job] { return job.done.load(std::memory_order_acquire); })) {
      g_job->stop.request();
      ended = true;
    }
  }
  worker::join(std::move(g_save_thread));
  if (ended) {
    trace::error("family::save", "the writing child of a save did not end within its time; it was ended (%d)",
                 g_job ? g_job->error : 0);
    g_in_memory = true;
    g_pending = true;
  }
  if (g_job) {
    if (g_job->error) {
      g_failed = true;
      g_error = g_job->error;
    } else {
      g_failed = false;
      g_error = 0;
      g_reported = false;
      // The file holds the document as it was when the save began (a
      // database cleared meanwhile has edits beyond it: nothing is taken
      // for saved).
      if (g_job->target && g_job->target->path == g_job->path) g_job->target->saved_edits = g_job->edits;
    }
    g_job.reset();
  }
  g_save_snapshot.reset();
}

bool running() { return g_save_thread && g_job && !g_job->done.load(std::memory_order_acquire); }

void end_busy() {
  if (!g_busy) return;
  g_busy = false;
  model::host().end_busy();
}

// Starts a save of the target database now; a finished previous one is
// joined first. With report, a failure of that previous save is told to the
// user once.
void begin_save(bool report) {
  join();
  g_pending = false;
  const bool open = g_target && g_target->is_open();
  if (g_failed && report && !g_reported && open) {
    g_reported = true;
    model::host().message(uitext::format_text(txt::kErrorWritingFile, g_target->path.c_str(), nullptr),
                          model::Buttons::Ok);
  }
  if (!open) {
    end_busy();
    return;
  }
  auto job = std::make_unique<SaveJob>();
  bool forked = false;
  {
    // The filter's first use makes it: made here, the child builds nothing
    // that another thread could have been building at the fork.
    static_cast<void>(derived_data());
    KeepLastError keep;  // a refused fork is no failure: the save is made here then
    // The writer reads the document alone: the person index's nodes, some
    // 300 MiB at a million persons, stay out of its image, so that the fork
    // copies none of their page table entries.
    const ChartGraph& index = g_target->graph;
    const memutil::LeftOutOfForks left_out(index.nodes.data(), index.nodes.capacity() * sizeof(ChartNode));
    // Nor the windows' painting buffers, which the next paint would
    // otherwise copy while the child lives.
    std::vector<std::pair<const void*, size_t>> painted;
    model::host().painting_memory(painted);
    std::deque<memutil::LeftOutOfForks> painted_out;
    for (const auto& [p, bytes] : painted) painted_out.emplace_back(p, bytes);
    forked = !g_in_memory && forked_job::start(&write_in_child, g_target, &job->child) == 0;
    job->forked = forked;
    g_in_memory = false;
  }
  if (!forked) {
    std::unique_ptr<StrBuf> text;
    if (file_text(*g_target, &text)) {
      g_failed = true;
      g_error = g_last_error ? g_last_error : err::memory;
      end_busy();
      return;
    }
    g_save_snapshot = std::move(text);
    job->text = g_save_snapshot.get();
  }
  job->path = g_target->path;
  // After the text was made: making it puts the file's fields in and
  // takes them out again.
  job->target = g_target;
  job->edits = g_target->doc.edits();
  g_job = std::move(job);
  if (!g_busy) {
    model::host().begin_busy();
    g_busy = true;
  }
  g_save_thread = worker::start(&run_job, g_job.get(), 0, 0, 0);
}

// A save asked for while one is written waits for the worker: the user-
// interface thread goes on at once.
void start_save(Database& db, bool report) {
  g_target = &db;
  if (g_batch_depth > 0) {
    g_batch_wanted = true;
    return;
  }
  if (running()) {
    g_pending = true;
    return;
  }
  begin_save(report);
}

}  // namespace

const xml::WriteFilter& derived_data_filter() { return derived_data(); }

int save_worker(const StrBuf* text, const char16_t* path) {
  if (!text || !path) return err::fail(err::bad_parameter);
  // A temporary file beside the database, renamed over the old one: a failed
  // write leaves the previous file whole.
  return xml::write_text(path, *text);
}

void save_database(Database& db) { start_save(db, true); }

int wait_for_save() {
  join();
  // A save that waited for the worker is made now, with the newest state.
  if (g_pending) {
    begin_save(false);
    join();
  }
  g_pending = false;
  end_busy();
  if (g_failed) return err::fail(g_error);
  return 0;
}

bool poll_save() {
  if (running()) return false;
  // Inside an operation the state is half made: the save waits for its end.
  if (g_pending && g_batch_depth == 0) {
    begin_save(true);
    return !g_save_thread;
  }
  if (g_save_thread) join();
  end_busy();
  return true;
}

void set_save_finished_notice(std::function<void()> notice) {
  std::lock_guard<std::mutex> guard(g_notice_lock);
  g_save_finished = std::move(notice);
}

SaveBatch::SaveBatch() { ++g_batch_depth; }

SaveBatch::~SaveBatch() {
  if (--g_batch_depth > 0 || !g_batch_wanted) return;
  g_batch_wanted = false;
  if (g_target) start_save(*g_target, true);
}

void set_save_wait_limit(std::chrono::milliseconds limit) { g_wait_limit = limit; }

bool last_save_failed() { return g_failed; }

int last_save_error() { return g_failed ? g_error : 0; }

void clear_save_status() {
  g_in_memory = false;
  g_failed = false;
  g_error = 0;
  g_reported = false;
}

// Used by the close: the last save, of the newest state, after any save
// still being written; an earlier failure is not told to the user, because
// the close asks about its own. Nothing can change the document meanwhile,
// so it is written here, on a few threads, straight into the file: no
// child, and no text held whole.
void start_final_save(Database& db) {
  join();
  g_target = &db;
  g_pending = false;
  g_in_memory = false;
  if (!db.is_open()) return;
  const int result = with_file_fields(db, [&db](xml& doc) {
    return doc.save_to_file(0, &derived_data(), xml::kWriteLeafGroups, db.path.c_str(), writer_threads());
  });
  if (result) {
    g_failed = true;
    g_error = g_last_error ? g_last_error : err::write;
    return;
  }
  g_failed = false;
  g_error = 0;
  db.saved_edits = db.doc.edits();
}

void forget_saves_of(const Database& db) {
  if (g_target != &db) return;
  join();
  g_pending = false;
  g_batch_wanted = false;
  g_target = nullptr;
  end_busy();
}

}  // namespace family
