# Shell helpers that play the controller and the user of a running tray program.
# Source this inside the Wine bench (scripts/with-wine): DISPLAY and WINEPREFIX are set; or,
# for the Linux program, inside the panel bench (scripts/with-panel).

TRAY_PID=""
TRAY_STDERR=""

# tray_start EXE [ARGS...]: starts the tray with a fresh identity, pipes on stdin and stdout.
# A Windows program (*.exe) runs under Wine, any other directly.
tray_start() {
  local exe=$1 runner=()
  shift
  [[ "$exe" != *.exe ]] || runner=(wine)
  TRAY_STDERR=$(mktemp)
  QUILLMERE_TRAY_INSTANCE_ID=$(od -An -N32 -tx1 /dev/urandom | tr -d ' \n')
  export QUILLMERE_TRAY_INSTANCE_ID
  coproc TRAY_COPROC { exec "${runner[@]}" "$exe" "$@" 2>"$TRAY_STDERR"; }
  TRAY_PID=$TRAY_COPROC_PID
  # Our own copies of the pipe ends: bash closes the coprocess's when it exits, and the
  # originals must go so that closing TRAY_IN really ends the tray's input.
  exec {TRAY_IN}>&"${TRAY_COPROC[1]}" {TRAY_OUT}<&"${TRAY_COPROC[0]}"
  eval "exec ${TRAY_COPROC[1]}>&- ${TRAY_COPROC[0]}<&-"
}

# tray_kill: ends the tray if it still runs (for clean-up after a failure).
tray_kill() {
  [[ -z "$TRAY_PID" ]] || kill "$TRAY_PID" 2>/dev/null || true
}

# tray_send LINE: writes one line to the tray's standard input.
tray_send() { printf '%s\n' "$1" >&"$TRAY_IN"; }

# tray_read [SECONDS]: reads the next event line into LINE; fails on time-out or end.
tray_read() { IFS= read -r -t "${1:-10}" LINE <&"$TRAY_OUT"; }

# tray_expect EXPECTED [SECONDS]: the next event line must be EXPECTED.
tray_expect() {
  if ! tray_read "${2:-10}"; then
    echo "FAIL: expected $1, got nothing" >&2
    return 1
  fi
  if [[ "$LINE" != "$1" ]]; then
    echo "FAIL: expected $1, got $LINE" >&2
    return 1
  fi
  echo "ok: $LINE"
}

# tray_expect_silence SECONDS: no event line arrives within SECONDS.
tray_expect_silence() {
  if tray_read "$1"; then
    echo "FAIL: expected no event, got $LINE" >&2
    return 1
  fi
  echo "ok: no event"
}

# tray_stop: closes the tray's input and waits for it; its exit status goes to TRAY_STATUS.
tray_stop() {
  exec {TRAY_IN}>&-
  TRAY_STATUS=0
  wait "$TRAY_PID" || TRAY_STATUS=$?
}

# click_icon BUTTON: clicks the first slot of the notification area, then moves away.
click_icon() {
  xdotool mousemove 13 32 click "$1"
  sleep 0.3
}

# menu_geometry: waits for the popup menu and prints "X Y WIDTH HEIGHT".
menu_geometry() {
  local window
  for _ in $(seq 1 50); do
    window=$(xdotool search --onlyvisible --class quillmere_tray.exe 2>/dev/null | tail -n1)
    if [[ -n "$window" ]]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      echo "$X $Y $WIDTH $HEIGHT"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# menu_closed: true once no popup menu is visible.
menu_closed() {
  for _ in $(seq 1 30); do
    xdotool search --onlyvisible --class quillmere_tray.exe >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
