// Measures the launcher's extra time: the test child started directly against the same child
// started through the launcher on each of its paths (a PID namespace, and the fallback forced
// by QUILLMERE_LAUNCHER_NO_NAMESPACE), alternating, N runs each (default 50); "alone" is the
// launcher without arguments, which ends at once. Not a test; run it with
//   build/native/bin/launcher_timing [N]
// A path that this machine refuses is measured anyway: the launcher then takes its fallback,
// and a line says so.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace {

using namespace quill::launcher_e2e;

// Milliseconds that one start-and-wait of the program takes.
double time_one_run(const ProcessOptions& options, bool expect_success) {
  const auto start = std::chrono::steady_clock::now();
  Process process(options);
  const std::optional<int> status = process.wait();
  const auto end = std::chrono::steady_clock::now();
  if (expect_success && status != 0) std::fprintf(stderr, "run failed: status %d\n", status ? *status : -1000);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The median of the samples.
double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Mean, median and range of the samples, printed on one line.
void print_summary(const char* label, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  std::printf("%-10s runs %zu  mean %7.2f ms  median %7.2f ms  min %7.2f ms  max %7.2f ms\n", label, samples.size(),
              sum / double(samples.size()), median(samples), samples.front(), samples.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::string launcher = beside_this_exe("launcher");
  const std::string child = beside_this_exe("launcher_test_child");
  TempFolder temp;
  const std::vector<std::string> plain = environment_without({NO_NAMESPACE_VARIABLE});
  std::vector<std::string> forced = plain;
  forced.push_back(std::string(NO_NAMESPACE_VARIABLE) + "=1");
  const Args through{"--cwd",    temp.path(), "--stdout", temp.path() + "/out.log", "--stderr", temp.path() + "/err.log",
                     "--",       child,       "--exit",   "0"};
  const ProcessOptions direct{.program = child, .arguments = {"--exit", "0"}, .environment = plain};
  const ProcessOptions namespaces{.program = launcher, .arguments = through, .environment = plain};
  const ProcessOptions fallback{.program = launcher, .arguments = through, .environment = forced};
  const ProcessOptions alone{.program = launcher, .environment = plain};

  if (namespaces_refused()) std::printf("note: %s; the namespace row is the fallback\n", namespaces_refused()->c_str());
  for (const ProcessOptions* warm : {&direct, &namespaces, &fallback}) time_one_run(*warm, true);

  std::vector<double> direct_ms, namespace_ms, fallback_ms, alone_ms;
  for (int i = 0; i < runs; ++i) {
    direct_ms.push_back(time_one_run(direct, true));
    namespace_ms.push_back(time_one_run(namespaces, true));
    fallback_ms.push_back(time_one_run(fallback, true));
    alone_ms.push_back(time_one_run(alone, false));
  }
  print_summary("direct", direct_ms);
  print_summary("namespace", namespace_ms);
  print_summary("fallback", fallback_ms);
  print_summary("alone", alone_ms);
  std::printf("extra-namespace (median) %.2f ms\n", median(namespace_ms) - median(direct_ms));
  std::printf("extra-fallback (median) %.2f ms\n", median(fallback_ms) - median(direct_ms));
  return 0;
}
