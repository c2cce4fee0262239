#!/usr/bin/env bash
# Builds the Debian package from an already built tree and checks it:
#  - dpkg-deb --info: name, the project's version, dependencies found by dpkg-shlibdeps;
#  - dpkg-deb --contents: the programs, desktop entries, MIME type, icons,
#    manual pages and the copyright, changelog and README of the package;
#  - lintian: no error (warnings are listed but allowed);
#  - the programs unpacked into a scratch root with dpkg -x run from there.
# usage: check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() {
  echo "check-package: $*" >&2
  exit 1
}

echo "== building the Debian package"
cpack_log=$(cmake --build "$build" --target package 2>&1) || { echo "$cpack_log" >&2; fail "cpack failed"; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$cpack_log" | tail -n 1)
[ -n "$deb" ] && [ -f "$deb" ] || { echo "$cpack_log" >&2; fail "cpack named no .deb"; }
echo "$deb"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "== dpkg-deb --info"
info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = korveler ] || fail "package name is '$(field Package)', not korveler"
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)' is not the project's $version"
# dpkg-shlibdeps found the Qt and C++ libraries the programs link.
depends=$(field Depends | tr ',|' '\n\n' | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6serialport6; do
  grep -qxF "$lib" <<<"$depends" || fail "Depends lacks $lib: $(field Depends)"
done

echo "== dpkg-deb --contents"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
paths=$(awk '{print $NF}' <<<"$contents")
expected=(
  ./usr/bin/korveler
  ./usr/bin/korvel-diagnostic
  ./usr/bin/korvel-cli
  ./usr/bin/korvel-unitsim
  ./usr/share/applications/korveler.desktop
  ./usr/share/applications/korvel-diagnostic.desktop
  ./usr/share/mime/packages/korveler.xml
  ./usr/share/icons/hicolor/scalable/apps/korveler.svg
  ./usr/share/icons/hicolor/scalable/apps/korvel-diagnostic.svg
  ./usr/share/man/man1/korveler.1.gz
  ./usr/share/man/man1/korvel-diagnostic.1.gz
  ./usr/share/man/man1/korvel-cli.1.gz
  ./usr/share/man/man1/korvel-unitsim.1.gz
  ./usr/share/doc/korveler/copyright
  ./usr/share/doc/korveler/changelog.gz
  ./usr/share/doc/korveler/README.Debian
  ./usr/lib/systemd/system/korvel-watch@.service
)
for path in "${expected[@]}"; do
  grep -qxF -- "$path" <<<"$paths" || fail "the package lacks $path"
done
for program in korveler korvel-diagnostic korvel-cli korvel-unitsim; do
  grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$program$" <<<"$contents" ||
    fail "/usr/bin/$program is not an executable owned by root"
done

echo "== lintian"
# Lintian's own exit status counts only errors here; its warnings are printed.
lintian_out=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1) || lintian_rc=$?
echo "${lintian_out:-(no tags)}"
if [ "${lintian_rc:-0}" -ne 0 ] || grep -q '^E: ' <<<"$lintian_out"; then
  fail "lintian reports errors"
fi

echo "== the programs unpacked with dpkg -x"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
bin=$root/usr/bin
grep -qxF '[Desktop Action Print]' "$root/usr/share/applications/korveler.desktop" ||
  fail "korveler.desktop has no Print action"

printf '%s\n' "+ korvel-cli --version"
got=$("$bin/korvel-cli" --version) || fail "korvel-cli --version failed"
echo "$got"
[ "$got" = "korvel-cli $version" ] || fail "korvel-cli --version says '$got', not 'korvel-cli $version'"

printf '%s\n' "+ korvel-cli new"
"$bin/korvel-cli" new "$root/new.kvx" || fail "korvel-cli new failed"
[ -s "$root/new.kvx" ] || fail "korvel-cli new wrote no document"
shown=$("$bin/korvel-cli" show "$root/new.kvx") || fail "korvel-cli show cannot read the new document"
[ "$(grep -c '^P[0-9] : ' <<<"$shown")" -eq 10 ] || fail "the new document does not show ten presets"

# The stripped window programs still start: their command-line paths need no display.
"$bin/korvel-unitsim" --help 2>/dev/null || fail "korvel-unitsim --help failed"
"$bin/korvel-diagnostic" --help 2>/dev/null || fail "korvel-diagnostic --help failed"
QT_QPA_PLATFORM=offscreen "$bin/korveler" --print-to-pdf "$root/report.pdf" "$root/new.kvx" ||
  fail "korveler --print-to-pdf failed"
[ "$(head -c 5 "$root/report.pdf")" = "%PDF-" ] || fail "korveler wrote no PDF"

echo "package OK: $deb"
