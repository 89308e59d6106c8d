#!/usr/bin/env bash
# Sets up, builds the program (only what it needs: the tests are built by
# tools/test.sh) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh tramela
exec ./build/tramela "$@"
