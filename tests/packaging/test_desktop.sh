#!/usr/bin/env bash
# The menu entry passes desktop-file-validate, and the file type, built into a mime database
# as the system's trigger builds it, maps *.qf7 (any case) to the project type the entry opens.
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

out=$(desktop-file-validate "$src/kvd-manager.desktop" 2>&1) || { echo "$out"; exit 1; }
[ -z "$out" ] || { echo "desktop-file-validate: $out"; exit 1; }
grep -qx 'MimeType=application/x-kvd-project;' "$src/kvd-manager.desktop"
grep -qx 'Exec=KVD-Manager %f' "$src/kvd-manager.desktop"

mkdir -p "$scratch/mime/packages"
cp "$src/kvd-manager.xml" "$scratch/mime/packages/"
XDG_DATA_DIRS=$scratch XDG_DATA_HOME=$scratch update-mime-database "$scratch/mime" 2>&1 | { grep -v "^$" || true; } >"$scratch/log"
if [ -s "$scratch/log" ]; then cat "$scratch/log"; exit 1; fi
grep -q '^50:application/x-kvd-project:\*\.qf7$' "$scratch/mime/globs2" ||
    { echo "no *.qf7 glob in the built database:"; cat "$scratch/mime/globs2"; exit 1; }
echo "desktop entry and file type OK"
