// Cost of one State message in the tray controller (menu, tooltip, icon image, the
// "state-applied" line), on headless facilities that keep nothing.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench_states.hpp"
#include "tray/fake/event_loop.hpp"
#include "tray/fake/platform.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/tray_app.hpp"

namespace quill {
namespace {

// An icon facility whose images and icons keep nothing, so that a long run stays flat.
class ForgetfulIcons : public IconFacility {
 public:
  class Icon : public TrayIcon {
   public:
    void set_tooltip(std::string_view) override {}
    void set_image(IconImagePtr) override {}
    void attach_menu(std::shared_ptr<PopupMenu> menu) override { menu_ = std::move(menu); }

   private:
    std::shared_ptr<PopupMenu> menu_;
  };

  Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int, int) override {
    benchmark::DoNotOptimize(rgba.data());
    return IconImagePtr(std::make_shared<IconImage>());
  }
  Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view, IconImagePtr) override {
    return std::unique_ptr<TrayIcon>(std::make_unique<Icon>());
  }
};

// The headless platform with the forgetful icons.
class BenchPlatform : public fake::FakePlatform {
 public:
  IconFacility& icons() override { return icons_; }

 private:
  ForgetfulIcons icons_;
};

// Output that counts bytes and keeps none.
class CountingOutput : public OutputStream {
 public:
  void write(std::string_view bytes) override { written += bytes.size(); }
  void flush() override {}
  std::size_t written = 0;
};

// Feeds the states in turn to a started smoke-mode TrayApp.
void apply_in_turn(benchmark::State& state, const std::vector<TrayState>& states) {
  CountingOutput output;
  set_event_output(&output);
  {
    BenchPlatform platform;
    fake::FakeEventLoop loop;
    TrayApp app(platform, loop, true);
    app.on_loop_start();
    std::size_t next = 0;
    for (auto _ : state) {
      app.handle_message(State{states[next]});
      next = (next + 1) % states.size();
    }
  }
  set_event_output(nullptr);
  state.SetItemsProcessed(state.iterations());
}

// The tooltip changes every time; menu and icon stay.
void BM_TrayAppState_TooltipChanged(benchmark::State& state) {
  std::vector<TrayState> states;
  for (int i = 0; i < 16; ++i) {
    states.push_back(bench::state_with(bench::typical_menu(), "ready", "Quillmere: " + std::to_string(i) + " files"));
  }
  apply_in_turn(state, states);
}

// The icon status changes every time, so a status image is drawn.
void BM_TrayAppState_IconChanged(benchmark::State& state) {
  std::vector<TrayState> states;
  for (const char* icon : {"busy", "ready", "partial", "stopped", "suspended"}) {
    states.push_back(bench::state_with(bench::typical_menu(), icon));
  }
  apply_in_turn(state, states);
}

// Everything changes: new menu shape, icon and tooltip, with a full menu.
void BM_TrayAppState_AllChanged(benchmark::State& state) {
  std::vector<TrayState> states;
  const std::array<const char*, 5> icons{"busy", "ready", "partial", "stopped", "suspended"};
  for (int i = 0; i < 10; ++i) {
    states.push_back(bench::state_with(i % 2 == 0 ? bench::full_menu() : bench::full_menu_reshaped(), icons[i % 5],
                                       std::string(200, 't') + std::to_string(i)));
  }
  apply_in_turn(state, states);
}

BENCHMARK(BM_TrayAppState_TooltipChanged);
BENCHMARK(BM_TrayAppState_IconChanged);
BENCHMARK(BM_TrayAppState_AllChanged);

}  // namespace
}  // namespace quill
