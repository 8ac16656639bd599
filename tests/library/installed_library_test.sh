#!/usr/bin/env bash
# installed_library_test.sh CMAKE BUILD LIBRARY HEADER README SAMPLES
# The shared library as built: its SONAME is libduoglance.so.1 and it exports the functions the
# header declares and nothing else, each at version DUOGLANCE_1. Then the build installed into a
# scratch prefix: the README's C example built against it with pkg-config and with CMake's
# find_package, and run from there on the sample pair.
set -euo pipefail
cmake=$1 build=$2 library=$3 header=$4 readme=$5 samples=$6

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
check "the SONAME is libduoglance.so.1 (is: $soname)" test "$soname" = libduoglance.so.1
declared=$(sed -n 's/^DUOGLANCE_EXPORT.*[ *]\(duoglance_[a-z_]*\)(.*/\1/p' "$header" | sort)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -v '^DUOGLANCE_1$' | sort)
check "every exported symbol is a declared function at DUOGLANCE_1" \
    test "$exported" = "$(sed 's/$/@@DUOGLANCE_1/' <<<"$declared")"
check "the header declares functions" test -n "$declared"

prefix="$work/präfix 安装"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libduoglance.so.1 -print -quit)")
check "installed: the library, its link, the header" \
    test -e "$libdir/libduoglance.so.1" -a -L "$libdir/libduoglance.so" -a \
    -f "$prefix/include/duoglance/duoglance.h"

mkdir "$work/example"
# The first C block after the README's heading of the library.
awk '/^## The C library/ {section = 1} section && /^```c$/ {code = 1; next}
     code && /^```$/ {exit} code {print}' "$readme" >"$work/example/example.c"
check "the README has the example" grep -q duoglance_compare_files "$work/example/example.c"

cp "$samples/scene.png" "$work/scène 😀.png"
cp "$samples/scene-edited.png" "$work/scene-edited.png"
run_example() {
    local status=0 printed
    printed=$(LD_LIBRARY_PATH="$libdir" "$1" "$work/scène 😀.png" "$work/scene-edited.png") ||
        status=$?
    test "$status" = 1 && test "$printed" = "98.477% similar, 5148 pixels changed"
}

pkg_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs duoglance)
cc=${CC:-cc}
built=0
# pkg-config escapes the blanks of the prefix for a shell.
(cd "$work/example" &&
    eval "$cc -std=c99 -Wall -Wextra -Werror -pedantic example.c $pkg_flags -o example-pc") ||
    built=$?
check "pkg-config builds the README's example" test "$built" = 0
check "which compares the pair with the installed library" run_example "$work/example/example-pc"

cat >"$work/example/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(example C)
find_package(duoglance REQUIRED)
add_executable(example-cmake example.c)
target_link_libraries(example-cmake PRIVATE duoglance::duoglance)
CMAKE
built=0
{ "$cmake" -S "$work/example" -B "$work/example/build" -DCMAKE_PREFIX_PATH="$prefix" &&
    "$cmake" --build "$work/example/build"; } >"$work/cmake.log" 2>&1 || built=$?
[[ $built == 0 ]] || cat "$work/cmake.log"
check "find_package(duoglance) builds the README's example" test "$built" = 0
check "which compares the pair with the installed library" \
    run_example "$work/example/build/example-cmake"
exit $failed
