#!/usr/bin/env bash
# installed_test.sh CMAKE BUILD VERSION COMPLETIONS_DIR SAMPLES
# Installs the build into a scratch prefix and uses it from there: both programs run and answer
# --version without a display, the command line compares the sample pair exactly as the build
# does, man finds both pages, the desktop files pass AppStream's check of the tree, and
# bash-completion finds and runs the completion (COMPLETIONS_DIR relative to the prefix).
set -euo pipefail
cmake=$1 build=$2 version=$3 completions=$4 samples=$5

failed=0
check() {
    if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blanks"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

no_display=(env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:4711)
check "duoglance --version" test "$("${no_display[@]}" "$prefix/bin/duoglance" --version)" = "duoglance $version"
check "duoglance-cli --version" test "$("$prefix/bin/duoglance-cli" --version)" = "duoglance-cli $version"

mkdir "$work/Prüfung 画像"
cp "$samples/scene.png" "$work/Prüfung 画像/scène 😀.png"
cp "$samples/scene-edited.png" "$work/Prüfung 画像/scene-edited.png"
status=0
json=$(cd "$work" && "$prefix/bin/duoglance-cli" --json "Prüfung 画像/scène 😀.png" "Prüfung 画像/scene-edited.png") ||
    status=$?
check "the installed command line exits with 1 for the sample pair, which differs" test "$status" = 1
check "the installed command line gives the ratio of the sample pair" \
    grep -q '"ratio":0.015225294117647059,' <<<"$json"
digest=$(sha256sum "$work/Prüfung 画像/diff-scène 😀.scene-edited.jpg" | cut -d' ' -f1)
check "and writes the same difference file" \
    test "$digest" = c785e9a386192bccaaeb0b1ea5cafeef1f2964a27929f73eb5c933aeedac9123

for page in duoglance duoglance-cli; do
    check "man finds $page" test "$(man -M "$prefix/share/man" -w "$page")" = \
        "$prefix/share/man/man1/$page.1.gz"
done

# validate-tree also checks that the metainfo's launchable names the installed desktop entry.
quietly() { "$@" >/dev/null; }
check "appstreamcli validate-tree" quietly appstreamcli validate-tree --no-net "$prefix"

check "the completion is where bash-completion's pkg-config file puts it" \
    test -f "$prefix/$completions/duoglance-cli"
# Completes LINE (the cursor at its end) as bash would on a TAB, with bash-completion loading
# the completion on demand from the prefix, as it does for /usr or /usr/local.
complete_line() {
    (cd "$work/to complete" && XDG_DATA_DIRS="$prefix/share" bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        _completion_loader duoglance-cli
        registered=$(complete -p duoglance-cli) || exit 3
        function=${registered#*-F }
        function=${function%% *}
        COMP_LINE=$1
        COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<<"$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        "$function" duoglance-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$1" | paste -s -d ' ')
}
mkdir -p "$work/to complete/older"
cp "$work/Prüfung 画像/"*.png "$work/to complete/"
touch "$work/to complete/notes.txt" "$work/to complete/SHOT.JPG"
# The program's own outputs, here and in a folder, and a user's file that only begins like one.
touch "$work/to complete/diff-scène 😀.scene-edited.jpg" "$work/to complete/diff-写真.jpg"
touch "$work/to complete/older/diff-a.b.jpg" "$work/to complete/older/a.png"
check "--met completes to --method (is: $(complete_line 'duoglance-cli --met'))" \
    test "$(complete_line 'duoglance-cli --met')" = "--method"
check "--method b offers the methods that begin with b" \
    test "$(complete_line 'duoglance-cli --method b')" = "bicubic bilinear"
check "--min-similarity offers nothing" test -z "$(complete_line 'duoglance-cli --min-similarity ')"
check "--style h offers highlight" test "$(complete_line 'duoglance-cli --style h')" = "highlight"
check "--diff-color offers nothing" test -z "$(complete_line 'duoglance-cli --diff-color ')"
check "--ver completes to --version" test "$(complete_line 'duoglance-cli --ver')" = "--version"
check "files are images and folders, not difference files (is: $(complete_line 'duoglance-cli '))" \
    test "$(complete_line 'duoglance-cli ')" = \
        "SHOT.JPG diff-写真.jpg older scene-edited.png scène 😀.png"
check "nor after a first file (is: $(complete_line 'duoglance-cli scene-edited.png d'))" \
    test "$(complete_line 'duoglance-cli scene-edited.png d')" = "diff-写真.jpg"
check "nor in a folder (is: $(complete_line 'duoglance-cli older/'))" \
    test "$(complete_line 'duoglance-cli older/')" = "older/a.png"
check "--output takes images and folders too" \
    test "$(complete_line 'duoglance-cli -o s')" = "scene-edited.png scène 😀.png"
exit $failed
