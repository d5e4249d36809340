#!/usr/bin/env bash
# tools/check-layout on a copy of manager/: the tree as it is passes, and each planted bad
# include fails it with a line that names the file.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=$top/tools/check-layout
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
    rm -rf "$work/manager" "$work/installer" "$work/tcpmodule"
    cp -r "$top/manager" "$work/manager"
    cp -r "$top/installer" "$work/installer"
    cp -r "$top/tcpmodule" "$work/tcpmodule"
}

failures=0
fresh
if ! out=$("$check" "$work/manager" "$work/installer" 2>&1); then
    echo "FAIL: the tree as it is: $out"
    failures=$((failures + 1))
fi

# file | line planted at its top | expected: fail or pass
cases=(
    "core/TextLines.cpp|#include \"app/CQ770Doc.h\"|fail"
    "link/Connector.cpp|#include \"params/GroupReader.h\"|fail"
    "params/GroupReader.cpp|#include \"reports/ParamTableModel.h\"|fail"
    "params/GroupReader.cpp|#include <QWidget>|fail"
    "reports/ParamPrinter.cpp|#include <QtPrintSupport/QPrinter>|fail"
    "params/AutoUpdate.h|#include \"params/ui/GroupPage.h\"|fail"
    "app/CQ770Doc.cpp|#include \"app/ui/MainFrame.h\"|fail"
    "params/GroupReader.cpp|#include \"link/SerialLink.h\"|pass"
    "reports/ui/CQ770View.cpp|#include \"CQ770View.h\"|pass"
    "params/ui/GroupPage.cpp|#include <QWidget>|pass"
    "app/ui/MainFrame.cpp|#include \"reports/ui/CQ770View.h\"|pass"
    "cli/Session.cpp|#include \"app/CQ770Doc.h\"|pass"
    "../installer/InstallLog.cpp|#include <QDialog>|fail"
    "../installer/GeneralInfo.h|#include \"ui/ProgressWindow.h\"|fail"
    "../installer/SetupIni.cpp|#include <QFile>|pass"
    "../tcpmodule/core/ConnectionTable.cpp|#include <QDBusConnection>|fail"
    "../tcpmodule/core/ParamRecord.h|#include \"service/KilnetHost.h\"|fail"
    "../tcpmodule/service/KilnetHost.cpp|#include <QWidget>|fail"
    "../tcpmodule/service/KilnetHost.cpp|#include \"app/ui/MainFrame.h\"|fail"
    "../tcpmodule/service/DBusService.cpp|#include <QDBusConnection>|pass"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line expect <<<"$c"
    fresh
    { echo "$line"; cat "$work/manager/$file"; } >"$work/planted" && mv "$work/planted" "$work/manager/$file"
    out=$("$check" "$work/manager" "$work/installer" 2>&1)
    status=$?
    if [ "$expect" = fail ]; then
        if [ $status -ne 1 ] || ! grep -q "^${file#../}:1: " <<<"$out"; then
            echo "FAIL: '$line' in $file should fail the check (status $status): $out"
            failures=$((failures + 1))
        fi
    elif [ $status -ne 0 ]; then
        echo "FAIL: '$line' in $file should pass the check: $out"
        failures=$((failures + 1))
    fi
done

[ $failures -eq 0 ] && echo "check-layout: all ${#cases[@]} planted cases behave"
exit $((failures > 0))
