#!/usr/bin/env bash
# Lists every routine of the tree's C++ sources longer than a limit (120
# lines unless given), longest first: lines, file:first line, name. A
# routine's lines run from its first line to its closing brace, both
# included. Window-building and painting code may stay long; the list shows
# it too, so a reader decides.
#   tools/long-routines.sh [limit] [folder...]
# Needs Universal Ctags (Debian package universal-ctags).
set -euo pipefail
cd "$(dirname "$0")/.."
limit=120
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  limit=$1
  shift
fi
if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
  echo "long-routines: Universal Ctags is needed (apt-get install universal-ctags)" >&2
  exit 2
fi
git ls-files -- "${@:-.}" | grep -E '\.(cpp|h)$' |
  ctags -L - --languages=C++ --c++-kinds=f --fields=+ne -o - 2>/dev/null |
  awk -F'\t' -v limit="$limit" '
    {
      first = ""; last = ""; owner = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) first = substr($i, 6)
        if ($i ~ /^end:/) last = substr($i, 5)
        if ($i ~ /^(class|struct):/) { owner = $i; sub(/^[a-z]+:(.*::)?/, "", owner); owner = owner "::" }
      }
      if (first != "" && last != "" && last - first + 1 > limit)
        printf "%d\t%s:%d\t%s%s\n", last - first + 1, $2, first, owner, $1
    }' |
  sort -k1,1nr -k2,2
