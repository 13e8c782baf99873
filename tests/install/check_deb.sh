#!/bin/bash
# Builds the Debian package from the build folder (its output in a throw-away folder, so the
# build folder is left as it was) and proves it: the files a desktop needs are in it, its
# dependencies were worked out from the binary, lintian finds no error, and the packaged
# program, unpacked, answers --version without a display.
# Usage: check_deb.sh BUILD_DIR DESKTOP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack"; }
deb=$out/kursofon_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out"; fail "no $(basename "$deb")"; }

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/kursofon ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/man/man1/kursofon.1.gz \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
    ./usr/share/doc/kursofon/copyright; do
    grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kursofon ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
for name in Section Maintainer Description; do
    [ -n "$(field "$name")" ] || fail "no $name field"
done
# dpkg-shlibdeps names the libraries' packages with their least versions.
for library in libqt6widgets6 libqt6core6 libcurl4 libssl3 libsecret-1-0 libc6; do
    grep -Eq "(^|, )$library \(>= " <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done

lintian --fail-on error "$deb" || fail "lintian reports an error"

dpkg-deb -x "$deb" "$out/root"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$out/root/usr/bin/kursofon" --version)
[ "$answer" = "Kursofon $version" ] || fail "--version printed '$answer'"

echo "package: $(basename "$deb") checks out"
