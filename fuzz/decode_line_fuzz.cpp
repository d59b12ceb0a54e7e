// Fuzz target: decode_input_line on arbitrary bytes, in both modes. It must never crash;
// every state it accepts must pass validate_state and come from one JSON value of at most
// 127 levels without a byte-order mark; smoke mode may differ only by exercise requests;
// and an accepted state written back in object form or array form decodes to itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "tray/protocol/decode_line.hpp"
#include "tray/protocol/validation.hpp"

namespace {

using quill::fuzz::check;

// A menu entry in object form, or in array form with as few trailing fields as it allows.
nlohmann::json entry_json(const quill::MenuEntry& entry, bool array_form) {
  nlohmann::json children = nlohmann::json::array();
  for (const auto& child : entry.children) children.push_back(entry_json(child, !array_form));
  if (!array_form) {
    return {{"id", entry.id},         {"text", entry.text},           {"enabled", entry.enabled},
            {"action", entry.action}, {"separator", entry.separator}, {"children", children}};
  }
  nlohmann::json fields = {entry.id, entry.text, entry.enabled, entry.action, entry.separator, children};
  // Leave off defaults from the end.
  if (entry.children.empty()) {
    fields.erase(5);
    if (!entry.separator) {
      fields.erase(4);
      if (entry.action.empty()) fields.erase(3);
    }
  }
  return fields;
}

// A state written back as one line; entries alternate between the two forms.
std::string state_line(const quill::TrayState& state, bool array_form) {
  nlohmann::json menu = nlohmann::json::array();
  bool entry_form = array_form;
  for (const auto& entry : state.menu) {
    menu.push_back(entry_json(entry, entry_form));
    entry_form = !entry_form;
  }
  nlohmann::json value = array_form ? nlohmann::json{state.status, state.icon_status, state.tooltip, menu}
                                    : nlohmann::json{{"status", state.status},
                                                     {"iconStatus", state.icon_status},
                                                     {"tooltip", state.tooltip},
                                                     {"menu", menu}};
  return value.dump();
}

bool accepted(const quill::DecodedLine& result) { return !std::holds_alternative<quill::Rejection>(result); }

// What must hold for any line that decode_input_line accepts.
void check_accepted_line(std::string_view line) {
  check(quill::fuzz::is_valid_utf8(line), "accepted a line that is not UTF-8");
  check(!line.starts_with("\xEF\xBB\xBF"), "accepted a line that starts with a byte-order mark");
  int depth = 0;
  check(quill::fuzz::JsonSyntax::check(line, depth), "accepted a line that is not one JSON value");
  check(depth <= quill::MAX_JSON_DEPTH, "accepted a line nested deeper than 127 levels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(bytes), size);
  quill::DecodedLine plain = quill::decode_input_line(line, false);
  quill::DecodedLine smoke = quill::decode_input_line(line, true);

  check(!std::holds_alternative<quill::ExerciseMenu>(plain), "exercise request outside smoke mode");
  if (accepted(plain) || accepted(smoke)) check_accepted_line(line);

  if (const auto* request = std::get_if<quill::ExerciseMenu>(&smoke)) {
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    // The reader's own JSON parse may keep what ours refuses (a number out of range).
    if (!value.is_discarded()) {
      check(value.is_object() && value.contains("exerciseMenu") && value["exerciseMenu"].is_string() &&
                value["exerciseMenu"].get_ref<const std::string&>() == request->entry_id,
            "exercise request with another id than the line's");
    }
  } else {
    check(smoke == plain, "smoke mode changed a line that is no exercise request");
  }

  if (const auto* state = std::get_if<quill::TrayState>(&plain)) {
    check(quill::validate_state(*state), "accepted a state that fails validate_state");
    for (bool array_form : {false, true}) {
      quill::DecodedLine again = quill::decode_input_line(state_line(*state, array_form), false);
      check(again == quill::DecodedLine(*state), "an accepted state written back does not decode to itself");
    }
  }
  return 0;
}
