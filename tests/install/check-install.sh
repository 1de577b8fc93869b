#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR), once under the default prefix /usr/local and
# once under a user's ~/.local, and checks what lands there: exactly the files of
# installed-files.txt, a desktop entry and AppStream metadata that their validators accept and
# that name the installed program, icon and version.
#   check-install.sh BUILD_DIR INSTALLED_FILES VERSION
set -euo pipefail
build_dir=$1 expected=$2 version=$3
id=com.parlinoapp.Parlino

stage=$(mktemp -d "${TMPDIR:-/tmp}/parlino-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

for prefix in /usr/local /home/someone/.local; do
  DESTDIR=$stage/root cmake --install "$build_dir" --prefix "$prefix" >/dev/null
  root=$stage/root$prefix
  (cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$stage/installed"
  LC_ALL=C sort "$expected" >"$stage/expected"
  diff -u "$stage/expected" "$stage/installed" || fail "the files under $prefix differ (above)"
  [[ -x $root/bin/parlino ]] || fail "$prefix/bin/parlino is not executable"

  desktop=$root/share/applications/$id.desktop
  metainfo=$root/share/metainfo/$id.metainfo.xml
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
  appstreamcli validate --no-net "$metainfo" >"$stage/appstream.log" ||
    { cat "$stage/appstream.log" >&2; fail "appstreamcli refused $metainfo"; }

  # The entry starts the program through the PATH and shows the installed icon.
  grep -qx 'Exec=parlino' "$desktop" || fail "the desktop entry does not start parlino"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
  [[ -f $root/share/icons/hicolor/scalable/apps/$id.svg ]] || fail "the entry's icon is missing"
  # The metadata describes this version and launches this entry.
  grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"/>" "$metainfo" ||
    fail "the metadata names no release $version"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata launches another entry"
  rm -rf "$stage/root"
done
echo "check-install: the installation is complete and valid"
