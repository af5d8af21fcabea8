#!/usr/bin/env bash
# The Debian package, made by cpack from an already-built tree: its metadata and contents, the desktop
# entry and AppStream data validated, the icons' sizes, the licences, and the programs unpacked into a
# temporary root and run there with --version and --help (without any window system).
#   test_package.sh BUILD_DIR VERSION PROGRAM...
set -euo pipefail
build=$1 version=$2; shift 2
programs=("$@")
id=example.vellmora.Lumaret
work=$(mktemp -d "${TMPDIR:-/tmp}/vl-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# Metadata
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vellmora-lumaret ] || fail "Package: $(field Package)"
case "$(field Version)" in "$version"|"$version"-*) ;; *) fail "Version $(field Version), project $version" ;; esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# shlibdeps found the libraries; the plugins (SVG icon engine, Qt's platform plugins) are named by hand.
for lib in libqt6widgets6 libqt6pdf6 libqt6network6 libqpdf29 libcups2 libqt6keychain1 libc6 libqt6svg6 \
    qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# A Secret Service keeps the sign-in between runs.
grep -q "\bgnome-keyring\b" <<<"$(field Recommends)" || fail "Recommends lacks gnome-keyring: $(field Recommends)"
[ -n "$(field Description)" ] && [ -n "$(field Maintainer)" ] || fail "Description/Maintainer missing"

# Contents
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' >"$work/contents"
expect=(/usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/doc/vellmora-lumaret/copyright
  /usr/share/doc/vellmora-lumaret/OFL.txt)
for p in "${programs[@]}"; do expect+=("/usr/bin/$p" "/usr/share/man/man1/$p.1.gz"); done
for size in 48 64 128 256 512; do expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expect[@]}"; do grep -qx "$f" "$work/contents" || fail "missing $f"; done
# Nothing from the build machine or the tests.
if grep -E '/(bin|sbin)/' "$work/contents" | grep -vE "/usr/bin/($(IFS='|'; echo "${programs[*]}"))$" | grep -v '/$'; then
  fail "unexpected programs"
fi

# Unpacked into a temporary root
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -q "^Icon=$id$" "$root/usr/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release"
for size in 48 64 128 256 512; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size," \
    || fail "icon $size: $(file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")"
done
grep -q "SIL OPEN FONT LICENSE Version 1.1" "$root/usr/share/doc/vellmora-lumaret/copyright" || fail "OFL not in copyright"
grep -q "^License: OFL-1.1" "$root/usr/share/doc/vellmora-lumaret/copyright" || fail "copyright format"

for p in "${programs[@]}"; do
  bin=$root/usr/bin/$p
  [ -x "$bin" ] || fail "$p not executable"
  # Stripped, and finds every library on the system (no path into the build tree).
  file "$bin" | grep -q "stripped" && ! file "$bin" | grep -q "not stripped" || fail "$p not stripped"
  ! ldd "$bin" | grep -q "not found" || fail "$p: $(ldd "$bin" | grep 'not found')"
  ! readelf -d "$bin" | grep -qE 'R(UN)?PATH' || fail "$p carries a library path: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --help) || fail "$p --help"
  grep -qi "usage" <<<"$help" || fail "$p --help printed: $help"
  # The application always answers --version; a tool does when its help offers it.
  if [ "$p" = vellmora-lumaret ] || grep -q -- "--version" <<<"$help"; then
    grep -q -- "--version" <<<"$help" || fail "$p --help does not offer --version: $help"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --version) || fail "$p --version"
    grep -q "$version" <<<"$out" || fail "$p --version printed: $out"
  fi
  # The manual page renders without a warning and names every command and option the help offers.
  page=$root/usr/share/man/man1/$p.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $p.1 failed: $warnings"
  [ -z "$warnings" ] || fail "man -l $p.1 warns: $warnings"
  manual=$(LC_ALL=C MANWIDTH=100 man -l "$page" 2>/dev/null | col -b)
  grep -q "^NAME" <<<"$manual" && grep -q "^ *$p - " <<<"$manual" || fail "$p.1 has no NAME line for $p"
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option\b" <<<"$manual" || fail "$p.1 does not describe $option (from --help)"
  done
  for command in $(grep -oE "$p [a-z][a-z-]*" <<<"$help" | awk '{print $2}' | sort -u); do
    grep -qE "^ *$p $command\b" <<<"$manual" || fail "$p.1 does not show the command $command (from --help)"
  done
done
echo "package checked: ${programs[*]}"
