#!/usr/bin/env bash
# Installs what is missing (tools/setup.sh), builds only the program and the
# modules it loads (the window and terminal front ends, Cairo), then starts
# the calculator with the arguments given (e.g. --terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --program
echo "== Starting the calculator: build/app/velocity_profile $*"
exec build/app/velocity_profile "$@"
