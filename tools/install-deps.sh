#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and
# the machine lacks. Safe to run again: it only asks apt for missing packages.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-serialport-dev libgl-dev
  clang libclang-rt-14-dev
  nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  ser2net
  prometheus-node-exporter prometheus qt6-charts-dev libqt6opengl6-dev
  poppler-utils fonts-dejavu-core
  dpkg-dev file lintian groff-base man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Another installation (an unattended upgrade on a fresh machine, a second
# terminal) holds the package manager's locks while it runs; apt-get fails at
# once when it finds them taken, so wait for them to be free first.
lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
lock_wait_seconds=600

# Succeeds while any of the locks is held, by a lock of either kind (apt's
# own, or one taken with flock).
package_manager_busy() {
  local held
  held=$("${sudo_cmd[@]}" lslocks --noheadings --output PATH 2>/dev/null) || return 1
  local f
  for f in "${lock_files[@]}"; do
    grep -qxF "$f" <<<"$held" && return 0
  done
  return 1
}

wait_for_package_manager() {
  local waited=0
  if package_manager_busy; then
    echo "Another installation is running; waiting for it to finish (up to $((lock_wait_seconds / 60)) minutes)..."
    while package_manager_busy; do
      if [ "$waited" -ge "$lock_wait_seconds" ]; then
        echo "The package manager is still busy after $((lock_wait_seconds / 60)) minutes; try again later." >&2
        exit 1
      fi
      sleep 2
      waited=$((waited + 2))
    done
    echo "The package manager is free again after ${waited} s."
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  wait_for_package_manager
  "${sudo_cmd[@]}" apt-get update -qq
  wait_for_package_manager
  # apt-get itself waits for the dpkg lock should another installation
  # start between the check and the install.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$lock_wait_seconds" "${missing[@]}"
fi
