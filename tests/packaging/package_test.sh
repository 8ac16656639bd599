#!/usr/bin/env bash
# package_test.sh CPACK BUILD
# Builds the Debian packages as `make package` does, into a scratch folder, and checks them:
# lintian finds no error and no warning, they hold no maintainer script (Debian's triggers refresh
# the desktop, icon, MIME and manual page caches, and the loader's), their dependencies come from
# the libraries' shlibs, and each holds every file an install of it needs: duoglance the
# programs, libduoglance1 the shared library, libduoglance-dev what a program built against it
# needs.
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
check "three packages are built" test "${#debs[@]}" -eq 3
deb=$(ls "$work"/duoglance_*.deb)
lib_deb=$(ls "$work"/libduoglance1_*.deb)
dev_deb=$(ls "$work"/libduoglance-dev_*.deb)

# Lintian's informational tags stay: hardening-no-bindnow and hardening-no-fortify-functions
# (the build uses CMake's flags, not dpkg-buildflags') and binary-has-unneeded-section (CPack
# strips without removing .comment).
status=0
report=$(lintian --fail-on error,warning "$deb" "$lib_deb" "$dev_deb" 2>&1) || status=$?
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
check "the programs' package holds no library" test -z "$(grep -E 'libduoglance|include/' <<<"$files")"

control=$(dpkg-deb --ctrl-tarfile "$lib_deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | xargs)
check "libduoglance1's control part is its shlibs and the ldconfig trigger (is: $control)" \
    test "$control" = "control md5sums shlibs triggers"
check "its shlibs name libduoglance.so.1" \
    grep -q '^libduoglance 1 libduoglance1 ' <(dpkg-deb --ctrl-tarfile "$lib_deb" | tar -xO ./shlibs)
files=$(dpkg-deb -c "$lib_deb" | awk '{print $6}')
check "libduoglance1 holds libduoglance.so.1" grep -q '^\./usr/lib/.*/libduoglance\.so\.1$' <<<"$files"
check "libduoglance1 holds no link for the linker" test -z "$(grep 'libduoglance\.so$' <<<"$files")"
depends=$(dpkg-deb -f "$dev_deb" Depends)
check "libduoglance-dev depends on libduoglance1 of its version" \
    test "$depends" = "libduoglance1 (= $(dpkg-deb -f "$dev_deb" Version))"
files=$(dpkg-deb -c "$dev_deb" | awk '{print $6}')
for file in 'usr/include/duoglance/duoglance\.h' 'usr/lib/.*/libduoglance\.so' \
        'usr/lib/.*/pkgconfig/duoglance\.pc' 'usr/lib/.*/cmake/duoglance/duoglance-config\.cmake' \
        'usr/share/doc/libduoglance-dev/copyright'; do
    check "libduoglance-dev holds /$file" grep -qx "\./$file" <<<"$files"
done
exit $failed
