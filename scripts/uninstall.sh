#!/usr/bin/env bash
# Removes what `cmake --install build --prefix PREFIX` installed, and nothing else: the files that
# install listed in BUILD_DIR/install_manifest.txt (the last `cmake --install` of that build). When
# the list names a file outside PREFIX (the last install went elsewhere, or a path leaves PREFIX
# through ".."), it removes nothing and says so. Folders are left; a Debian package is removed
# with apt instead.
#   scripts/uninstall.sh PREFIX [BUILD_DIR]      (BUILD_DIR: this checkout's build/)
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
(($# == 1 || $# == 2)) || { echo "usage: uninstall.sh PREFIX [BUILD_DIR]" >&2; exit 2; }
# Absolute, without "." or ".." or a trailing slash; links are not resolved, as cmake wrote the
# paths as it was given them.
prefix=$(realpath --canonicalize-missing --no-symlinks -- "$1")
manifest=${2:-$repo_root/build}/install_manifest.txt
fail() { echo "uninstall: $*" >&2; exit 1; }

[[ -f $manifest ]] || fail "no $manifest: nothing was installed from that build"
mapfile -t listed < <(grep -v '^$' "$manifest")
((${#listed[@]})) || fail "$manifest lists no file"

files=()
outside=()
for path in "${listed[@]}"; do
  normal=$(realpath --canonicalize-missing --no-symlinks -- "$path")
  if [[ $path == /* && $normal == "$prefix"/* ]]; then
    files+=("$normal")
  else
    outside+=("$path")
  fi
done
if ((${#outside[@]})); then
  printf '  %s\n' "${outside[@]}" >&2
  fail "$manifest lists the files above outside $prefix; the last \`cmake --install\` of that" \
    "build went elsewhere. Nothing was removed."
fi

removed=0
for file in "${files[@]}"; do
  if [[ -e $file || -L $file ]]; then
    rm -f -- "$file"
    removed=$((removed + 1))
  fi
done
echo "uninstall: removed $removed of the ${#files[@]} files installed under $prefix"
