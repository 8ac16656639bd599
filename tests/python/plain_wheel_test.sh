#!/usr/bin/env bash
# plain_wheel_test.sh PYTHON SOURCE_DIR LIBRARY SCRATCH: the wheel built from bindings/python
# alone by pip (no library inside, a pure wheel) loads the installed library, here LIBRARY's
# folder on the loader's path, and compares the samples as the wheel that carries it does; a
# DUOGLANCE_LIBRARY naming a missing file fails the import with a message that names it.
set -euo pipefail
python=$1 source=$2 library=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$source/bindings/python" "$scratch/src"
rm -f "$scratch/src/duoglance/libduoglance.so.1"
"$python" -m pip wheel --quiet --disable-pip-version-check --no-build-isolation --no-deps \
    --no-index --wheel-dir "$scratch/dist" "$scratch/src"
wheel=$(echo "$scratch"/dist/duoglance-*-py3-none-any.whl)
[[ -f $wheel ]] || { echo "no pure wheel in $scratch/dist" >&2; exit 1; }
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-index \
    --no-deps "$wheel"
cd "$scratch"
LD_LIBRARY_PATH=$(dirname "$library") "$scratch/venv/bin/python" - "$source/samples" <<'PY'
import pathlib, sys
import duoglance
loaded = duoglance._native.lib._name
assert loaded == "libduoglance.so.1", loaded
samples = pathlib.Path(sys.argv[1])
result = duoglance.compare(samples / "scene.png", samples / "scene-edited.png")
assert (result.similarity, result.changed_pixels) == ("98.477", 5148), result
PY
if DUOGLANCE_LIBRARY="$scratch/fehlt 😀.so" "$scratch/venv/bin/python" -c 'import duoglance' \
    2>"$scratch/error.txt"; then
    echo "a missing DUOGLANCE_LIBRARY was loaded" >&2
    exit 1
fi
grep -q "ImportError: libduoglance cannot be loaded .*fehlt 😀.so" "$scratch/error.txt" ||
    { cat "$scratch/error.txt" >&2; exit 1; }
