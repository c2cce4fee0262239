#!/usr/bin/env bash
# Checks the manual pages in MAN_DIR (NAME.1 each): groff and man-db read
# every page without a warning, as lintian reads them, and every option that
# a program's --help lists appears in that program's page.
# usage: check-man-pages.sh MAN_DIR [PROGRAM...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 MAN_DIR [PROGRAM...]" >&2; exit 2; }
man_dir=$1
shift
failed=0

pages=("$man_dir"/*.1)
[ -e "${pages[0]}" ] || { echo "no manual pages in $man_dir" >&2; exit 1; }
for page in "${pages[@]}"; do
  # groff itself, then the same reading as lintian's: man-db at 80 columns in UTF-8.
  warnings=$(
    groff -man -ww -z "$page" 2>&1
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null
  )
  if [ -n "$warnings" ]; then
    echo "FAIL $(basename "$page"):" >&2
    echo "$warnings" >&2
    failed=1
  fi
done

for program in "$@"; do
  name=$(basename "$program")
  page="$man_dir/$name.1"
  if [ ! -f "$page" ]; then
    echo "FAIL $name: no manual page $page" >&2
    failed=1
    continue
  fi
  # The page's text with troff's escaped hyphens as plain ones.
  text=$(sed 's/\\-/-/g' "$page")
  options=$("$program" --help 2>&1 | grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z0-9-]*' |
    sed -E 's/^[^-]+//' | sort -u)
  [ -n "$options" ] || { echo "FAIL $name: --help lists no option" >&2; failed=1; }
  for option in $options; do
    if ! grep -qE -- "(^|[^[:alnum:]-])${option}([^[:alnum:]-]|\$)" <<<"$text"; then
      echo "FAIL $name: $option is in --help but not in $(basename "$page")" >&2
      failed=1
    fi
  done
done

[ "$failed" -eq 0 ] && echo "manual pages: ${#pages[@]} read cleanly, every --help option documented"
exit "$failed"
