#include "tray_figures.hpp"

#include <algorithm>
#include <cstdio>

namespace quill::measure {
namespace {

const char* const STATUSES[] = {"busy", "ready", "partial", "stopped", "suspended"};

}  // namespace

// Sorts the samples and picks the median, the 95th percentile and the ends.
Summary summarize(std::vector<double> samples) {
  Summary s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.median = samples[samples.size() / 2];
  s.p95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
  s.low = samples.front();
  s.high = samples.back();
  return s;
}

// The words of each kind of change.
const char* describe(Change change) {
  switch (change) {
    case Change::Nothing: return "same state again";
    case Change::Tooltip: return "tooltip changed";
    case Change::Menu: return "menu rebuilt";
    case Change::Icon: return "icon image changed";
    default: return "menu rebuilt, icon and tooltip changed";
  }
}

// A five-entry menu with a submenu; a separator comes and goes when the menu changes.
std::string state_line(int i, Change change) {
  bool menu_changes = change == Change::Menu || change == Change::All;
  bool icon_changes = change == Change::Icon || change == Change::All;
  bool tooltip_changes = change == Change::Tooltip || change == Change::All;
  std::string icon = icon_changes ? STATUSES[i % 5] : "ready";
  std::string menu = R"([{"id":"open","text":"Open Quillmere","enabled":true,"action":"open"},)"
                     R"({"id":"pause","text":"Pause syncing","enabled":true,"action":"pause"},)"
                     R"({"id":"more","text":"More","enabled":true,"children":[)"
                     R"({"id":"logs","text":"Show logs","enabled":true,"action":"logs"},)"
                     R"({"id":"about","text":"About","enabled":true,"action":"about"}]})";
  if (menu_changes && i % 2 == 1) menu += R"(,{"id":"sep","text":"","enabled":true,"separator":true})";
  menu += R"(,{"id":"quit","text":"Quit","enabled":true,"action":"quit"}])";
  std::string tooltip = "Quillmere: " + std::to_string(tooltip_changes ? i : 0) + " files to sync";
  return R"({"status":")" + std::string(STATUSES[i % 5]) + R"(","iconStatus":")" + icon + R"(","tooltip":")" +
         tooltip + R"(","menu":)" + menu + "}\n";
}

// The answer names the status word of line i.
std::string applied_line(int i) {
  return R"({"event":"state-applied","status":")" + std::string(STATUSES[i % 5]) + "\"}";
}

// One markdown row on standard output.
void row(const std::string& measure, const std::string& value, const std::string& notes) {
  std::printf("| %s | %s | %s |\n", measure.c_str(), value.c_str(), notes.c_str());
  std::fflush(stdout);
}

// Formats into a short text.
std::string format(const char* pattern, double a, double b, double c) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

}  // namespace quill::measure
