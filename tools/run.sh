#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# The official NF-e schema package is not part of this repository: when a
# copy lies beside it (../shared/nfe/schemas), put it where the program
# validates its NFC-e notes (the program folder's Schemas/).
if [ -d ../shared/nfe/schemas ]; then
  for layout in v4.00 v3.10; do
    if [ -d "../shared/nfe/schemas/$layout" ]; then
      mkdir -p "build/Schemas/$layout"
      cp -u "../shared/nfe/schemas/$layout"/*.xsd "build/Schemas/$layout/"
    fi
  done
fi
exec ./build/tramela "$@"
