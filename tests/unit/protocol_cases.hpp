#pragma once
// The tables of inbound states and menu entries: the unit tests check parse_tray_state,
// parse_menu_entry and validate_state against them, and protocol_case_export hands the
// same cases to the check of docs/tray-state.schema.json.

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tray/protocol/messages.hpp"

namespace quill::test {

// A state built in memory and whether validate_state accepts it.
struct ValidationCase {
  std::string name;
  TrayState state;
  bool valid;
};

// The JSON text of a state and what parse_tray_state reads from it.
struct StateCase {
  std::string name;
  std::string text;
  std::optional<TrayState> expected;  // nothing: rejected
};

// The JSON text of one menu entry and what parse_menu_entry reads from it.
struct EntryCase {
  std::string name;
  std::string text;
  std::optional<MenuEntry> expected;  // nothing: rejected
};

// Names a case in failure messages.
inline void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

// One table of cases under the name its unit tests are instantiated with.
template <typename Case>
struct CaseTable {
  std::string name;
  std::vector<Case> cases;
};

// The validate_state tables: status words, menu size, submenus, ids and free texts.
std::vector<CaseTable<ValidationCase>> validation_tables();

// The parse_tray_state tables: accepted and rejected texts.
std::vector<CaseTable<StateCase>> state_tables();

// The parse_menu_entry tables: accepted and rejected texts.
std::vector<CaseTable<EntryCase>> entry_tables();

// The cases of the table called name; an unknown name stops the program.
template <typename Case>
std::vector<Case> table_named(const std::vector<CaseTable<Case>>& tables, const std::string& name) {
  for (const CaseTable<Case>& table : tables) {
    if (table.name == name) return table.cases;
  }
  std::abort();
}

}  // namespace quill::test
