#!/usr/bin/env bash
# Writes the live benchmark's models: a Whisper large-v3-turbo with random weights (the real
# dimensions, so the encoder costs what the real model costs), quantised to q8_0 like the
# catalogue's file, and its "terse" variant whose decoder says one token per window
# (terse-whisper-decoder.py), which the benchmark uses by default.
#
# Usage: bench/make-live-bench-model.sh [OUT_DIR]   (default /var/tmp/parlino-bench-live)
#   PARLINO_MODEL_TOOLS_DIR  folder of gen_whisper.py (default ../shared/tools beside the repository)
#   PARLINO_BUILD_DIR        configured build folder (default build/, see scripts/build.sh)
# Needs Debian's python3-numpy; about 2.5 GB of free space while it runs, 1.8 GB after.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out_dir=${1:-/var/tmp/parlino-bench-live}
tools_dir=${PARLINO_MODEL_TOOLS_DIR:-$repo_root/../shared/tools}
build_dir=${PARLINO_BUILD_DIR:-$repo_root/build}

if [[ ! -f $tools_dir/gen_whisper.py ]]; then
  echo "gen_whisper.py not found in $tools_dir (set PARLINO_MODEL_TOOLS_DIR)" >&2
  exit 1
fi
if [[ ! -f $build_dir/build.ninja ]]; then
  echo "no configured build in $build_dir: run scripts/build.sh first" >&2
  exit 1
fi

mkdir -p "$out_dir"
cmake --build "$build_dir" --target bench_whisper_quantize

f16=$out_dir/whisper-turbo-f16.bin
q8=$out_dir/whisper-turbo-q8_0.bin
/usr/bin/python3 "$tools_dir/gen_whisper.py" "$f16" --preset turbo
"$build_dir/bench/bench_whisper_quantize" "$f16" "$q8.part" q8_0
rm -f "$f16"
cp "$q8.part" "$q8.terse.part"
/usr/bin/python3 "$repo_root/bench/terse-whisper-decoder.py" "$q8.terse.part"
mv "$q8.part" "$q8"
mv "$q8.terse.part" "$out_dir/whisper-turbo-q8_0-terse.bin"
echo "wrote $q8 and $out_dir/whisper-turbo-q8_0-terse.bin"
