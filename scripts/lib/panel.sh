# Shell helpers that play the user of a tray item in the Linux panel bench (scripts/with-panel):
# DISPLAY and DBUS_SESSION_BUS_ADDRESS are set, and lxqt-panel shows the item's icon 22x22 at
# the left end of its 32-pixel panel at the top of the screen.

# The icon's slot on screen: x 4..25, y 5..26.
PANEL_ICON_X=15
PANEL_ICON_Y=16
PANEL_SLOT=24x24+3+4

# Badge colours by icon status, as ImageMagick prints them.
declare -A BADGE_RGB=(
  [ready]=41,163,92 [busy]=55,125,220 [suspended]=211,64,83 [partial]=230,166,35 [stopped]=123,132,145
)

# panel_click BUTTON: clicks the icon with a mouse button (1 left, 3 right).
panel_click() {
  xdotool mousemove "$PANEL_ICON_X" "$PANEL_ICON_Y"
  sleep 0.2
  xdotool click "$1"
}

# panel_menus: prints "X Y WIDTH HEIGHT" of each visible popup menu of the panel, leftmost
# first (the menu, then an open submenu).
panel_menus() {
  local window
  for window in $(xdotool search --onlyvisible --class lxqt-panel 2>/dev/null); do
    xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU || continue
    (eval "$(xdotool getwindowgeometry --shell "$window")"; echo "$X $Y $WIDTH $HEIGHT")
  done | sort -n
}

# panel_wait_menus COUNT: waits up to 5 s until COUNT popup menus are open, then prints them.
panel_wait_menus() {
  local menus
  for _ in $(seq 1 50); do
    menus=$(panel_menus)
    if [[ $(grep -c . <<<"$menus") -eq $1 ]]; then
      echo "$menus"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# panel_menus_closed: true once no popup menu of the panel is open (waits up to 3 s).
panel_menus_closed() {
  for _ in $(seq 1 30); do
    [[ -z "$(panel_menus)" ]] && return 0
    sleep 0.1
  done
  return 1
}

# panel_slot_colours: every pixel of the icon's slot as an "r,g,b" line.
panel_slot_colours() {
  import -window root -crop "$PANEL_SLOT" +repage txt:- |
    sed -nE 's/.*srgba?\(([0-9]+),([0-9]+),([0-9]+).*/\1,\2,\3/p'
}

# panel_badge_is STATUS: waits up to 5 s until the slot shows STATUS's badge colour in at least
# four pixels and no pixel of another status's colour.
panel_badge_is() {
  local colours wanted other ok
  wanted=${BADGE_RGB[$1]}
  for _ in $(seq 1 25); do
    colours=$(panel_slot_colours)
    ok=1
    [[ $(grep -cx "$wanted" <<<"$colours") -ge 4 ]] || ok=0
    for other in "${BADGE_RGB[@]}"; do
      [[ "$other" == "$wanted" ]] && continue
      ! grep -qx "$other" <<<"$colours" || ok=0
    done
    [[ $ok -eq 1 ]] && return 0
    sleep 0.2
  done
  echo "slot colours: $(sort <<<"$colours" | uniq -c | sort -rn | head -n 8 | awk '{printf "%s x%s  ", $2, $1}')" >&2
  return 1
}

# panel_slot_empty: waits up to 5 s until the icon's slot shows nothing but the panel.
panel_slot_empty() {
  for _ in $(seq 1 25); do
    [[ $(panel_slot_colours | sort -u | wc -l) -le 1 ]] && return 0
    sleep 0.2
  done
  return 1
}

# watcher_items: the items registered with the panel's StatusNotifierWatcher, one a line.
watcher_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | sed -nE 's/^ *string "(.*)"$/\1/p'
}

# panel_tooltip_width: hovers over the icon until the panel shows its tooltip (up to 5 s) and
# prints the tooltip window's width; the pointer then leaves, so the next hover shows it anew.
panel_tooltip_width() {
  local window width=""
  xdotool mousemove 600 500
  sleep 0.3
  xdotool mousemove "$PANEL_ICON_X" "$PANEL_ICON_Y"
  sleep 0.1
  xdotool mousemove $((PANEL_ICON_X + 1)) "$PANEL_ICON_Y"
  for _ in $(seq 1 50); do
    for window in $(xdotool search --onlyvisible --class lxqt-panel 2>/dev/null); do
      xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP || continue
      width=$(eval "$(xdotool getwindowgeometry --shell "$window")"; echo "$WIDTH")
    done
    [[ -n "$width" ]] && break
    sleep 0.1
  done
  xdotool mousemove 600 500
  [[ -n "$width" ]] && echo "$width"
}
