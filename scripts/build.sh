#!/usr/bin/env bash
# Configures and builds Parlino. Usage: scripts/build.sh [--sanitize]
#   (default)   build/        RelWithDebInfo
#   --sanitize  build-asan/   Debug with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps_dir=${PARLINO_DEPS_DIR:-$repo_root/.deps}

build_dir=$repo_root/build
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ ${1:-} == --sanitize ]]; then
  build_dir=$repo_root/build-asan
  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DPARLINO_SANITIZE=ON)
fi

cmake -S "$repo_root" -B "$build_dir" -G Ninja \
  -DPARLINO_WHISPER_SOURCE_DIR="$deps_dir/whisper.cpp" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
