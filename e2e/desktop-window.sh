#!/usr/bin/env bash
# Runs inside xvfb-run: starts the desktop window, signs in with the keyboard as a person would,
# opens the units list from the sidebar and takes a screenshot of the whole screen.
# Environment: TARVIK_WMS, TARVIK_CONFIG_DIR, TARVIK_API_URL, E2E_EMAIL, E2E_PASSWORD,
# E2E_EMAIL_X, E2E_EMAIL_Y (the e-mail field), E2E_UNITS_X, E2E_UNITS_Y (the sidebar entry), in
# window pixels, as measured on the same screens in the browser; E2E_SERVER_URL (its request log
# tells when the window has signed in and synchronised), E2E_SHOT, E2E_LOG.
set -euo pipefail

# Xvfb has no GPU: WebKit's accelerated compositing would leave the captured screen blank.
WEBKIT_DISABLE_COMPOSITING_MODE=1 TARVIK_REPORT_FIRST_INVOKE=1 "$TARVIK_WMS" >"$E2E_LOG" 2>&1 &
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
# Pauses between steps: a person's pace, so that the page has drawn and taken the focus.
sleep 3
xdotool mousemove --window "$window" "$E2E_EMAIL_X" "$E2E_EMAIL_Y"
sleep 0.3
xdotool click 1
sleep 1
xdotool type --delay 30 "$E2E_EMAIL"
sleep 0.5
xdotool key Tab
sleep 0.5
xdotool type --delay 30 "$E2E_PASSWORD"
sleep 0.5
xdotool key Return

# The first sync after sign-in pulls the units; the home screen is drawn by then.
for _ in $(seq 150); do
  curl -fsS "$E2E_SERVER_URL/__test/requests" | grep -q '"path":"/api/v1/units"' && break
  sleep 0.2
done
sleep 2
xdotool mousemove --window "$window" "$E2E_UNITS_X" "$E2E_UNITS_Y"
sleep 0.3
xdotool click 1
sleep 3
import -window root "$E2E_SHOT"
