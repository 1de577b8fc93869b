#!/usr/bin/env bash
# Writes the real-dimension random-weight Parakeet v3 model the batch benchmark runs on, quantised
# to q8_0 (about 0.67 GB; the f16 intermediate, about 1.26 GB, is written next to OUTPUT and
# removed). Benchmark-only: neither the build nor the tests use it.
#
# Usage: bench/make-parakeet-model.sh GENERATOR OUTPUT [GENERATOR_OPTION...]
#   GENERATOR  gen_parakeet.py (needs Debian's python3-numpy; run with /usr/bin/python3)
#   OUTPUT     the q8_0 model file to write
#   GENERATOR_OPTION  passed on, e.g. --blank-bias 8 for a decoder that emits almost nothing
# BUILD_DIR (default: build/) is a configured build folder, where the quantiser is built.
set -euo pipefail

usage="usage: $0 GENERATOR OUTPUT [GENERATOR_OPTION...]"
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
generator=${1:?$usage}
output=${2:?$usage}
shift 2
build_dir=${BUILD_DIR:-$repo_root/build}

cmake --build "$build_dir" --target parlino-parakeet-quantize >/dev/null
f16=$(mktemp "${output}.f16.XXXXXX")
trap 'rm -f "$f16" "$output.tmp"' EXIT
/usr/bin/python3 "$generator" "$f16" --preset v3 "$@"
"$build_dir/bench/parlino-parakeet-quantize" "$f16" "$output.tmp" q8_0 >/dev/null
mv "$output.tmp" "$output"
echo "wrote $output"
