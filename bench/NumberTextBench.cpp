// FloatText over the kinds of values the pages show: rates, minutes, percents, tiny and
// huge magnitudes (exponent form).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/NumberText.h"

namespace {

void BM_FloatText(benchmark::State& state) {
  const std::vector<float> values = {12.34567f, 10.0f,  0.0009765625f, 1.2e6f,  204800.0f,
                                     0.5f,      99.99f, 3.0e-9f,       -42.25f, 928.4f};
  size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mendwell::FloatText(values[index]));
    index = (index + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatText);

void BM_IntText(benchmark::State& state) {
  int32_t value = -123456;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mendwell::IntText(value));
    value += 7919;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntText);

}  // namespace
