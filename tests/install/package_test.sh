#!/usr/bin/env bash
# The Debian package CPack makes from the build: its control fields, its
# dependencies as dpkg-shlibdeps finds them plus what no link shows, its
# contents, which are the installed tree under /usr, its one version number,
# and lintian's verdict.
# Usage: package_test.sh BUILD_DIR
source "$(dirname "$0")/../support/test_lib.sh"
build=$1
# The version of the program and of the package, which the window's F1
# message names ("v1.1").
version=1.1

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/umconv_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package: ${debs[*]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "umconv_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
echo "== fields"
dpkg-deb -f "$deb"
[ "$(field Package)" = umconv ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture"
[ -n "$(field Maintainer)" ] || fail "Maintainer"
field Description | head -1 | grep -q 'micrometres and millimetres' || fail "Description"
# Long description lines fit Debian's 80 columns.
! field Description | awk 'length($0) > 80' | grep -q . || fail "Description lines too long"

depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done
# Every listed package exists in this system's package database (shlibdeps
# names real packages, not guesses).
for dep in $names; do
  dpkg-query -W "$dep" >/dev/null 2>&1 || apt-cache show "$dep" >/dev/null 2>&1 || fail "unknown dependency $dep"
done

echo "== contents"
dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\.\//, "", path); if ($6 != "./") print $1, path, ($7 == "->" ? $8 : "") }' |
  sed 's/ *$//' | sort >"$work/contents"
grep -qx 'lrwxrwxrwx usr/bin/umconv-gui ../lib/umconv/Project1' "$work/contents" || fail "umconv-gui link"
for file in usr/bin/umconv usr/lib/umconv/Project1; do
  grep -qx "\-rwxr-xr-x $file" "$work/contents" || fail "$file not an executable"
done
# The same files as an install into /usr.
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >/dev/null
diff -u <(cd "$work/staged" && find . -mindepth 1 -printf '%P\n' | sed 's|$||' | sort) \
        <(awk '{ sub(/\/$/, "", $2); print $2 }' "$work/contents" | sort) || fail "package contents differ from the install"
# Owned by root, and the programs are stripped.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
mkdir "$work/x" && dpkg-deb -x "$deb" "$work/x"
for file in usr/bin/umconv usr/lib/umconv/Project1; do
  ! readelf -S "$work/x/$file" | grep -q '\.debug_info' || fail "$file is not stripped"
done
# The desktop entry and metadata in the package are the validated ones.
cmp -s "$work/x/usr/share/applications/com.example.umconv.desktop" \
       "$work/staged/usr/share/applications/com.example.umconv.desktop" || fail "desktop entry"

echo "== one version"
doc=$work/x/usr/share/doc/umconv
[ "$(gzip -dc "$doc/changelog.gz" | head -1)" = "umconv ($version) unstable; urgency=medium" ] ||
  fail "changelog's latest entry: $(gzip -dc "$doc/changelog.gz" | head -1)"
[ "$("$work/x/usr/bin/umconv" --version)" = "umconv $version" ] || fail "umconv --version"
for page in umconv umconv-gui; do
  gzip -dc "$work/x/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"umconv $version\"" || fail "$page.1 version"
done
grep -q "<release version=\"$version\"" "$work/x/usr/share/metainfo/com.example.umconv.metainfo.xml" ||
  fail "metainfo's release"
grep -q '^License: none-declared$' "$doc/copyright" || fail "copyright file"

echo "== lintian"
# Root is how the tests run here; lintian only warns of it.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"
echo "package ok"
