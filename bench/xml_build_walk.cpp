// Builds family documents of generated persons through the document
// operations, walks them with the select/next loop and looks persons up
// through a key index on their id. Reports the cost per person.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/family_generator.h"
#include "store/xml.h"

namespace {

using bench::must;

// The rate is persons times iterations over the measured time, and kInvert turns it into time per
// person. An iteration of 50 ms over 100,000 persons thus shows 500 ns, whatever the iteration
// count.
void per_person(benchmark::State& state, int persons) {
  state.counters["per_person"] =
      benchmark::Counter(static_cast<double>(persons), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto doc = bench::build_family(n);
    benchmark::DoNotOptimize(doc.get());
    // The tree is freed while the timer stands still; left to the end of the scope, its
    // destruction would count as build time.
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  per_person(state, n);
}

void BM_Walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = bench::build_family(n);
  for (auto _ : state) {
    long long sum = 0;
    int id = 0;
    // Both calls return 0 while there is a match, so any other result ends the loop. The inner
    // loop must leave the person position alone, or the outer next would go astray and the sum
    // below would not match.
    for (int r = doc->select(0, "Family/persons/person"); r == 0; r = doc->next(0, "Family/persons/person")) {
      must(doc->get_attr_int(0, "Family/persons/person/id", &id));
      sum += id;
      for (int q = doc->select(0, "Family/persons/person/names/name"); q == 0;
           q = doc->next(0, "Family/persons/person/names/name")) {
        const char* text = nullptr;
        must(doc->get_text_ptr(0, "Family/persons/person/names/name", &text));
        benchmark::DoNotOptimize(text);
      }
    }
    // The ids are expected to run from 1 to n, which gives 5,000,050,000 for 100,000 persons. That
    // exceeds 32 bits, hence the cast before the multiplication.
    if (sum != static_cast<long long>(n) * (n + 1) / 2) state.SkipWithError("walk missed persons");
  }
  per_person(state, n);
}

void BM_IndexLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = bench::build_family(n);
  must(doc->build_index(0, "Family/persons/person", "id"));
  // The fixed seed repeats the same sequence of ids from run to run. The index is built before the
  // loop and stays out of the timing.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> pick(1, n);
  for (auto _ : state) {
    if (doc->find_int(0, "Family/persons/person", "id", pick(random), true)) {
      state.SkipWithError("lookup missed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IndexBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = bench::build_family(n);
  for (auto _ : state) must(doc->build_index(0, "Family/persons/person", "id"));
  per_person(state, n);
}

// With a linear cost, per_person stays about the same when the size doubles.
BENCHMARK(BM_Build)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLookup)->Arg(100000)->Arg(200000);

}  // namespace

BENCHMARK_MAIN();
