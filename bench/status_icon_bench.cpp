// The cost of drawing one status image from the logo.

#include <benchmark/benchmark.h>

#include <string>

#include "tray/status_icon.hpp"

namespace {

// One full image: logo copy, badge and glyph.
void BM_StatusIconPixels(benchmark::State& state, std::string status) {
  for (auto _ : state) {
    quill::IconPixels image = quill::status_icon_pixels(status);
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(BM_StatusIconPixels, ready, std::string("ready"));
BENCHMARK_CAPTURE(BM_StatusIconPixels, busy, std::string("busy"));
BENCHMARK_CAPTURE(BM_StatusIconPixels, suspended, std::string("suspended"));
BENCHMARK_CAPTURE(BM_StatusIconPixels, partial, std::string("partial"));
BENCHMARK_CAPTURE(BM_StatusIconPixels, stopped, std::string("stopped"));
BENCHMARK_CAPTURE(BM_StatusIconPixels, unknown, std::string("Ready"));

}  // namespace
