// The LAN volume chase against the fake networked display on loopback: how
// many HTTP requests one chase sends against its floor of one key request
// and one volume request per step plus the first reading, and what a chase
// costs in wall time when the network adds nothing.
#include <benchmark/benchmark.h>

#include "app/store/store.h"
#include "support/fake_tv.h"

namespace {

void BM_ChaseRequests(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  support::FakeTv tv;
  mitv::ScopedPortForTesting port(tv.port());
  mitv::Link link = mitv::Link(tv.host());
  size_t requests = 0, chases = 0;
  bool up = true;
  for (auto _ : state) {
    int start = up ? 20 : 20 + steps;
    int64_t target = up ? 20 + steps : 20;
    state.PauseTiming();
    tv.setVolume(start, 100);
    size_t before = tv.requestCount();
    state.ResumeTiming();
    app::ChaseResult r = app::chaseVolumeSteps(
        start, [target] { return target; }, [] { return false; }, [&](std::string_view key) { return link.press(key); },
        [&] { return link.volume(); });
    benchmark::DoNotOptimize(r);
    if (r.failed || r.reading != target) state.SkipWithError("the chase did not reach its target");
    requests += tv.requestCount() - before;
    ++chases;
    up = !up;
  }
  double perChase = chases ? static_cast<double>(requests) / chases : 0;
  state.counters["requests_per_chase"] = perChase;
  state.counters["floor"] = 2.0 * steps + 1;
  state.counters["over_floor"] = perChase - (2.0 * steps + 1);
}
BENCHMARK(BM_ChaseRequests)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
