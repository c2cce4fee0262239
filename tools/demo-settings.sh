#!/usr/bin/env bash
# Writes the settings the demo of ./run.sh starts with into the folder DIR
# (the programs read them there through KORVEL_SETTINGS_DIR), unless that
# folder holds settings already: the simulated unit's port, COM 1, at its
# line speed of 38400 baud (Speed 4). Qt's INI files write a space in a key
# as %20.
set -euo pipefail
dir="${1:?usage: demo-settings.sh DIR}"
mkdir -p "$dir"
[ -f "$dir/Korveler.ini" ] || printf '[Remote]\nCOM%%20No=0\nSpeed=4\n' >"$dir/Korveler.ini"
[ -f "$dir/Korvel Diagnostic.ini" ] || printf '[Remote]\nCOM%%20No=0\n' >"$dir/Korvel Diagnostic.ini"
