#!/usr/bin/env bash
# install_wheel.sh VENV BUILD_WHEEL...: builds the duoglance wheel with the command BUILD_WHEEL...
# (bindings/python/build-wheel and its arguments), makes a fresh venv at VENV over the Python's
# own packages (numpy from Debian) and installs the wheel there with no index, as a user would.
set -euo pipefail
venv=$1
shift
python=$2
wheel=$("$@")
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-index --no-deps \
    "$wheel"
# Imported from outside the sources, so that the installed copy is the one that loads.
cd "$venv"
"$venv/bin/python" -c 'import duoglance, sys; print(duoglance.__file__, duoglance.__version__)'
