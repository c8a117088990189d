// The background save: the live document is copied on the user-interface
// thread, and the copy is stripped of its derived data and written on the
// worker thread.
#include <atomic>
#include <string>
#include <thread>

#include "model/family.h"
#include "model/family_internal.h"
#include "model/host.h"
#include "model/schema.h"
#include "shell/uitext.h"
#include "store/last_error.h"

namespace family {

namespace {

// What the worker needs and what it leaves for the user-interface thread.
// The host is not thread-safe, so the worker reports through this record only.
struct SaveJob {
  xml* snapshot = nullptr;
  std::u16string path;  // a copy: the worker never reads the globals
  std::atomic<bool> done{false};
  int error = 0;  // the worker's g_last_error when it failed
};

std::unique_ptr<SaveJob> g_job;
bool g_busy = false;      // the busy indication begun by the running save
bool g_failed = false;    // the last joined save failed
int g_error = 0;          // and why
bool g_reported = false;  // the user was told of that failure

int run_job(void* user, int, int, int) {
  SaveJob* job = static_cast<SaveJob*>(user);
  const int result = save_worker(job->snapshot, job->path.c_str());
  job->error = result ? (g_last_error ? g_last_error : err::write) : 0;
  job->done.store(true, std::memory_order_release);
  return result;
}

// Removes one attribute or element below the cursor's current record.
void remove_if_there(xml& doc, XmlCursorHandle c, const std::string& path) {
  if (doc.exists(c, path.c_str())) doc.remove(c, path.c_str());
}

// Starts a save of the open database; the previous one is joined first.
// With report, a failure of that previous save is told to the user once.
void start_save(bool report) {
  const int previous = wait_for_save();
  if (previous && report && !g_reported && is_open()) {
    g_reported = true;
    model::host().message(uitext::format_text(10513, g_family_path.c_str(), nullptr), model::Buttons::Ok);
  }
  g_save_snapshot.reset();
  if (!is_open()) return;

  auto snapshot = std::make_unique<xml>(g_family_doc.pool().growth_size());
  XmlCursorHandle root = 0;
  // The copy owns its pool and names: nothing of it is shared with the live
  // document, which the user goes on changing while the worker writes.
  if (snapshot->create(&root, schema::kRoot) || snapshot->copy(0, schema::kRoot, g_family_doc, 0, schema::kRoot)) {
    g_failed = true;
    g_error = g_last_error ? g_last_error : err::memory;
    return;
  }
  snapshot->set_int(0, "Family/next_inner_id", g_next_inner_id);
  g_save_snapshot = std::move(snapshot);

  g_job = std::make_unique<SaveJob>();
  g_job->snapshot = g_save_snapshot.get();
  g_job->path = g_family_path;
  model::host().begin_busy();
  g_busy = true;
  g_save_thread = worker::start(&run_job, g_job.get(), 0, 0, 0);
}

}  // namespace

int save_worker(xml* snapshot, const char16_t* path) {
  if (!snapshot || !path) return err::fail(err::bad_parameter);
  xml& doc = *snapshot;
  doc.set_attr(0, "Family/version", schema::kVersion);

  XmlCursorHandle c = 0;
  if (doc.open_cursor(&c, 0, "Family") == 0) {
    if (doc.select(c, "Family/persons/person") == 0) {
      do remove_if_there(doc, c, "Family/persons/person/accessories");
      while (doc.next(c, "Family/persons/person") == 0);
    }
    std::this_thread::yield();
    if (doc.select(c, "Family/events/event") == 0) {
      do {
        if (doc.exists(c, "Family/events/event/cid")) {
          remove_if_there(doc, c, "Family/events/event/p1");
          remove_if_there(doc, c, "Family/events/event/p2");
        }
        remove_if_there(doc, c, "Family/events/event/arg");
      } while (doc.next(c, "Family/events/event") == 0);
    }
    std::this_thread::yield();
    if (doc.select(c, "Family/cities/city") == 0) {
      do {
        remove_if_there(doc, c, "Family/cities/city/refno");
        remove_if_there(doc, c, "Family/cities/city/refs");
      } while (doc.next(c, "Family/cities/city") == 0);
    }
    std::this_thread::yield();
    doc.release_cursor(c);
  }

  // xml::save writes a temporary file beside the database and renames it
  // over the old one: a failed write leaves the previous file whole.
  const int result = doc.save(0, path, xml::kWriteLeafGroups);
  const int error = g_last_error;
  doc.clear();
  g_last_error = error;
  return result;
}

void save_database() { start_save(true); }

int wait_for_save() {
  if (g_save_thread) {
    worker::join(std::move(g_save_thread));
    if (g_job) {
      if (g_job->error) {
        g_failed = true;
        g_error = g_job->error;
      } else {
        g_failed = false;
        g_error = 0;
        g_reported = false;
      }
      g_job.reset();
    }
  }
  if (g_busy) {
    g_busy = false;
    model::host().end_busy();
  }
  if (g_failed) return err::fail(g_error);
  return 0;
}

bool poll_save() {
  if (!g_save_thread) return true;
  if (g_job && !g_job->done.load(std::memory_order_acquire)) return false;
  wait_for_save();
  return true;
}

bool last_save_failed() { return g_failed; }

int last_save_error() { return g_failed ? g_error : 0; }

void clear_save_status() {
  g_failed = false;
  g_error = 0;
  g_reported = false;
}

// Used by the close: a save without telling the user of an earlier failure,
// because the close asks about its own.
void start_final_save() { start_save(false); }

}  // namespace family
