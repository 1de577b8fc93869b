#!/usr/bin/env bash
# Builds the Debian package of Parlino from the plain build (build/, RelWithDebInfo):
# build/package/parlino_<version>_<architecture>.deb, with what the install rules install under
# /usr and the dependencies dpkg-shlibdeps finds for the program. Prints the package's path. CPack
# stages the files in build/package and keeps its own install manifest, so
# build/install_manifest.txt, by which scripts/uninstall.sh removes a `cmake --install`, stays
# as it was.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo_root"

scripts/setup.sh
scripts/build.sh parlino parlino_icons
package=$(cpack --config build/CPackConfig.cmake -B build/package |
  sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
[[ -f $package ]] || { echo "package: CPack made no package" >&2; exit 1; }
cat <<EOT
== Package: $package
   Install it:    sudo apt install $package
   Remove it:     sudo apt remove parlino
EOT
