#!/usr/bin/python3
"""Holds docs/tray-state.schema.json against the tray's own reading and validation.

Usage: tray_state_schema_test.py PROTOCOL_CASE_EXPORT SCHEMA

PROTOCOL_CASE_EXPORT writes every case of the unit tests' protocol tables as a state line
together with what the tray makes of it (read by parse_tray_state, then validate_state).
Each line must get the same verdict from the schema, except the cases listed in
BEYOND_SCHEMA: the tray refuses them for a rule that no JSON Schema can state, and the
schema must accept them (it may be looser than the tray, never stricter).
"""

import json
import subprocess
import sys

from jsonschema import Draft202012Validator

# Cases (by name, without the form suffix) that break a rule beyond the schema, and the rule
# as docs/protocol.md names it under "What a schema cannot check".
BEYOND_SCHEMA = {
    "ValidateState.MenuSize/twenty_and_thirteen_children": "at most 32 entries in all",
    "ValidateState.MenuSize/two_with_thirty_one_children": "at most 32 entries in all",
    "ValidateState.Ids/seventeen_four_byte_characters": "ids of at most 64 bytes",
    "ValidateState.Ids/two_separators_one_id": "ids unique across the whole menu",
    "ValidateState.Ids/child_repeats_earlier_top_level": "ids unique across the whole menu",
    "ValidateState.Ids/later_top_level_repeats_child": "ids unique across the whole menu",
    "ValidateState.Ids/child_repeats_its_parent": "ids unique across the whole menu",
    "ValidateState.Ids/children_of_two_parents_share_an_id": "ids unique across the whole menu",
}


def base_name(case):
    """The case name without the suffix that tells its written form."""
    for suffix in ("/object_form", "/array_form", "/top_level", "/child"):
        if case.endswith(suffix):
            return case[: -len(suffix)]
    return case


def main(export, schema_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)

    output = subprocess.run([export], check=True, capture_output=True).stdout.decode("utf-8")
    cases = [json.loads(line) for line in output.splitlines()]
    if not cases:
        print("the exporter wrote no cases")
        return 1

    failures = []
    agreed = beyond = 0
    seen_beyond = set()
    for case in cases:
        name = case["case"]
        value = json.loads(case["line"])
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.absolute_path))
        schema_accepts = not errors
        rule = BEYOND_SCHEMA.get(base_name(name))
        if rule is not None:
            seen_beyond.add(base_name(name))
            if case["accepted"] or not schema_accepts:
                failures.append(f"{name}: listed as beyond the schema ({rule}), but the tray "
                                f"{'accepts' if case['accepted'] else 'refuses'} it and the schema "
                                f"{'accepts' if schema_accepts else 'refuses'} it")
            else:
                beyond += 1
            continue
        if schema_accepts != case["accepted"]:
            why = f" ({errors[0].message})" if errors else ""
            failures.append(f"{name}: the tray {'accepts' if case['accepted'] else 'refuses'} it, "
                            f"the schema {'accepts' if schema_accepts else 'refuses'} it{why}\n    {case['line']}")
        else:
            agreed += 1

    for stale in sorted(set(BEYOND_SCHEMA) - seen_beyond):
        failures.append(f"{stale}: listed as beyond the schema, but no such case was exported")

    for failure in failures:
        print(failure)
    print(f"{len(cases)} state lines: {agreed} agree, {beyond} refused by the tray for a rule "
          f"beyond the schema, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
