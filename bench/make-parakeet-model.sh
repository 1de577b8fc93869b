#!/usr/bin/env bash
# Writes the real-dimension random-weight Parakeet v3 model the batch benchmark runs on, quantised
# to q8_0 (about 0.67 GB; the f16 intermediate, about 1.26 GB, is written next to OUTPUT and
# removed). Benchmark-only: neither the build nor the tests use it.
#
# Usage: bench/make-parakeet-model.sh GENERATOR OUTPUT [--speaking | GENERATOR_OPTION...]
#   GENERATOR  gen_parakeet.py (needs Debian's python3-numpy; run with /usr/bin/python3)
#   OUTPUT     the q8_0 model file to write
#   --speaking a decoder that emits at about a speaker's rate: every token it emits skips four
#              encoder frames (320 ms), so it says about three tokens a second (15-18 characters)
#              where random weights otherwise emit the maximum at every frame; the joint's last
#              bias is patched with patch_bias.py from GENERATOR's folder. The dictation latency
#              benchmark needs text to arrive, so it runs on this model.
#   GENERATOR_OPTION  passed on, e.g. --blank-bias 8 for a decoder that emits almost nothing
# BUILD_DIR (default: build/) is a configured build folder, where the quantiser is built.
set -euo pipefail

usage="usage: $0 GENERATOR OUTPUT [GENERATOR_OPTION...]"
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
generator=${1:?$usage}
output=${2:?$usage}
shift 2
speaking=false
if [[ ${1:-} == --speaking ]]; then
    speaking=true
    shift
fi
build_dir=${BUILD_DIR:-$repo_root/build}

cmake --build "$build_dir" --target parlino-parakeet-quantize >/dev/null
f16=$(mktemp "${output}.f16.XXXXXX")
trap 'rm -f "$f16" "$output.tmp"' EXIT
/usr/bin/python3 "$generator" "$f16" --preset v3 "$@"
"$build_dir/bench/parlino-parakeet-quantize" "$f16" "$output.tmp" q8_0 >/dev/null
if $speaking; then
    # Vocabulary 8192, five durations (0-4 frames); blank bias 0, duration index 4 biased by 30.
    /usr/bin/python3 "$(dirname "$generator")/patch_bias.py" "$output.tmp" 8192 5 0 4 30 >/dev/null
fi
mv "$output.tmp" "$output"
echo "wrote $output"
