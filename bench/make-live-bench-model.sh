#!/usr/bin/env bash
# Writes the live benchmark's models: a Whisper large-v3-turbo with random weights (the real
# dimensions, so the encoder costs what the real model costs), quantised to q8_0 like the
# catalogue's file, its "speaking" variant whose decoder speaks like a steady speaker, a few words
# and a timestamp a second (speaking-whisper-decoder.py), which the benchmark uses by default, and
# its "terse" variant whose decoder says one token per window (terse-whisper-decoder.py): a lower
# bound of a decoding's cost.
#
# Usage: bench/make-live-bench-model.sh [OUT_DIR]   (default /var/tmp/parlino-bench-live)
#   PARLINO_MODEL_TOOLS_DIR  folder of gen_whisper.py (default ../shared/tools beside the repository)
#   PARLINO_BUILD_DIR        configured build folder (default build/, see scripts/build.sh)
# Needs Debian's python3-numpy; about 3.5 GB of free space while it runs, 2.7 GB after.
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
for variant in terse speaking; do
  cp "$q8.part" "$q8.$variant.part"
  /usr/bin/python3 "$repo_root/bench/$variant-whisper-decoder.py" "$q8.$variant.part"
  mv "$q8.$variant.part" "$out_dir/whisper-turbo-q8_0-$variant.bin"
done
mv "$q8.part" "$q8"
echo "wrote $q8, $out_dir/whisper-turbo-q8_0-terse.bin and $out_dir/whisper-turbo-q8_0-speaking.bin"
