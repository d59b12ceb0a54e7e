#!/usr/bin/env bash
# The tray program as a user meets it, under Wine on the bench's virtual display:
# clicks open the menu, choices by mouse and keyboard are reported, a disabled item is
# not, the tooltip and the badge show the state, and an icon lost by a restarted shell comes
# back on "TaskbarCreated".
set -euo pipefail
bin=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib/tray.sh"

failures=0
check() { "$@" || failures=$((failures + 1)); }

# choose_last_item_after_left_click WHEN: opens the menu with a left click and chooses its
# last item ("Quit") with the mouse; WHEN names the moment in the failure message.
choose_last_item_after_left_click() {
  click_icon 1
  if read -r mx my _ mh < <(menu_geometry); then
    xdotool mousemove $((mx + 20)) $((my + mh - 8)) click 1
    check tray_expect '{"action":"quit","event":"menu"}'
    check menu_closed
  else
    echo "FAIL: no menu after $1" >&2; failures=$((failures + 1))
  fi
  xdotool mousemove 500 500
}

# pixel colours of the first notification-area slot, as "r,g,b" lines
slot_colours() {
  import -window root -crop 16x16+5+24 +repage txt:- | sed -nE 's/.*srgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/p'
}

state() {  # state STATUS ICONSTATUS TOOLTIP
  printf '{"status":"%s","iconStatus":"%s","tooltip":"%s","menu":[
    {"id":"logs","text":"Open logs","enabled":true,"action":"logs"},
    {"id":"sep","text":"","enabled":true,"separator":true},
    {"id":"more","text":"More","enabled":true,"children":[
      {"id":"settings","text":"Settings","enabled":true,"action":"settings"},
      {"id":"off","text":"Unavailable","enabled":false,"action":"off"}]},
    {"id":"quit","text":"Quit","enabled":true,"action":"quit"}]}' "$1" "$2" "$3" | tr -d '\n'
}

tray_start "$bin/quillmere_tray.exe" --smoke
trap tray_kill EXIT
check tray_expect '{"event":"ready"}' 20
check tray_expect '{"event":"tray-visible"}'

tooltip=$(printf '\U1F600%.0s' $(seq 1 120))
tray_send "$(state busy busy "$tooltip")"
check tray_expect '{"event":"state-applied","status":"busy"}'
sleep 0.5

echo "# a left click opens the menu; choosing the last item with the mouse reports it"
choose_last_item_after_left_click "a left click"

echo "# a right click opens the menu; the keyboard chooses the first item"
click_icon 3
if menu_geometry >/dev/null; then
  xdotool key Down Return
  check tray_expect '{"action":"logs","event":"menu"}'
  check menu_closed
else
  echo "FAIL: no menu after a right click" >&2; failures=$((failures + 1))
fi
xdotool mousemove 500 500

echo "# a child in the submenu is reported; a disabled one is not"
click_icon 1
if menu_geometry >/dev/null; then
  xdotool key Down Down Right Down Return
  sleep 0.3
  xdotool key Escape Escape
  check tray_expect_silence 1
  check menu_closed
  click_icon 1
  menu_geometry >/dev/null && xdotool key Down Down Right Return
  check tray_expect '{"action":"settings","event":"menu"}'
else
  echo "FAIL: no menu for the submenu test" >&2; failures=$((failures + 1))
fi
xdotool mousemove 500 500

echo "# the tooltip reads back fitted and cut to whole characters"
xdotool mousemove 13 32
sleep 2.5
shown=$(wine "$bin/gui_probe.exe" tooltip | tr -d '\r' | grep -v '^$' | head -n1 || true)
xdotool mousemove 500 500
expected=$(printf '\U1F600%.0s' $(seq 1 63))
if [[ "$shown" == "$expected" ]]; then echo "ok: tooltip"; else
  echo "FAIL: tooltip was '$shown'" >&2; failures=$((failures + 1)); fi

echo "# the badge on screen follows iconStatus"
tray_send "$(state ready ready "Quillmere")"
check tray_expect '{"event":"state-applied","status":"ready"}'
sleep 1
colours=$(slot_colours)
if grep -qx '41,163,92' <<<"$colours" && ! grep -qx '55,125,220' <<<"$colours"; then
  echo "ok: badge is green"
else
  echo "FAIL: badge colours on screen: $(sort -u <<<"$colours" | tr '\n' ' ')" >&2; failures=$((failures + 1))
fi

echo "# the icon lost by a restarted shell comes back on TaskbarCreated, badge and menu"
green_in_slot() { grep -qx '41,163,92' <<<"$(slot_colours)"; }
no_green_in_slot() { ! green_in_slot; }
# until_true SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds or time is up.
until_true() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}
wine "$bin/gui_probe.exe" has-icon || { echo "FAIL: the shell does not hold the icon before removal" >&2; failures=$((failures + 1)); }
wine "$bin/gui_probe.exe" remove-icon || { echo "FAIL: could not remove the icon" >&2; failures=$((failures + 1)); }
if wine "$bin/gui_probe.exe" has-icon; then echo "FAIL: the shell still holds the icon" >&2; failures=$((failures + 1)); fi
if until_true 5 no_green_in_slot; then echo "ok: icon gone from the screen"; else
  echo "FAIL: the badge is still on screen after the icon was removed" >&2; failures=$((failures + 1)); fi
wine "$bin/gui_probe.exe" taskbar-created
if until_true 5 wine "$bin/gui_probe.exe" has-icon; then echo "ok: the shell holds the icon again"; else
  echo "FAIL: the icon was not added again" >&2; failures=$((failures + 1)); fi
if until_true 5 green_in_slot; then echo "ok: badge is back"; else
  echo "FAIL: badge not back after TaskbarCreated: $(slot_colours | sort -u | tr '\n' ' ')" >&2; failures=$((failures + 1)); fi
click_icon 1
if menu_geometry >/dev/null; then
  xdotool key Down Return
  check tray_expect '{"action":"logs","event":"menu"}'
else
  echo "FAIL: no menu after TaskbarCreated" >&2; failures=$((failures + 1))
fi
xdotool mousemove 500 500

echo "# after more than 65,535 menu ids (16 bits) a click still chooses its item"
many_items() {  # many_items STATUS TOP: TOP items, then a submenu of 12 (the most a state may hold)
  local i items="" children=""
  for ((i = 0; i < $2; i++)); do items+="{\"id\":\"i$i\",\"text\":\"Item $i\",\"enabled\":true,\"action\":\"a$i\"},"; done
  for ((i = 0; i < 12; i++)); do children+="{\"id\":\"c$i\",\"text\":\"Child $i\",\"enabled\":true,\"action\":\"c$i\"},"; done
  printf '{"status":"%s","iconStatus":"ready","tooltip":"Quillmere","menu":[%s{"id":"more","text":"More","enabled":true,"children":[%s]}]}' \
    "$1" "$items" "${children%,}"
}
wide=$(many_items busy 19)
narrow=$(many_items ready 18)
acks=0
# Every state rebuilds the menu: 2,200 states of 31 or 30 items take 67,100 ids.
for ((round = 0; round < 22; round++)); do
  for ((i = 0; i < 50; i++)); do tray_send "$wide"; tray_send "$narrow"; done
  for ((i = 0; i < 100; i++)); do tray_read 30 && [[ "$LINE" == *state-applied* ]] && acks=$((acks + 1)); done
done
if [[ $acks -eq 2200 ]]; then echo "ok: 2200 menus of 31 or 30 items applied"; else
  echo "FAIL: $acks of 2200 menus applied" >&2; failures=$((failures + 1)); fi
tray_send "$(state ready ready "Quillmere")"
check tray_expect '{"event":"state-applied","status":"ready"}'
choose_last_item_after_left_click "65,535 ids"

echo "# end of input ends the program with status 0 and nothing more written"
tray_stop
[[ "$TRAY_STATUS" == 0 ]] || { echo "FAIL: exit status $TRAY_STATUS" >&2; failures=$((failures + 1)); }
if IFS= read -r -t 1 rest <&"$TRAY_OUT"; then echo "FAIL: wrote '$rest' after the end" >&2; failures=$((failures + 1)); fi
if [[ -s "$TRAY_STDERR" ]]; then echo "stderr: $(cat "$TRAY_STDERR")"; fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
