#!/usr/bin/env bash
# Sets up, builds and starts Parlino.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo_root"

scripts/setup.sh
scripts/build.sh
exec build/src/app/parlino "$@"
