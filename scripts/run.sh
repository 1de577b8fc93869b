#!/usr/bin/env bash
# Sets up, builds and starts Parlino. Builds the application and what its installation needs (the
# program and its icons), not the tests and benchmarks: scripts/test.sh builds those later in the
# same folder and reuses what was built here.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo_root"

echo "== Parlino: setting up (Debian packages, whisper.cpp sources)"
scripts/setup.sh
echo "== Parlino: building the application in build/ (the first build takes a few minutes)"
scripts/build.sh parlino parlino_icons
cat <<EOT
== Parlino is built: $repo_root/build/src/app/parlino
   Install it with its launcher and icons:
     for every user:    sudo cmake --install build
     for you alone:     cmake --install build --prefix ~/.local
     as a package:      scripts/package.sh
== Starting Parlino
EOT
exec build/src/app/parlino "$@"
