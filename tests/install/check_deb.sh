#!/bin/bash
# Builds the Debian package the one way there is (scripts/build-package: dpkg-buildpackage on
# debian/) from a copy of the sources, and proves it: the files a desktop needs are in it, its
# dependencies name the libraries of this Debian release, lintian finds nothing to warn about,
# the program carries the hardening dpkg-buildflags gives, and the packaged program, unpacked,
# answers --version without a display; the source package holds the sources alone, and lintian
# finds nothing to warn about in it either. The copy is built in a folder of the build folder, so
# that the compiler cache serves the next run; the suite has run the tests (nocheck).
# Usage: check_deb.sh SOURCE_DIR BUILD_DIR DESKTOP_ID VERSION
set -euo pipefail
source=$1 build=$2 id=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
missing=$(cd "$source" && dpkg-checkbuilddeps 2>&1) ||
    fail "the package's build dependencies are not installed (scripts/build.sh installs them): $missing"

top=$build/debian-package
copy=$top/kursofon
rm -rf "$top"
# copy_sources FOLDER: what is committed and what is changed, without what git ignores (the
# build folders).
copy_sources() {
    mkdir -p "$1"
    if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$source" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf - --no-recursion) |
            tar -xf - -C "$1"
    else
        tar -cf - -C "$source" --exclude='./build*' . | tar -xf - -C "$1"
    fi
}
copy_sources "$copy"
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache
"$copy/scripts/build-package" >"$top/build.log" 2>&1 || { tail -40 "$top/build.log"; fail "build-package"; }
arch=$(dpkg --print-architecture)
deb=$top/kursofon_${version}_$arch.deb
changes=$top/kursofon_${version}_$arch.changes
grep -qxF "package: $deb" "$top/build.log" || fail "build-package did not name $deb"
[ -f "$deb" ] && [ -f "$changes" ] || { ls "$top"; fail "no $(basename "$deb") and its .changes"; }

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/kursofon ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/man/man1/kursofon.1.gz \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
    ./usr/share/doc/kursofon/copyright ./usr/share/doc/kursofon/changelog.gz \
    ./usr/share/doc/kursofon/examples/data.dat ./usr/lib/systemd/user/kursofon.service; do
    grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kursofon ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
for name in Section Maintainer Description Homepage; do
    [ -n "$(field "$name")" ] || fail "no $name field"
done
# dpkg-shlibdeps names the linked libraries' packages with their least versions, by this
# release's names (Debian 13 renamed some for 64-bit time: libqt6core6t64). libcurl, OpenSSL and
# libsecret, loaded at their first use, are named by debian/control by the names both releases
# know (Debian 13's libcurl4t64 and libssl3t64 provide them), at the floors the code needs.
depends=$(field Depends)
for library in 'libqt6widgets6(t64)?' 'libqt6core6(t64)?' 'libc6' 'libcurl4 \(>= 7\.87\.0\)' \
    'libssl3 \(>= 3\.0\.0\)' 'libsecret-1-0 \(>= 0\.18\)'; do
    grep -Eq "(^|, )$library( \(>= [^)]*\))?(,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -Eq "(^|, )ca-certificates(,|$)" <<<"$depends" || fail "Depends lacks ca-certificates"
[ "$(field Recommends)" = "fonts-liberation2 | fonts-liberation" ] ||
    fail "Recommends: $(field Recommends)"
# The user unit is each user's to enable: the package enables it again only where it was (the
# guard dh_installsystemduser --no-enable writes), never for every user at installation.
dpkg-deb -e "$deb" "$top/control"
if grep -qs -- '--user enable' "$top/control/postinst" &&
    ! grep -qs -- '--user debian-installed' "$top/control/postinst"; then
    fail "the package enables the user unit for every user"
fi

# lintian_quiet FILE: pedantic lintian on an upload finds no error and no warning. Informational
# tags are shown.
lintian_quiet() {
    local tags
    tags=$(lintian --pedantic --display-info --fail-on none "$1" 2>"$top/lintian.err") ||
        fail "lintian did not run: $(cat "$top/lintian.err")"
    [ -z "$tags" ] || echo "lintian: $tags"
    ! grep -E '^[EW]: ' <<<"$tags" || fail "lintian --pedantic found errors or warnings in $1"
}
lintian_quiet "$changes"

dpkg-deb -x "$deb" "$top/root"
# One changelog, whose newest entry is this version, also in the AppStream metadata's releases.
doc=$top/root/usr/share/doc/kursofon
zcat "$doc/changelog.gz" >"$top/changelog"
cmp -s "$top/changelog" "$source/debian/changelog" || fail "the installed changelog is not debian/changelog"
[ "$(dpkg-parsechangelog -l "$top/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's newest entry is not $version"
metainfo=$top/root/usr/share/metainfo/$id.metainfo.xml
grep -Pzq "<release version=\"$version\" date=\"[0-9-]+\">\s*<description>\s*<ul>\s*<li>" "$metainfo" ||
    fail "the metadata has no release $version with a description"
# The copyright file speaks of the sources' paths, not of the installed tree.
grep '^Files:' "$doc/copyright" | grep -q ' usr/' && fail "copyright names installed paths"
grep -qx "ExecStart=/usr/bin/kursofon --headless" "$top/root/usr/lib/systemd/user/kursofon.service" ||
    fail "the user unit does not start /usr/bin/kursofon"

answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$top/root/usr/bin/kursofon" --version)
[ "$answer" = "Kursofon $version" ] || fail "--version printed '$answer'"

# The hardening of dpkg-buildflags' hardening=+all on this release, once (the project's own set
# is off in the package build). hardening-check (devscripts) fails on a "no". Control-flow
# protection only where this release's dpkg-buildflags gives it; then its endbr64 instructions
# show it even where the C library's start files carry no CET marking for the linker to keep.
program=$top/root/usr/bin/kursofon
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
# Branch protection is arm64's (-mbranch-protection); Debian 13's hardening-check asks for it on
# every architecture.
skip=(--nocfprotection)
options=$(hardening-check --help 2>&1 || true)
if [ "$(dpkg --print-architecture)" != arm64 ] && [[ "$options" == *--nobranchprotection* ]]; then
    skip+=(--nobranchprotection)
fi
hardening-check "${skip[@]}" "$program" || fail "hardening-check"
if [[ " $flags " == *" -fcf-protection"* ]]; then
    objdump -d "$program" | grep endbr64 >/dev/null || fail "not built with -fcf-protection"
fi
grep -q -- '-fstack-protector-strong.*-fstack-protector-strong' "$top/build.log" &&
    fail "a hardening flag is given twice"

# The source package holds the sources alone, not the build folders the project's scripts leave
# in the project folder (build/<preset>), and lintian finds nothing to warn about in it.
copy_sources "$top/source/kursofon"
mkdir -p "$top/source/kursofon/build/test"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=" >"$top/source/kursofon/build/test/CMakeCache.txt"
(cd "$top/source" && dpkg-source -b kursofon >"$top/source.log" 2>&1) ||
    { cat "$top/source.log"; fail "dpkg-source"; }
tar -tf "$top/source/kursofon_$version.tar.xz" >"$top/source.list"
grep -q '^kursofon/build/' "$top/source.list" && fail "the source package holds the build folder"
lintian_quiet "$top/source/kursofon_$version.dsc"

echo "package: $(basename "$deb") checks out"
