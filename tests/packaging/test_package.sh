#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch root with
# dpkg -x, and runs the installed programs from there: kvd's help, a read from the installed
# simulator into a project that the installed kvd then shows (the data files found in
# ../share/kvd-manager), and KVD-Manager offscreen (it ends at once without its resource
# library in ../lib/kvd-manager).
set -euo pipefail
build=$1
scratch=$(mktemp -d)
sim=
manager=
cleanup() {
    local p
    for p in $sim $manager; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/kvd-manager_*.deb)
dpkg-deb --info "$deb" >"$scratch/info"
grep -q '^ Depends: .*libqt6core6' "$scratch/info" ||
    { echo "no computed Qt dependency:"; cat "$scratch/info"; exit 1; }
grep -q '^ Depends: .*qt6-qpa-plugins' "$scratch/info"
dpkg-deb -c "$deb" >"$scratch/contents"
for f in ./usr/bin/KVD-Manager ./usr/bin/kvd ./usr/bin/kvd-drive-sim \
    ./usr/bin/Kilnet ./usr/lib/kvd-manager/libKVD_ResDll.so "./usr/share/kvd-manager/KVD PARAM.DAT" \
    "./usr/share/kvd-manager/KVD Parameter.xlsx" "./usr/share/kvd-manager/KVD GraphData.xlsx" \
    "./usr/share/kvd-manager/KVD help.html" ./usr/share/applications/kvd-manager.desktop \
    ./usr/share/mime/packages/kvd-manager.xml \
    ./usr/share/icons/hicolor/48x48/apps/kvd-manager.png \
    ./usr/share/doc/kvd-manager/copyright ./usr/share/doc/kvd-manager/changelog.Debian.gz; do
    grep -qF " $f" "$scratch/contents" || { echo "missing from the package: $f"; exit 1; }
done
if grep -E ' \./usr/bin/(test_|kvd-bench|make-icons)' "$scratch/contents"; then
    echo "tests or developer tools in the package"
    exit 1
fi

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
"$bin/kvd" --help | grep -q '^Usage: kvd' || { echo "kvd --help failed"; exit 1; }

"$bin/kvd-drive-sim" --link "$scratch/line" --stations 1 >"$scratch/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q '^ready' "$scratch/sim.log" && break; sleep 0.1; done
grep -q '^ready' "$scratch/sim.log" || { echo "installed simulator did not start"; cat "$scratch/sim.log"; exit 1; }
"$bin/kvd" read --port "$scratch/line" --station 1 --timeout 5000 -o "$scratch/p.qf7"
"$bin/kvd" show "$scratch/p.qf7" --group 00 | grep -q '^00-01 ' ||
    { echo "installed kvd did not show the project"; exit 1; }

# KVD-Manager without a display; alive after a few seconds means it found its resource
# library and data (without them it ends at once).
QT_QPA_PLATFORM=offscreen HOME=$scratch XDG_CONFIG_HOME=$scratch/config \
    "$bin/KVD-Manager" "$scratch/p.qf7" >"$scratch/manager.log" 2>&1 &
manager=$!
sleep 3
if ! kill -0 "$manager" 2>/dev/null; then
    wait "$manager" && rc=0 || rc=$?
    manager=
    echo "installed KVD-Manager ended at once (status $rc):"
    cat "$scratch/manager.log"
    exit 1
fi
echo "package OK: $(basename "$deb")"
