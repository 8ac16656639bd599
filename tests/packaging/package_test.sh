#!/usr/bin/env bash
# package_test.sh CPACK BUILD
# Builds the Debian package as `make package` does, into a scratch folder, and checks it: lintian
# finds no error and no warning, it holds no maintainer script (Debian's triggers refresh the
# desktop, icon, MIME and manual page caches), its dependencies come from the libraries' shlibs,
# and it holds every file an install needs.
set -euo pipefail
cpack=$1 build=$2

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
debs=("$work"/*.deb)
check "one package is built" test "${#debs[@]}" -eq 1 -a -f "${debs[0]}"
deb=${debs[0]}

# Lintian's informational tags stay: hardening-no-bindnow and hardening-no-fortify-functions
# (the build uses CMake's flags, not dpkg-buildflags') and binary-has-unneeded-section (CPack
# strips without removing .comment).
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[[ -z $report ]] || printf '%s\n' "$report"
check "lintian finds no error and no warning" test "$status" -eq 0

control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | xargs)
check "the control part is control and md5sums only (is: $control)" test "$control" = "control md5sums"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libstdc++6; do
    check "depends on $library" grep -q "\b$library\b" <<<"$depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in usr/bin/duoglance usr/bin/duoglance-cli \
        usr/share/applications/example.duoglance.Duoglance.desktop \
        usr/share/metainfo/example.duoglance.Duoglance.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/duoglance.svg \
        usr/share/icons/hicolor/64x64/apps/duoglance.png \
        usr/share/icons/hicolor/128x128/apps/duoglance.png \
        usr/share/man/man1/duoglance.1.gz usr/share/man/man1/duoglance-cli.1.gz \
        usr/share/bash-completion/completions/duoglance-cli \
        usr/share/doc/duoglance/copyright usr/share/doc/duoglance/changelog.gz; do
    check "holds /$file" grep -qx "\./$file" <<<"$files"
done
exit $failed
