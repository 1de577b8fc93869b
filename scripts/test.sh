#!/usr/bin/env bash
# Sets up, builds (plain and with sanitizers), starts the test services, runs every test through
# CTest in both builds and stops the services. Exits non-zero when anything fails.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo_root"

scripts/setup.sh --tests
scripts/build.sh
scripts/build.sh --sanitize

state_dir=$(mktemp -d "${TMPDIR:-/tmp}/parlino-test-services.XXXXXX")
trap 'scripts/test-services.sh stop "$state_dir"; rm -rf "$state_dir"' EXIT
scripts/test-services.sh start "$state_dir"
# shellcheck disable=SC1091
source "$state_dir/env"

jobs=$(nproc)
status=0
echo "== tests (RelWithDebInfo)"
ctest --test-dir build --output-on-failure --parallel "$jobs" || status=1
echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" || status=1
exit $status
