#!/usr/bin/env bash
# Configures and builds Parlino. Usage: scripts/build.sh [--sanitize] [TARGET...]
#   (default)   build/        RelWithDebInfo
#   --sanitize  build-asan/   Debug with AddressSanitizer and UndefinedBehaviorSanitizer
#   TARGET...   build only these targets (and what they need); without one, everything, the tests
#               and benchmarks included
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps_dir=${PARLINO_DEPS_DIR:-$repo_root/.deps}

build_dir=$repo_root/build
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ ${1:-} == --sanitize ]]; then
  shift
  build_dir=$repo_root/build-asan
  cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DPARLINO_SANITIZE=ON)
fi
targets=()
(($#)) && targets=(--target "$@")

# Clang, not GCC: GCC 12 destroys some temporaries of co_await expressions twice (an awaiter or
# a std::function argument), which corrupts reference counts in coroutine code.
cmake -S "$repo_root" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPARLINO_WHISPER_SOURCE_DIR="$deps_dir/whisper.cpp" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
