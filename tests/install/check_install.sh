#!/usr/bin/env bash
# Checks what reaches a user's machine: "tree" installs into a temporary prefix,
# "package" builds the Debian package into a temporary folder. Knows only the
# build folder's install rules and CPack configuration, not the program.
# Usage: check_install.sh tree|package BUILD_DIR VERSION
set -euo pipefail
mode=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The files a user gets, and nothing else: no developer tools.
installed_files=(
  bin/zbbs
  share/applications/org.zbbs.zbbs.desktop
  share/icons/hicolor/scalable/apps/zbbs.svg
  share/metainfo/org.zbbs.zbbs.metainfo.xml
  share/doc/zbbs/copyright
  share/doc/zbbs/changelog.gz
)

# Exits with the difference when the listed files are not exactly the expected ones.
same_files() {
  local listed=$1 prefix=$2
  diff -u <(printf "$prefix%s\n" "${installed_files[@]}" | sort) <(sort "$listed") ||
    fail "the installed files differ from the expected list (- expected, + found)"
}

desktop_key() { sed -n "s/^$1=//p" "$2"; }

case $mode in
tree)
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  (cd "$work/prefix" && find . ! -type d | sed 's|^\./||') >"$work/files"
  same_files "$work/files" ""

  entry=$work/prefix/share/applications/org.zbbs.zbbs.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  # Also finds a metadata file whose launchable names no installed desktop entry.
  metainfo=$work/prefix/share/metainfo/org.zbbs.zbbs.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$work/prefix" || fail "appstreamcli validate-tree"
  # Software centres show the newest release: it is this version.
  grep -q "<release version=\"$version\"" "$metainfo" || fail "no release entry for $version in the metadata"
  zcat "$work/prefix/share/doc/zbbs/changelog.gz" | head -1 | grep -q "^zbbs ($version) " ||
    fail "the changelog does not start with $version"

  # What the menu, the browser's telnet: links and the icon theme rely on.
  [ "$(desktop_key Exec "$entry")" = "zbbs %u" ] || fail "Exec is not 'zbbs %u'"
  [ "$(desktop_key MimeType "$entry")" = "x-scheme-handler/telnet;" ] || fail "MimeType does not claim telnet: links"
  [ "$(desktop_key Categories "$entry")" = "Network;RemoteAccess;" ] || fail "Categories"
  for key in 'Name\[zh_TW\]' 'Comment\[zh_TW\]' Name Comment; do
    [ -n "$(desktop_key "$key" "$entry")" ] || fail "no $key in the desktop entry"
  done
  icon=$(desktop_key Icon "$entry")
  [ -f "$work/prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon names no installed icon"
  ;;
package)
  cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
  deb=$work/zbbs_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { ls "$work"; fail "no $(basename "$deb")"; }

  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' >"$work/files"
  same_files "$work/files" "./usr/"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "Version is not $version"

  # The fonts and the icon plugin are loaded by name at run time, so no library
  # dependency brings them; the Qt libraries come from dpkg-shlibdeps.
  depends=$(dpkg-deb --field "$deb" Depends)
  echo "Depends: $depends"
  # Debian's own checks; warnings are shown, errors fail.
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

  for package in fonts-arphic-uming fonts-arphic-ukai fonts-dejavu-core fonts-noto-cjk libqt6svg6 ca-certificates \
                 libqt6core6 libqt6gui6 libqt6widgets6 libqt6websockets6 libssh-4 libc6; do
    grep -Eq "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package"
  done
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
