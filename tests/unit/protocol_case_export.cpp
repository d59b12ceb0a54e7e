// Writes every case of the protocol tables as a state line, with what the tray makes of it,
// so that tray_state_schema_test.py can hold docs/tray-state.schema.json against the same
// cases. One JSON object a line: {"case": name, "line": JSON text, "accepted": bool}.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/unit/protocol_cases.hpp"
#include "tray/protocol/messages.hpp"
#include "tray/protocol/validation.hpp"

namespace {

using nlohmann::json;
using quill::MenuEntry;
using quill::TrayState;

// The entry in object form, every field written.
json entry_object(const MenuEntry& entry) {
  json children = json::array();
  for (const MenuEntry& child : entry.children) children.push_back(entry_object(child));
  return {{"id", entry.id},           {"text", entry.text},           {"enabled", entry.enabled},
          {"action", entry.action},   {"separator", entry.separator}, {"children", std::move(children)}};
}

// The entry in array form, fields at their defaults left off the end.
json entry_array(const MenuEntry& entry) {
  json children = json::array();
  for (const MenuEntry& child : entry.children) children.push_back(entry_array(child));
  json fields = {entry.id, entry.text, entry.enabled, entry.action, entry.separator, std::move(children)};
  if (entry.children.empty()) {
    fields.erase(5);
    if (!entry.separator) {
      fields.erase(4);
      if (entry.action.empty()) fields.erase(3);
    }
  }
  return fields;
}

// The state in object form with object entries.
json state_object(const TrayState& state) {
  json menu = json::array();
  for (const MenuEntry& entry : state.menu) menu.push_back(entry_object(entry));
  return {{"status", state.status}, {"iconStatus", state.icon_status}, {"tooltip", state.tooltip}, {"menu", std::move(menu)}};
}

// The state in array form with array entries.
json state_array(const TrayState& state) {
  json menu = json::array();
  for (const MenuEntry& entry : state.menu) menu.push_back(entry_array(entry));
  return json::array({state.status, state.icon_status, state.tooltip, std::move(menu)});
}

// What the tray makes of a state line: read and validated, or refused.
bool accepted(const std::string& line) {
  json value = json::parse(line, nullptr, false);
  if (value.is_discarded()) return false;
  std::optional<TrayState> state = quill::parse_tray_state(value);
  return state && quill::validate_state(*state);
}

// Writes one case line.
void write_case(const std::string& name, const std::string& line) {
  json record = {{"case", name}, {"line", line}, {"accepted", accepted(line)}};
  std::puts(record.dump().c_str());
}

// A state around one top-level entry given as JSON text.
std::string as_top_level_entry(const std::string& entry) {
  return R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[)" + entry + "]}";
}

// A state around a submenu whose one child is the entry given as JSON text.
std::string as_child_entry(const std::string& entry) {
  return R"(["ready","ready","t",[["wrapping-submenu","W",true,"",false,[)" + entry + "]]]]";
}

}  // namespace

int main() {
  for (const auto& table : quill::test::validation_tables()) {
    for (const quill::test::ValidationCase& c : table.cases) {
      const std::string name = "ValidateState." + table.name + "/" + c.name;
      for (const json& form : {state_object(c.state), state_array(c.state)}) {
        // The written form must read back as the very state the case holds.
        if (quill::parse_tray_state(form) != c.state) {
          std::fprintf(stderr, "%s does not read back as written\n", name.c_str());
          return 1;
        }
      }
      write_case(name + "/object_form", state_object(c.state).dump());
      write_case(name + "/array_form", state_array(c.state).dump());
    }
  }
  for (const auto& table : quill::test::state_tables()) {
    for (const quill::test::StateCase& c : table.cases) write_case("ParseTrayState." + table.name + "/" + c.name, c.text);
  }
  for (const auto& table : quill::test::entry_tables()) {
    for (const quill::test::EntryCase& c : table.cases) {
      const std::string name = "ParseMenuEntry." + table.name + "/" + c.name;
      write_case(name + "/top_level", as_top_level_entry(c.text));
      write_case(name + "/child", as_child_entry(c.text));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
