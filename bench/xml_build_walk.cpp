// Builds family documents of generated persons through the document
// operations, walks them with the select/next loop and looks persons up
// through a key index on their id. Reports the cost per person.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "store/xml.h"

namespace {

const char* const kGiven[] = {"Anna", "Bela", "Cili", "Denes", "Erzsebet", "Ferenc", "Gizella", "Henrik"};
const char* const kFamily[] = {"Kovacs", "Nagy", "Szabo", "Toth", "Horvath", "Varga", "Kiss", "Molnar"};

std::unique_ptr<xml> build_family(int persons) {
  auto doc = std::make_unique<xml>(0x20000);
  doc->create(nullptr, "Family");
  doc->set_attr(0, "Family/version", "2.5.0");
  char name[64];
  char date[16];
  for (int i = 1; i <= persons; ++i) {
    doc->append(0, "Family/persons/person");
    doc->set_attr_int(0, "Family/persons/person/id", i);
    doc->set_attr(0, "Family/persons/person/sex", i % 2 ? "M" : "F");
    std::snprintf(name, sizeof name, "%s %s", kFamily[i % 8], kGiven[(i / 8) % 8]);
    doc->set_text(0, "Family/persons/person/names/name", name);
    doc->append(0, "Family/persons/person/events/event");
    doc->set_attr(0, "Family/persons/person/events/event/type", "BIRT");
    std::snprintf(date, sizeof date, "%d.%02d.%02d", 1700 + i % 300, 1 + i % 12, 1 + i % 28);
    doc->set_text(0, "Family/persons/person/events/event/date", date);
    doc->set_attr(0, "Family/persons/person/events/event/place/city", "Budapest");
    if (i > 2) {
      doc->set_int(0, "Family/persons/person/fathers/father", i / 2);
      doc->set_int(0, "Family/persons/person/mothers/mother", i / 2 + 1);
    }
  }
  return doc;
}

void per_person(benchmark::State& state, int persons) {
  state.counters["per_person"] =
      benchmark::Counter(static_cast<double>(persons), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto doc = build_family(n);
    benchmark::DoNotOptimize(doc.get());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  per_person(state, n);
}

void BM_Walk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = build_family(n);
  for (auto _ : state) {
    long long sum = 0;
    int id = 0;
    for (int r = doc->select(0, "Family/persons/person"); r == 0; r = doc->next(0, "Family/persons/person")) {
      doc->get_attr_int(0, "Family/persons/person/id", &id);
      sum += id;
      for (int q = doc->select(0, "Family/persons/person/names/name"); q == 0;
           q = doc->next(0, "Family/persons/person/names/name")) {
        const char* text = nullptr;
        doc->get_text_ptr(0, "Family/persons/person/names/name", &text);
        benchmark::DoNotOptimize(text);
      }
    }
    if (sum != static_cast<long long>(n) * (n + 1) / 2) state.SkipWithError("walk missed persons");
  }
  per_person(state, n);
}

void BM_IndexLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto doc = build_family(n);
  doc->build_index(0, "Family/persons/person", "id");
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
  auto doc = build_family(n);
  for (auto _ : state) doc->build_index(0, "Family/persons/person", "id");
  per_person(state, n);
}

BENCHMARK(BM_Build)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLookup)->Arg(100000)->Arg(200000);

}  // namespace

BENCHMARK_MAIN();
