#!/usr/bin/env bash
# Installs what is missing, builds, and starts Korveler beside a simulated
# amplifier module (the first port of the port dialog).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

link="${KORVEL_SIM_LINK:-$HOME/.korvel/unit0}"
mkdir -p "$(dirname "$link")"
sim_pid=
if [ -x build/tools/unitsim/korvel-unitsim ]; then
  build/tools/unitsim/korvel-unitsim --link "$link" &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true' EXIT
  # "COM 1" of the port dialogs is the first device named here.
  export KORVEL_SERIAL_PORTS="$link${KORVEL_SERIAL_PORTS:+:$KORVEL_SERIAL_PORTS}"
fi

if [ -x build/app/korveler ]; then
  build/app/korveler "$@"
else
  sample=$(mktemp --suffix=.kvx)
  build/tools/cli/korvel-cli new "$sample"
  build/tools/cli/korvel-cli show "$sample"
fi
