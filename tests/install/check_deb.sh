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
# dpkg-shlibdeps names the libraries' packages with their least versions; libcurl, OpenSSL and
# libsecret, loaded at their first use, are named by the build. The certificates the TLS check
# trusts come with ca-certificates; the design's font is recommended.
for library in libqt6widgets6 libqt6core6 libcurl4 libssl3 libsecret-1-0 libc6; do
    grep -Eq "(^|, )$library \(>= " <<<"$(field Depends)" || fail "Depends lacks $library: $(field Depends)"
done
grep -Eq "(^|, )ca-certificates(,|$)" <<<"$(field Depends)" || fail "Depends lacks ca-certificates"
grep -Eq "(^|, )fonts-liberation2( |,|$)" <<<"$(field Recommends)" ||
    fail "Recommends lacks fonts-liberation2: $(field Recommends)"

# Quiet even when pedantic: not one tag of any level. A build folder that is not hardened (the
# sanitized one) makes a package that lacks only the hardening, which the package build has.
tags=$(lintian --pedantic --display-info --fail-on none "$deb" 2>"$out/lintian.err") ||
    fail "lintian did not run: $(cat "$out/lintian.err")"
[ "${KURSOFON_HARDENED:-OFF}" = ON ] || tags=$(grep -v ': hardening-' <<<"$tags" || true)
[ -z "$tags" ] || fail "lintian --pedantic: $tags"

dpkg-deb -x "$deb" "$out/root"
# One changelog, whose newest entry is this version, also in the AppStream metadata's releases.
doc=$out/root/usr/share/doc/kursofon
zcat "$doc/changelog.gz" >"$out/changelog"
[ "$(dpkg-parsechangelog -l "$out/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is not $version"
metainfo=$out/root/usr/share/metainfo/$id.metainfo.xml
grep -Pzq "<release version=\"$version\" date=\"[0-9-]+\">\s*<description>\s*<ul>\s*<li>" "$metainfo" ||
    fail "the metadata has no release $version with a description"
# The copyright file speaks of the sources' paths, not of the installed tree.
grep '^Files:' "$doc/copyright" | grep -q ' usr/' && fail "copyright names installed paths"

# Without dpkg-shlibdeps the package is not made at all (it would depend on no library): hidden
# from cpack in a mount namespace of this test's own.
if unshare -rm true 2>/dev/null; then
    if unshare -rm sh -c 'mount --bind /dev/null "$(command -v dpkg-shlibdeps)" &&
            exec "$@"' sh cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/no-shlibdeps" \
            >"$out/no-shlibdeps.log" 2>&1; then
        fail "cpack made a package without dpkg-shlibdeps"
    fi
    grep -q "dpkg-shlibdeps is missing" "$out/no-shlibdeps.log" ||
        { cat "$out/no-shlibdeps.log"; fail "cpack failed, but not for want of dpkg-shlibdeps"; }
else
    echo "no user namespaces here: the build without dpkg-shlibdeps is not tried"
fi
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$out/root/usr/bin/kursofon" --version)
[ "$answer" = "Kursofon $version" ] || fail "--version printed '$answer'"

# A hardened build (KURSOFON_HARDENING) shows it: hardening-check (devscripts) fails on a "no".
# Control-flow protection is the exception: Debian 12's own start files (crt1.o, crti.o) carry no
# CET marking, so the linker marks no program of it as protected; that the code was built for it
# shows in its endbr64 instructions.
if [ "${KURSOFON_HARDENED:-OFF}" = ON ]; then
    program=$out/root/usr/bin/kursofon
    hardening-check --nocfprotection "$program" || fail "hardening-check"
    objdump -d "$program" | grep endbr64 >/dev/null || fail "not built with -fcf-protection"
fi

echo "package: $(basename "$deb") checks out"
