#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korveler beside a simulated
# amplifier module; `./run.sh --diagnostic` starts Korvel Diagnostic instead.
#
# The demo keeps settings of its own (KORVEL_SETTINGS_DIR, by default
# build/demo-settings/), so the user's own settings stay as they are. On the
# first run they name the simulated unit's port (COM 1) at its line speed, so
# "On Line" finds the unit at once.
set -euo pipefail
cd "$(dirname "$0")"

program=korveler
if [ "${1:-}" = --diagnostic ]; then
  program=diagnostic
  shift
fi

./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

settings="${KORVEL_SETTINGS_DIR:-$PWD/build/demo-settings}"
./tools/demo-settings.sh "$settings"
export KORVEL_SETTINGS_DIR="$settings"

# One simulated unit serves both programs: a second ./run.sh (say with
# --diagnostic) uses the one that is running.
link="${KORVEL_SIM_LINK:-$HOME/.korvel/unit0}"
pid_file="$link.pid"
mkdir -p "$(dirname "$link")"
sim_pid=
if [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null && [ -e "$link" ]; then
  echo "Using the simulated unit already running at $link"
else
  build/tools/unitsim/korvel-unitsim --link "$link" &
  sim_pid=$!
  echo "$sim_pid" >"$pid_file"
  trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$pid_file"' EXIT
  # The programs list their ports once, when a port dialog opens or On Line
  # is pressed; the link should be there by then.
  for _ in $(seq 50); do
    [ -e "$link" ] && break
    sleep 0.1
  done
fi
# "COM 1" of the port lists is the first device named here.
export KORVEL_SERIAL_PORTS="$link${KORVEL_SERIAL_PORTS:+:$KORVEL_SERIAL_PORTS}"

if [ "$program" = diagnostic ]; then
  build/diag/korvel-diagnostic "$@"
else
  build/app/korveler "$@"
fi
