#!/usr/bin/env bash
# The Linux tray program as a user meets it in a real panel (lxqt-panel's status-notifier
# plugin on Xvfb, on a private session bus: run inside scripts/with-panel):
#   linux_panel_test.sh TRAY_PROGRAM
# The item registers and its badge shows each status colour; a right click opens the menu the
# panel draws from the program's dbusmenu, and choices by keyboard and mouse write their
# "menu" lines (disabled items, separators and submenus write nothing); menu changes in place
# and rebuilt menus reach the panel; the tooltip shows fitted and follows changes; after a
# panel restart the item is back; end of input takes the item off the panel.
set -euo pipefail
tray=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/tray.sh"
source "$here/../../scripts/lib/panel.sh"

failures=0
panel=${PANEL_PID:-}
# running PID: true while the process runs (an ended one that nobody has reaped yet does not:
# kill -0 would still find it).
running() {
  local state
  state=$(sed -E 's/.*\) (.).*/\1/' "/proc/$1/stat" 2>/dev/null)
  [[ -n "$state" && "$state" != Z ]]
}
# panel_note: for a failure message, says so when the panel is no longer running (it crashed:
# scripts/with-panel then reports how it ended, with its log).
panel_note() {
  [[ -z "$panel" ]] || running "$panel" || echo " (lxqt-panel, PID $panel, is no longer running)"
}
fail() { echo "FAIL: $*$(panel_note)" >&2; failures=$((failures + 1)); }
check() { "$@" || failures=$((failures + 1)); }

# entry ID TEXT ENABLED ACTION: one menu entry as JSON.
entry() { printf '{"id":"%s","text":"%s","enabled":%s,"action":"%s"}' "$1" "$2" "$3" "$4"; }
separator() { printf '{"id":"%s","text":"","enabled":true,"separator":true}' "$1"; }

# state STATUS ICONSTATUS [UNAVAILABLE_ENABLED [FIRST_ENTRY [TOOLTIP]]]: a state with the test
# menu:  [FIRST_ENTRY,] Open_logs / ---- / More > (Settings, Unavailable) / Quit
state() {
  local first=${4:+$4,}
  printf '{"status":"%s","iconStatus":"%s","tooltip":"%s","menu":[%s%s,%s,' \
    "$1" "$2" "${5:-Quillmere · $1}" "$first" "$(entry logs Open_logs true logs)" "$(separator sep)"
  printf '{"id":"more","text":"More","enabled":true,"children":[%s,%s]},%s]}' \
    "$(entry settings Settings true settings)" "$(entry off Unavailable "${3:-false}" off)" \
    "$(entry quit Quit true quit)"
}

# apply LINE STATUS: sends a state and waits for its acknowledgement.
apply() {
  tray_send "$1"
  check tray_expect "{\"event\":\"state-applied\",\"status\":\"$2\"}"
}

# open_menu: right-clicks the icon; the menu's "X Y WIDTH HEIGHT" go to MENU.
open_menu() {
  panel_click 3
  if MENU=$(panel_wait_menus 1); then return 0; fi
  fail "no menu after a right click"
  xdotool key Escape
  return 1
}

# choose KEYS... : opens the menu and presses the keys. After a Right that opens the submenu
# it waits for the submenu first: the panel asks the program (AboutToShow) before showing it,
# and keys pressed meanwhile would go to the wrong menu.
choose() {
  open_menu || return 0
  local keys=()
  while (($#)); do
    keys+=("$1")
    if [[ "$1" == Right ]]; then
      xdotool key "${keys[@]}"
      keys=()
      panel_wait_menus 2 >/dev/null || { fail "no submenu after Right"; xdotool key Escape Escape; return 0; }
    fi
    shift
  done
  ((${#keys[@]} == 0)) || xdotool key "${keys[@]}"
}

# closed_after_choice: the menu closes after a choice.
closed_after_choice() { panel_menus_closed || { fail "the menu stayed open"; xdotool key Escape Escape; }; }

tray_start "$tray" --smoke
trap tray_kill EXIT
check tray_expect '{"event":"ready"}' 20
check tray_expect '{"event":"tray-visible"}'

echo "# the item registers with the panel's watcher"
for _ in $(seq 1 50); do [[ -n "$(watcher_items)" ]] && break; sleep 0.1; done
items=$(watcher_items)
if [[ $(grep -c . <<<"$items") -eq 1 ]]; then echo "ok: registered as $items"; else fail "registered items: '$items'"; fi

echo "# the badge on screen shows each icon status in its colour; a rejected line changes nothing"
while read -r status icon answer shown; do
  tray_send "$(state "$status" "$icon")"
  if [[ "$answer" == applied ]]; then
    check tray_expect "{\"event\":\"state-applied\",\"status\":\"$status\"}"
  else
    check tray_expect '{"event":"protocol-error"}'
  fi
  if panel_badge_is "$shown"; then echo "ok: iconStatus '$icon' ($answer): the $shown badge"
  else fail "iconStatus '$icon' ($answer): not the $shown badge"; fi
done <<'CASES'
busy busy applied busy
partial partial applied partial
suspended suspended applied suspended
ready ready applied ready
ready Ready rejected ready
stopped stopped applied stopped
ready ready applied ready
CASES

echo "# a left click opens no menu and writes nothing"
panel_click 1
sleep 0.5
[[ -z "$(panel_menus)" ]] || { fail "a left click opened a menu"; xdotool key Escape; }
check tray_expect_silence 0.5

echo "# a right click opens the menu; Return on the first item chooses it"
choose Down Return
check tray_expect '{"action":"logs","event":"menu"}'
closed_after_choice

echo "# a mouse click on the last item chooses it"
if open_menu; then
  read -r mx my mw mh <<<"$MENU"
  xdotool mousemove $((mx + mw / 2)) $((my + mh - 10)) click 1
  check tray_expect '{"action":"quit","event":"menu"}'
  closed_after_choice
fi

echo "# the keyboard skips the separator and opens the submenu; a child is reported"
choose Down Down Right Return
check tray_expect '{"action":"settings","event":"menu"}'
closed_after_choice

echo "# a disabled child, the submenu itself and a single underscore (no mnemonic) write nothing"
if open_menu; then
  read -r mx my mw mh <<<"$MENU"
  xdotool key l   # "Open_logs" shows its underscore; "l" is no mnemonic of it
  xdotool key Down Down Right
  if sub=$(panel_wait_menus 2 | tail -n1); then
    read -r sx sy sw sh <<<"$sub"
    xdotool mousemove $((sx + sw / 2)) $((sy + sh - 10)) click 1   # "Unavailable"
    xdotool mousemove $((mx + mw / 2)) $((my + mh / 2 + 8)) click 1 # "More" itself
  else
    fail "no submenu"
  fi
  check tray_expect_silence 1
  xdotool key Escape Escape Escape
  panel_menus_closed || fail "the menu stayed open after Escape"
fi

echo "# a state that enables the disabled child reaches the open panel in place"
apply "$(state ready ready true)" ready
choose Down Down Right Down Return
check tray_expect '{"action":"off","event":"menu"}'
closed_after_choice

echo "# a rebuilt menu with a new first entry reaches the panel"
apply "$(state ready ready true "$(entry about "About Quillmere" true about)")" ready
choose Down Return
check tray_expect '{"action":"about","event":"menu"}'
closed_after_choice
xdotool mousemove 600 500

echo "# the tooltip shows the text fitted to 110 characters, and follows each change"
about=$(entry about "About Quillmere" true about)
narrow() { printf 'Quillmere %s' "$(printf 'i%.0s' $(seq 1 "$1"))"; }
widths=()
for tooltip in "$(narrow 100)" "$(narrow 300)" "Quillmere"; do  # 110 characters, 310, 9
  apply "$(state ready ready true "$about" "$tooltip")" ready
  widths+=("$(panel_tooltip_width || echo 0)")
done
echo "tooltip widths: ${widths[*]} (110 characters, 310 fitted to 110, 9)"
if [[ ${widths[0]} -gt 0 && ${widths[1]} -gt 0 && ${widths[2]} -gt 0 ]] &&
   (( ${widths[1]} - ${widths[0]} < 15 && ${widths[0]} - ${widths[1]} < 15 && ${widths[2]} < ${widths[0]} - 200 )); then
  echo "ok: tooltip"
else
  fail "tooltip widths ${widths[*]}"
fi

echo "# the panel restarts: the item registers with the new watcher, shows, and its menu works"
if [[ -n "${PANEL_PID:-}" ]]; then
  kill "$PANEL_PID"
  for _ in $(seq 1 50); do running "$PANEL_PID" || break; sleep 0.1; done
  lxqt-panel >"$HOME/panel-restarted.log" 2>&1 </dev/null &
  new_panel=$!
  panel=$new_panel
  trap 'tray_kill; kill $new_panel 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do [[ -n "$(watcher_items)" ]] && break; sleep 0.1; done
  [[ $(watcher_items | grep -c .) -eq 1 ]] || fail "not registered again: '$(watcher_items)'"
  panel_badge_is ready || fail "no ready badge after the restart"
  choose Down Return
  check tray_expect '{"action":"about","event":"menu"}'
  closed_after_choice
else
  echo "skipped: no PANEL_PID (not in scripts/with-panel)"
fi

echo "# end of input: exit status 0, nothing more written, the item leaves the panel"
tray_stop
[[ "$TRAY_STATUS" == 0 ]] || fail "exit status $TRAY_STATUS"
if IFS= read -r -t 1 rest <&"$TRAY_OUT"; then fail "wrote '$rest' after the end"; fi
for _ in $(seq 1 30); do [[ -z "$(watcher_items)" ]] && break; sleep 0.1; done
[[ -z "$(watcher_items)" ]] || fail "still registered: $(watcher_items)"
panel_slot_empty || fail "the icon is still on the panel"
if [[ -s "$TRAY_STDERR" ]]; then echo "stderr: $(cat "$TRAY_STDERR")"; fi
[[ -z "$(panel_note)" ]] || fail "the panel ended during the test"

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
