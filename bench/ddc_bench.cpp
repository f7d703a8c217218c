// The DDC/CI channel against a monitor that takes 50 ms per exchange (a
// typical DDC/CI round trip): what a caller pays per setAsync, and how many
// writes reach the monitor while a slider is dragged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "display/ddc.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kExchange = 50ms;

class SlowMonitor final : public display::DDCTransport {
 public:
  explicit SlowMonitor(std::atomic<int>& writes) : writes_(writes) {}
  std::string capabilities() override { return "(vcp(10 12 60(0F 11)))"; }
  void close() override {}
  display::VCPValue read(uint8_t) override { return {.current = 50, .maximum = 100, .ok = true}; }
  bool write(uint8_t, int64_t) override {
    std::this_thread::sleep_for(kExchange);
    writes_.fetch_add(1);
    return true;
  }

 private:
  std::atomic<int>& writes_;
};

std::shared_ptr<display::DDC> openSlow(std::atomic<int>& writes) {
  return *display::DDC::openDDC(std::make_unique<SlowMonitor>(writes));
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

// The caller's time per setAsync while the writer is busy with the monitor.
void BM_SetAsyncCallerTime(benchmark::State& state) {
  std::atomic<int> writes{0};
  auto ddc = openSlow(writes);
  std::vector<double> micros;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < 20000; ++i) {
      auto start = Clock::now();
      auto slot = ddc->setAsync(0x10, i % 101);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      benchmark::DoNotOptimize(slot);
    }
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["max_us"] = percentile(micros, 1.0);
  ddc->close();
}
BENCHMARK(BM_SetAsyncCallerTime)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 2-second drag: 1,000 values of one code, one every 2 ms. Coalescing
// should send one write per drain pass (about 2 s / 50 ms), not 1,000.
void BM_DragCoalescing(benchmark::State& state) {
  std::atomic<int> writes{0};
  auto ddc = openSlow(writes);
  constexpr int kRequests = 1000;
  for (auto _ : state) {
    auto next = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      (void)ddc->setAsync(0x10, i % 101);
      next += 2ms;
      std::this_thread::sleep_until(next);
    }
    // The last value still goes out.
    display::WriteResult last = ddc->setAsync(0x10, 100).receive();
    benchmark::DoNotOptimize(last);
  }
  ddc->close();
  state.counters["requests"] = kRequests + 1;
  state.counters["writes"] = writes.load();
}
BENCHMARK(BM_DragCoalescing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
