#!/usr/bin/env bash
# Checks scripts/uninstall.sh: after `cmake --install --prefix P` it removes exactly the files of
# that install from P (a file of the user's beside them stays); asked for another prefix, or given
# a list that names any file outside the prefix, it removes nothing and fails.
#   check-uninstall.sh BUILD_DIR UNINSTALL_SCRIPT
set -euo pipefail
build_dir=$1 uninstall=$2

stage=$(mktemp -d "${TMPDIR:-/tmp}/parlino-uninstall.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "check-uninstall: $*" >&2; exit 1; }

# Every file of a list still exists.
all_exist() {
  local file
  for file in "$@"; do [[ -e $file ]] || { echo "removed: $file" >&2; return 1; }; done
}

# A real installation, then an uninstall that names another prefix, then the right one.
prefix=$stage/home/.local
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
mapfile -t installed <"$build_dir/install_manifest.txt"
((${#installed[@]} > 5)) || fail "the install listed only ${#installed[@]} files"
mkdir -p "$stage/elsewhere"
if "$uninstall" "$stage/elsewhere" "$build_dir" 2>"$stage/refusal"; then
  fail "uninstalling from another prefix succeeded"
fi
grep -q 'Nothing was removed' "$stage/refusal" || fail "the refusal does not say so: $(cat "$stage/refusal")"
all_exist "${installed[@]}" || fail "a refused uninstall removed files"

echo mine >"$prefix/bin/mine"
"$uninstall" "$prefix/" "$build_dir" >"$stage/output" || fail "uninstalling from $prefix failed"
grep -qx "uninstall: removed ${#installed[@]} of the ${#installed[@]} files installed under $prefix" \
  "$stage/output" || fail "unexpected report: $(cat "$stage/output")"
for file in "${installed[@]}"; do
  [[ ! -e $file ]] || fail "$file is still there"
done
[[ $(cat "$prefix/bin/mine") == mine ]] || fail "the user's own file was touched"

# Lists that reach outside the prefix: each one is refused whole.
prefix=$stage/p
inside=$prefix/bin/parlino
cases=(
  "$stage/p2/bin/parlino"           # a folder whose name only begins like the prefix
  "$prefix/../outside/bin/parlino"  # leaves the prefix through ..
  "relative/bin/parlino"            # not an absolute path
)
for outside in "${cases[@]}"; do
  fake_build=$stage/fake-build
  rm -rf "$fake_build" "$stage/p" "$stage/p2" "$stage/outside"
  mkdir -p "$fake_build"
  on_disk=$outside
  [[ $on_disk == /* ]] || on_disk=$fake_build/$outside
  for file in "$inside" "$on_disk"; do
    mkdir -p "$(dirname "$file")"
    touch "$file"
  done
  printf '%s\n%s' "$inside" "$outside" >"$fake_build/install_manifest.txt"
  if (cd "$fake_build" && "$uninstall" "$prefix" "$fake_build" 2>"$stage/refusal"); then
    fail "a list naming $outside was accepted"
  fi
  grep -qF -- "$outside" "$stage/refusal" || fail "the refusal does not name $outside"
  all_exist "$inside" "$on_disk" || fail "a refused list removed files"
done
echo "check-uninstall: only what the install put under its prefix is removed"
