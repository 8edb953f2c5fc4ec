#!/usr/bin/env bash
# Installs the tarvik and tarvik-server packages with dpkg in a throw-away container, then runs
# them as an installation would: the service's command line from its unit and configuration file,
# under its own user, and tarvik-wms in browser mode signing in against it.
#
# The container is a private mount, process and network namespace whose root is an overlay of this
# machine's root with every change held in memory: dpkg sees the real installed packages (so the
# declared dependencies are checked without the network) and nothing reaches the real system.
# Making it needs root and a kernel that lets root mount an overlay in a new namespace; elsewhere
# the test is skipped (exit 77).
#
# Usage: packaging/install_test.sh BUILD_DIR
set -euo pipefail

if [[ "${1:-}" == --inside || "${1:-}" == --probe ]]; then
  inside=1
  mode=$1
  work=$2
else
  inside=0
  build=$(cd "${1:?usage: install_test.sh BUILD_DIR}" && pwd)
fi

fail() {
  echo "install test: $*" >&2
  exit 1
}

outside() {
  if [[ $(id -u) != 0 ]]; then
    echo "install test: skipped, the container needs root"
    exit 77
  fi
  work=$(mktemp -d /tmp/tarvik-install-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  if ! unshare --mount --pid --net --fork --kill-child "$0" --probe "$work" >/dev/null 2>&1; then
    echo "install test: skipped, this machine cannot make the container (namespaces or overlay)"
    exit 77
  fi
  (cd "$build" && cpack -B "$work/packages" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  unshare --mount --pid --net --fork --kill-child "$0" --inside "$work"
}

# Runs a command inside the container's root.
in_root() { chroot "$work/root" "$@"; }

make_container() {
  mount --make-rprivate /
  mkdir -p "$work/layer" "$work/root"
  mount -t tmpfs -o size=2g tmpfs "$work/layer"
  mkdir "$work/layer/upper" "$work/layer/scratch"
  mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$work/layer/upper,workdir=$work/layer/scratch" "$work/root"
  mount -t proc proc "$work/root/proc"
  mount --rbind /dev "$work/root/dev"
  for dir in tmp run; do mount -t tmpfs tmpfs "$work/root/$dir"; done
  ip link set lo up
  # man-db's index of every manual page would take most of the install's and the purge's time.
  rm -f "$work/root/var/lib/man-db/auto-update"
}

install_packages() {
  local debs
  mkdir -p "$work/root/tmp/packages"
  cp "$work"/packages/*.deb "$work/root/tmp/packages/"
  debs=$(cd "$work/root" && echo tmp/packages/tarvik_*.deb tmp/packages/tarvik-server_*.deb)
  # shellcheck disable=SC2086
  (cd "$work/root" && chroot . dpkg -i $debs) >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
  for package in tarvik tarvik-server; do
    [[ $(in_root dpkg-query -W -f '${Status}' "$package") == "install ok installed" ]] ||
      fail "$package is not installed"
  done
}

check_installed_files() {
  local unit
  for unit in tarvik-server.service tarvik-server-backup.service tarvik-server-backup.timer; do
    in_root systemd-analyze verify "/lib/systemd/system/$unit" || fail "systemd-analyze: $unit"
  done
  [[ -L $work/root/etc/systemd/system/multi-user.target.wants/tarvik-server.service ]] ||
    fail "the service is not enabled"
  [[ -L $work/root/etc/systemd/system/timers.target.wants/tarvik-server-backup.timer ]] ||
    fail "the backup timer is not enabled"
  in_root getent passwd tarvik-server >/dev/null || fail "no tarvik-server user"
  in_root desktop-file-validate /usr/share/applications/com.tarvik.winapp.desktop ||
    fail "desktop entry"
  in_root appstreamcli validate --no-net --pedantic \
    /usr/share/metainfo/com.tarvik.winapp.metainfo.xml >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "metainfo"; }
  local size
  for size in 16 24 32 48 64 128 256 512; do
    [[ -s $work/root/usr/share/icons/hicolor/${size}x$size/apps/com.tarvik.winapp.png ]] ||
      fail "no $size px icon"
  done
}

# The installed configuration file, read as the units' EnvironmentFile= reads it.
load_service_settings() {
  set -a
  # shellcheck disable=SC1091
  . "$work/root/etc/tarvik-server/tarvik-server.conf"
  set +a
}

# The unit's ExecStart with the configuration file's values, as systemd would expand it.
service_command() {
  local line word
  line=$(sed -n 's/^ExecStart=//p' "$work/root/lib/systemd/system/tarvik-server.service")
  for word in $line; do
    if [[ $word =~ ^\$\{([A-Z_]+)\}$ ]]; then word=${!BASH_REMATCH[1]}; fi
    printf '%s\n' "$word"
  done
}

# Waits up to 20 s for a line matching $2 in file $1 and prints it.
wait_for_line() {
  local line
  for _ in $(seq 200); do
    line=$(grep -m1 -- "$2" "$1" 2>/dev/null) && { printf '%s\n' "$line"; return; }
    sleep 0.1
  done
  cat "$1" >&2
  fail "no line matching '$2' in $1"
}

start_service() {
  # What systemd's StateDirectory= does for the unit.
  in_root install -d -o tarvik-server -g tarvik-server -m 0750 /var/lib/tarvik-server
  mapfile -t command < <(service_command)
  in_root setpriv --reuid tarvik-server --regid tarvik-server --clear-groups \
    "${command[@]}" >"$work/server.out" 2>&1 &
  wait_for_line "$work/server.out" "listening on http://127.0.0.1:$TARVIK_PORT"
}

api() { curl -sS -H 'Content-Type: application/json' "$@"; }

sign_in_through_tarvik_wms() {
  local api_url="http://127.0.0.1:$TARVIK_PORT/api/v1" answer launch origin
  answer=$(api -d '{"empresa":"Tienda de prueba","name":"Ana","email":"ana@tienda.es",
    "password":"secreto-99","password_confirmation":"secreto-99"}' "$api_url/register")
  [[ $answer == *'"token"'* ]] || fail "registering a business: $answer"

  mkdir -p "$work/root/tmp/home"
  in_root env -i HOME=/tmp/home PATH=/usr/bin:/bin TARVIK_CONFIG_DIR=/tmp/home/config \
    TARVIK_API_URL="$api_url" tarvik-wms --browser --port 0 >"$work/wms.out" 2>&1 &
  launch=$(wait_for_line "$work/wms.out" "browser mode: " | sed 's/.*browser mode: //')
  origin=${launch%%/__tarvik/*}

  curl -sS -L -c "$work/cookies" -b "$work/cookies" "$launch" | grep -q '<div id="root">' ||
    fail "the packaged screens were not served"
  answer=$(curl -sS -b "$work/cookies" -H "Origin: $origin" \
    -d '{"cmd":"session.login","args":{"email":"ana@tienda.es","password":"secreto-99"}}' \
    "$origin/__tarvik/invoke")
  [[ $answer == *'"ok":true'* && $answer == *'"email":"ana@tienda.es"'* ]] ||
    fail "signing in through tarvik-wms: $answer"
}

check_daily_backup() {
  local folder=/var/lib/tarvik-server/backups day kept
  in_root install -d -o tarvik-server -g tarvik-server -m 0700 "$folder"
  # Eight older backups, from a year long past, so that the one taken now is always the newest.
  for day in 01 02 03 04 05 06 07 08; do
    in_root setpriv --reuid tarvik-server --regid tarvik-server --clear-groups \
      touch "$folder/tarvik-server-200111${day}T031500Z.db"
  done
  in_root setpriv --reuid tarvik-server --regid tarvik-server --clear-groups \
    env -i PATH=/usr/bin:/bin TARVIK_DATA="$TARVIK_DATA" TARVIK_BACKUP_DIR="$TARVIK_BACKUP_DIR" \
    TARVIK_BACKUP_KEEP="$TARVIK_BACKUP_KEEP" /usr/libexec/tarvik-server/backup-daily \
    >"$work/backup.log" 2>&1 || { cat "$work/backup.log" >&2; fail "backup-daily failed"; }
  kept=$(cd "$work/root$folder" && ls | tr '\n' ' ')
  [[ $(wc -w <<<"$kept") == 7 && $kept != *20011101* && $kept != *20011102* ]] ||
    fail "backup-daily kept: $kept"
  in_root sqlite3 "$(ls -1 "$work/root$folder"/tarvik-server-[0-9]*Z.db | sort | tail -1 |
    sed "s#^$work/root##")" "SELECT email FROM users" | grep -q ana@tienda.es ||
    fail "the new backup lacks the registered user"
}

purge_keeps_the_data() {
  stop_programs
  in_root dpkg --purge tarvik tarvik-server >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "dpkg --purge failed"; }
  [[ -s $work/root/var/lib/tarvik-server/tarvik-server.db ]] || fail "purging removed the data"
}

# The server and tarvik-wms are this script's own background jobs.
stop_programs() {
  local job
  for job in $(jobs -p); do kill "$job" 2>/dev/null || true; done
  wait || true
}

if ((inside)); then
  make_container
  [[ $mode == --probe ]] && exit 0
  install_packages
  check_installed_files
  load_service_settings
  start_service
  sign_in_through_tarvik_wms
  check_daily_backup
  purge_keeps_the_data
  echo "install test: installed, signed in, backed up and purged in a container"
else
  outside
fi
