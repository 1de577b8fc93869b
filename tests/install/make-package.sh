#!/usr/bin/env bash
# Builds the Debian package from a plain build with CPack, as scripts/package.sh does, and
# unpacks it into a throwaway root beside it (OUT_DIR/root), as dpkg would install it. Fails when
# making the package changed the build's install manifest, the list that a user's
# `cmake --install` wrote and scripts/uninstall.sh removes by.
#   make-package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$1 out=$2

rm -rf "$out"
mkdir -p "$out"
manifest=$build_dir/install_manifest.txt
# The manifest as it stands, "absent" when there is none.
manifest_state() { if [[ -f $manifest ]]; then sha256sum <"$manifest"; else echo absent; fi; }
before=$(manifest_state)
cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
[[ $(manifest_state) == "$before" ]] ||
  { echo "make-package: making the package rewrote $manifest" >&2; exit 1; }
shopt -s nullglob
packages=("$out"/parlino_*.deb)
if ((${#packages[@]} != 1)); then
  echo "make-package: expected one package in $out, found ${#packages[@]}" >&2
  exit 1
fi
dpkg -x "${packages[0]}" "$out/root"
echo "make-package: ${packages[0]}"
