// How the passes over a whole database run: a few threads compute the
// records of one batch while the caller's thread writes the batch before,
// and the heap the threads used goes back to the system at the end. What a
// record's work is, and how it is written, is the caller's
// (model/accessories.cpp); nothing here knows the derived data.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "model/node_read.h"
#include "store/last_error.h"
#include "store/membuf.h"
#include "store/slices.h"
#include "store/xml.h"

namespace batches {

// Worker threads of a whole-database pass, at most (and no more than the
// machine has cores): making the derived data is most of an opening after
// the parse.
constexpr unsigned kThreads = 6;
using Builders = std::array<xml::Builder, kThreads>;

// The threads of a crew, without what they work with: each runs the slices
// of the job it is given, job(slice, worker), worker being the thread's own
// number (below kThreads) for as long as it lives.
class Threads {
 public:
  using Job = std::function<void(size_t slice, size_t worker)>;

  Threads();
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
  // Waits for the slices started, then ends the threads.
  ~Threads();

  // Makes threads until there are count; false when there is none at all.
  bool hire(size_t count);
  // Hands out slices [0, count) of job; returns at once.
  void start(Job job, size_t count);
  // Runs one slice here and now; a throw is kept for finish.
  void run(const Job& job, size_t slice, size_t worker);
  // Waits for the slices started; false when any threw (out of memory).
  [[nodiscard]] bool finish();

 private:
  struct State;
  void serve(size_t worker);
  std::unique_ptr<State> state_;
};

// A few threads that run fn(i, scratch) for every i of a range, cut into
// slices of at least `least` indexes, each thread with a scratch of its own
// that it keeps from range to range (and, when given, the builder of the
// slice it runs). start returns at once: the slices run beside the caller,
// who may meanwhile write what the range before computed; finish waits for
// them, and must come before the next start. The threads are made at the
// first start that needs them and end with the crew. Scratch has a member
// `xml::Builder* builder`.
template <class Scratch>
class Crew {
 public:
  template <class Fn>
  void start(size_t begin, size_t end, size_t least, Builders* builders, Fn fn) {
    const size_t n = end - begin;
    const size_t count = slices::count_for(n, least, kThreads);
    auto job = [fn, begin, n, count, builders](size_t t, Scratch& scratch) {
      scratch.builder = builders ? &(*builders)[t] : nullptr;
      for (size_t i = begin + n * t / count; i < begin + n * (t + 1) / count; ++i) fn(i, scratch);
    };
    if (!threads_.hire(count)) {
      // No thread to be had: done here and now.
      Scratch scratch;
      const Threads::Job here = [&job, &scratch](size_t t, size_t) { job(t, scratch); };
      for (size_t t = 0; t < count; ++t) threads_.run(here, t, 0);
      return;
    }
    threads_.start(
        [this, job](size_t t, size_t worker) {
          std::unique_ptr<Scratch>& scratch = scratch_[worker];
          if (!scratch) scratch = std::make_unique<Scratch>();
          job(t, *scratch);
        },
        count);
  }

  [[nodiscard]] bool finish() { return threads_.finish(); }

 private:
  // Declared first: they go after the threads that use them have ended.
  std::array<std::unique_ptr<Scratch>, kThreads> scratch_;
  Threads threads_;
};

// Computes the work of every record on several threads and writes it on
// this one, in batches of `batch` records, so that the work of a large
// database is never all held at once: while one batch is written, the next
// is computed. compute(record, scratch, work) only reads the document, and
// only records of its own batch; it may place nodes below the record in the
// scratch's builder (one run a record, named in work.builder), which are
// attached record by record in document order before write(work). write
// changes nothing outside the record of its work, and returns 0 or 1: the
// first failure stops the walk, the records after it untouched.
// prefetch_work(work), found beside Work, fetches what write reads first.
// The short texts the builders make are shared through `texts` by every
// later batch: a million persons repeat the same few hundred thousand place
// and name texts, which each batch's builders would otherwise copy anew.
template <class Work, class Scratch, class Compute, class Write>
int in_batches(xml& doc, Crew<Scratch>& crew, SharedTexts& texts, size_t batch_records,
               std::span<const XmlNode* const> records, Compute compute, Write write) {
  const size_t batch = std::max<size_t>(batch_records, 1);
  constexpr size_t kPerThread = 256;  // fewer per thread is not worth a thread
  const size_t n = records.size();
  std::vector<Work> work[2];
  Builders builders[2];
  for (Builders& half : builders) {
    for (xml::Builder& b : half) b.share_also(&texts);
  }
  // The crew is waited for on the way out, before the work it writes goes.
  // Every builder's pool then goes to the document, attached or not: the
  // table may hold texts of any of them, which the document's nodes share.
  struct Waited {
    Crew<Scratch>& crew;
    xml& doc;
    Builders* builders;
    ~Waited() {
      static_cast<void>(crew.finish());
      for (int half = 0; half < 2; ++half) {
        for (xml::Builder& b : builders[half]) static_cast<void>(doc.attach(b, 0));
      }
    }
  } waited{crew, doc, builders};
  const auto start = [&](size_t begin) {
    const size_t half = begin / batch % 2;
    std::vector<Work>& out = work[half];
    out.resize(std::min(batch, n - begin));
    crew.start(begin, begin + out.size(), kPerThread, &builders[half],
               [&, begin](size_t i, Scratch& scratch) { compute(records[i], scratch, &out[i - begin]); });
  };
  if (n) start(0);
  for (size_t begin = 0; begin < n; begin += batch) {
    if (!crew.finish()) {
      g_last_error = err::memory;
      return 1;
    }
    const size_t half = begin / batch % 2;
    // The crew is idle: what this batch's builders made is shared from the
    // next batch on.
    for (xml::Builder& b : builders[half]) b.give_shared(texts);
    if (begin + batch < n) start(begin + batch);
    // The crew reads only the next batch's records meanwhile. A slice's
    // builder holds its records' runs in their order.
    std::vector<Work>& done = work[half];
    for (size_t i = 0; i < done.size(); ++i) {
      if (i + noderead::kReadAhead < done.size()) prefetch_work(done[i + noderead::kReadAhead]);
      Work& w = done[i];
      if ((w.builder && doc.attach(*w.builder, 1)) || write(w)) return 1;
    }
  }
  return 0;
}

// Gives back to the system what the threads freed into heap arenas of their
// own, which would otherwise keep it for good.
void give_back_freed_heap();

// Runs passes(whole) over a Whole made on a whole database, whose crew's
// threads end with it: 0, or 1 with g_last_error of the first failure;
// lookups that find nothing are no failure.
template <class Whole, class Passes>
int whole_database(xml& doc, Passes passes) {
  if (!doc.is_cursor_open(0)) return 0;
  int result = 0;
  {
    KeepLastError keep;
    Whole whole(doc);
    result = passes(whole) ? 1 : 0;
    if (result) keep.dismiss();
  }
  give_back_freed_heap();
  return result;
}

}  // namespace batches
