#!/bin/sh
# bench/run.sh runs every benchmark program of the build and ends well when
# they do; the folders the build leaves beside them (bench_*_autogen) are
# not programs. A stand-in cmake keeps the check fast: nothing is built.
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/bench/bench_uma_autogen" "$work/build/bench/bench_duas_autogen"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
for name in uma duas; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n' "$name" "$work" >"$work/build/bench/bench_$name"
done
chmod +x "$work/bin/cmake" "$work/build/bench/bench_uma" "$work/build/bench/bench_duas"
PATH="$work/bin:$PATH" TRAMELA_BENCH_BUILD="$work/build" sh "$src/bench/run.sh" --opcao
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "bench/run.sh ended with $rc"
  exit 1
fi
expected=$(printf 'duas --opcao\numa --opcao')
if [ "$(sort "$work/ran")" != "$expected" ]; then
  echo "programs run:"; cat "$work/ran"
  exit 1
fi
echo ok
