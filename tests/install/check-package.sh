#!/usr/bin/env bash
# Checks the Debian package that make-package.sh built: its name, its control fields, its file
# list (dpkg-deb -c) against installed-files.txt under /usr, and its dependencies: those
# dpkg-shlibdeps computed for the program's libraries, the QML modules listed by hand, each one
# known to this machine's package database.
#   check-package.sh PACKAGE_DIR INSTALLED_FILES VERSION
set -euo pipefail
out=$1 expected=$2 version=$3
fail() { echo "check-package: $*" >&2; exit 1; }

architecture=$(dpkg --print-architecture)
package=$out/parlino_${version}_${architecture}.deb
[[ -f $package ]] || fail "no $(basename "$package") in $out"

[[ $(dpkg-deb -f "$package" Package) == parlino ]] || fail "the package is not named parlino"
[[ $(dpkg-deb -f "$package" Version) == "$version" ]] || fail "the package's version is not $version"
[[ $(dpkg-deb -f "$package" Architecture) == "$architecture" ]] || fail "wrong architecture"

listing=$(dpkg-deb -c "$package")
echo "$listing"
# Regular files as "mode owner path", the leading "./usr/" taken off the path.
files=$(awk '$1 ~ /^-/ { path = $6; sub(/^\.\/usr\//, "", path); print $1, $2, path }' <<<"$listing")
diff -u <(LC_ALL=C sort "$expected") <(awk '{ print $3 }' <<<"$files" | LC_ALL=C sort) ||
  fail "the package's files differ from the installation's (above)"
grep -qx -- '-rwxr-xr-x root/root bin/parlino' <<<"$files" ||
  fail "bin/parlino is not an executable of root"
[[ -z $(awk '$2 != "root/root"' <<<"$files") ]] || fail "files not owned by root"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
# One dependency a line: "name" or "name (>= version)".
entries=$(sed 's/, /\n/g' <<<"$depends")
depends_on() { grep -Eq "^$1( \(|$)" <<<"$entries"; }
# Computed from the libraries the program links; those of Qt with the lowest versions the
# program's symbols need.
for library in libc6 'libstdc\+\+6' libqt6core6 libqt6gui6 libqt6widgets6 libqt6quick6 libqt6qml6 \
  libqt6dbus6 libqt6network6 libqt6keychain1 libpulse0 libx11-6 libxtst6 libxi6; do
  depends_on "$library" || fail "no dependency on $library"
done
grep -Eq '^libqt6core6 \(>= [0-9.]+\)$' <<<"$entries" || fail "libqt6core6 without a computed version"
for module in qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick \
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts \
  qml6-module-qtquick-shapes; do
  depends_on "$module" || fail "no dependency on $module"
done
# Every name is a package this machine has installed (it built and ran the program).
while read -r name _; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "the dependency $name is not an installed package here"
done <<<"$entries"
echo "check-package: $(basename "$package") holds the installation and its dependencies"
