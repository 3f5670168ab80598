#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds the Python module
# and installs it into a virtual environment, build/venv, that also sees
# Debian's numpy, pandas and pytest. Nothing is fetched from the network
# but Debian's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh --packages-only
venv=build/venv
if [ ! -x "$venv/bin/python" ]; then
  echo "== Making the virtual environment $venv (it also sees Debian's numpy, pandas and pytest)"
  /usr/bin/python3 -m venv --system-site-packages "$venv"
fi
echo "== Building the module with the project's CMake and installing it into $venv (pip, a few minutes, quiet until done)"
"$venv/bin/python" -m pip install --quiet --no-index --no-build-isolation --disable-pip-version-check ./python
echo "== Checking that the module imports"
"$venv/bin/python" -c 'import velocity_profile'
rm -rf python/build python/velocity_profile.egg-info

cat <<MESSAGE
The module velocity_profile is installed in $PWD/$venv. Activate it with

    source $PWD/$venv/bin/activate

then, for instance, python3 -c 'import velocity_profile; help(velocity_profile)'.
MESSAGE
