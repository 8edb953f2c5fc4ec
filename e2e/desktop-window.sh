#!/usr/bin/env bash
# Runs inside xvfb-run: starts the desktop window, signs in with the keyboard as a person would,
# opens the units list from the sidebar and takes a screenshot of the whole screen.
# Environment: TARVIK_WMS, TARVIK_CONFIG_DIR, TARVIK_API_URL, E2E_EMAIL, E2E_PASSWORD,
# E2E_EMAIL_X, E2E_EMAIL_Y (the e-mail field), E2E_UNITS_X, E2E_UNITS_Y (the sidebar entry), in
# window pixels, as measured on the same screens in the browser; E2E_SHOT, E2E_LOG.
set -euo pipefail

TARVIK_REPORT_FIRST_INVOKE=1 "$TARVIK_WMS" >"$E2E_LOG" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

wait_for() {
  local what=$1 tries=$2
  for _ in $(seq "$tries"); do
    grep -q "$what" "$E2E_LOG" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "desktop: the window exited" >&2; return 1; }
    sleep 0.2
  done
  echo "desktop: no '$what' in the window's output" >&2
  return 1
}

wait_for "first invoke answered" 150
window=$(xdotool search --sync --onlyvisible --name '^Tarvik$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1
xdotool mousemove --window "$window" "$E2E_EMAIL_X" "$E2E_EMAIL_Y" click 1
xdotool type --delay 15 "$E2E_EMAIL"
xdotool key Tab
xdotool type --delay 15 "$E2E_PASSWORD"
xdotool key Return
sleep 3
xdotool mousemove --window "$window" "$E2E_UNITS_X" "$E2E_UNITS_Y" click 1
sleep 3
import -window root "$E2E_SHOT"
