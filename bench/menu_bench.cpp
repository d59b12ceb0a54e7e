// Cost of bringing the attached menu in line with a state (apply_menu), on the headless
// menu facility: the same menu again, new texts in the same shape, and a new shape that
// rebuilds it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_states.hpp"
#include "tray/fake/popup_menu.hpp"
#include "tray/menu.hpp"

namespace quill {
namespace {

// An icon that only holds the menu attached to it.
class HoldingIcon : public TrayIcon {
 public:
  void set_tooltip(std::string_view) override {}
  void set_image(IconImagePtr) override {}
  void attach_menu(std::shared_ptr<PopupMenu> menu) override { menu_ = std::move(menu); }

 private:
  std::shared_ptr<PopupMenu> menu_;
};

// Applies the menus in turn, round and round; the first one is applied before timing.
void apply_in_turn(benchmark::State& state, const std::vector<std::vector<MenuEntry>>& menus) {
  fake::FakeMenuFacility facility;
  HoldingIcon icon;
  MenuState menu;
  apply_menu(menu, facility, &icon, menus[0]);
  std::size_t next = 1 % menus.size();
  for (auto _ : state) {
    apply_menu(menu, facility, &icon, menus[next]);
    next = (next + 1) % menus.size();
  }
  state.counters["menus_built"] = facility.ledger().menus_created - 1;
}

void BM_ApplyMenuUnchanged_Typical(benchmark::State& state) { apply_in_turn(state, {bench::typical_menu()}); }
void BM_ApplyMenuUnchanged_Full(benchmark::State& state) { apply_in_turn(state, {bench::full_menu()}); }
void BM_ApplyMenuNewTexts_Typical(benchmark::State& state) {
  apply_in_turn(state, {bench::typical_menu(0), bench::typical_menu(1)});
}
void BM_ApplyMenuNewTexts_Full(benchmark::State& state) {
  apply_in_turn(state, {bench::full_menu(0), bench::full_menu(1)});
}
void BM_ApplyMenuRebuilt_Typical(benchmark::State& state) {
  apply_in_turn(state, {bench::typical_menu(), bench::typical_menu_reshaped()});
}
void BM_ApplyMenuRebuilt_Full(benchmark::State& state) {
  apply_in_turn(state, {bench::full_menu(), bench::full_menu_reshaped()});
}

BENCHMARK(BM_ApplyMenuUnchanged_Typical);
BENCHMARK(BM_ApplyMenuUnchanged_Full);
BENCHMARK(BM_ApplyMenuNewTexts_Typical);
BENCHMARK(BM_ApplyMenuNewTexts_Full);
BENCHMARK(BM_ApplyMenuRebuilt_Typical);
BENCHMARK(BM_ApplyMenuRebuilt_Full);

}  // namespace
}  // namespace quill
