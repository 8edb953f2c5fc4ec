#!/usr/bin/env bash
# Runs the given test command inside a private D-Bus session with an unlocked GNOME keyring, so
# that the secret tests take the Secret Service path instead of the key file.
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
export TARVIK_EXPECT_SECRET_SERVICE=1
# The keyring daemon takes the unlock password on standard input; the test keyring is throwaway.
eval "$(printf 'tarvik-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
exec "$@"
