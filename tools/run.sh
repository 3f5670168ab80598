#!/usr/bin/env bash
# Sets up and builds (tools/setup.sh), then starts the calculator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
exec build/app/velocity_profile "$@"
