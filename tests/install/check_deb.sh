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
    fail "the package's build dependencies are not installed (scripts/configure-preset.sh installs them): $missing"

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
# release's names (Debian 13 renamed some for 64-bit time: libqt6core6t64).
depends=$(field Depends)
# depends_on PACKAGE: the version Depends asks of PACKAGE ("" for any), or a failure.
depends_on() {
    local entry
    entry=$(tr ',' '\n' <<<"$depends" | awk -v name="$1" '$1 == name')
    [ -n "$entry" ] || fail "Depends lacks $1: $depends"
    sed -n 's/.*(>= \(.*\))$/\1/p' <<<"$entry"
}
for library in libqt6widgets6 libqt6core6 libc6; do
    grep -Eq "(^|, )$library(t64)?( \(>= [^)]*\))?(,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# Every library the program names to the loader (each "libNAME.so.N" string in it: those it links
# and those it loads at their first use) is named in Depends by the package that holds it on this
# architecture and release.
program=$top/root/usr/bin/kursofon
dpkg-deb -x "$deb" "$top/root"
sonames=$(strings -a "$program" | grep -xE 'lib[A-Za-z0-9_+.-]+\.so\.[0-9]+' | sort -u)
[ -n "$sonames" ] || fail "the program names no library it loads at first use"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in $sonames; do
    holder=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | cut -d: -f1 | sort -u)
    [ "$(wc -w <<<"$holder")" = 1 ] || fail "no one package holds $soname: '$holder'"
    floor=$(depends_on "$holder")
    echo "loads $soname: Depends names $holder${floor:+ (>= $floor)}"
    # The least libcurl the code needs: CURLOPT_QUICK_EXIT came with curl 7.87.
    if [[ $soname == libcurl.so.* ]] && ! dpkg --compare-versions "${floor:-0}" ge 7.87.0; then
        fail "Depends asks for $holder ${floor:-at any version}, not 7.87.0 or later"
    fi
done
[[ $sonames == *libcurl.so.* ]] || fail "the program loads no libcurl: $sonames"
grep -Eq "(^|, )ca-certificates(,|$)" <<<"$depends" || fail "Depends lacks ca-certificates"
[ "$(field Recommends)" = "fonts-liberation2 | fonts-liberation" ] ||
    fail "Recommends: $(field Recommends)"
# The package's dependencies resolve on this release: apt installs it, or would.
apt-get install --simulate --no-install-recommends "$deb" >"$top/simulate.log" 2>&1 ||
    { cat "$top/simulate.log"; fail "apt-get cannot install the package here"; }

# The user unit is each user's to enable: the package enables it again only where it was (the
# guard dh_installsystemduser --no-enable writes), never for every user at installation.
dpkg-deb -e "$deb" "$top/control"
if grep -qs -- '--user enable' "$top/control/postinst" &&
    ! grep -qs -- '--user debian-installed' "$top/control/postinst"; then
    fail "the package enables the user unit for every user"
fi

# lintian_quiet FILE: pedantic lintian on an upload finds no error and no warning. Informational
# tags are shown.
# Standards-Version names the newest Policy the package was checked against (Debian 13's
# lintian); an older lintian (Debian 12's), which does not know that Policy, is not asked about it.
standards=$(sed -n 's/^Standards-Version: *//p' "$source/debian/control")
unknown_policy=()
grep -qE "\"${standards//./\\.}(\\.0)?\"" /usr/share/lintian/data/debian-policy/releases.json ||
    unknown_policy=(--suppress-tags newer-standards-version)
lintian_quiet() {
    local tags
    tags=$(lintian --pedantic --display-info "${unknown_policy[@]}" --fail-on none "$1" \
        2>"$top/lintian.err") ||
        fail "lintian did not run: $(cat "$top/lintian.err")"
    [ -z "$tags" ] || echo "lintian: $tags"
    ! grep -E '^[EW]: ' <<<"$tags" || fail "lintian --pedantic found errors or warnings in $1"
}
lintian_quiet "$changes"

# The package's changelog, whose newest entry is this version; the AppStream metadata has the
# project's release notes of this version.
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
# in the project folder (build/<preset>, one for each preset), and lintian finds nothing to warn
# about in it. A folder named build elsewhere belongs to the sources and goes in.
copy_sources "$top/source/kursofon"
presets=$(sed -n 's|.*"binaryDir": *"${sourceDir}/\(.*\)".*|\1|p' "$source/CMakePresets.json")
[ -n "$presets" ] || fail "no build folders in CMakePresets.json"
for folder in $presets; do
    mkdir -p "$top/source/kursofon/$folder"
    echo "CMAKE_HOME_DIRECTORY:INTERNAL=" >"$top/source/kursofon/$folder/CMakeCache.txt"
done
mkdir -p "$top/source/kursofon/tests/build"
touch "$top/source/kursofon/tests/build/sources"
(cd "$top/source" && dpkg-source -b kursofon >"$top/source.log" 2>&1) ||
    { cat "$top/source.log"; fail "dpkg-source"; }
tar -tf "$top/source/kursofon_$version.tar.xz" >"$top/source.list"
for folder in $presets; do
    grep -q "^kursofon/$folder/" "$top/source.list" && fail "the source package holds $folder"
done
grep -qx "kursofon/tests/build/sources" "$top/source.list" ||
    fail "the source package lacks tests/build, which is not a build folder"
lintian_quiet "$top/source/kursofon_$version.dsc"

# A binary-only upload (binNMU: "+b1", as a build daemon adds it on top of the changelog) builds
# from the same sources: the package carries the new version, the program and its release notes
# stay the project's version, and the binNMU's entry goes to the changelog of its architecture.
binnmu=$top/binnmu/kursofon
copy_sources "$binnmu"
arch=$(dpkg --print-architecture)
{
    printf 'kursofon (%s+b1) unstable; urgency=low, binary-only=yes\n\n' "$version"
    printf '  * Binary-only non-maintainer upload for %s; no source changes.\n' "$arch"
    printf '  * Rebuild against the newer libraries.\n\n'
    printf ' -- Build Daemon <buildd@example.org>  Thu, 17 Dec 2026 12:00:00 +0000\n\n'
    cat "$source/debian/changelog"
} >"$binnmu/debian/changelog"
"$binnmu/scripts/build-package" >"$top/binnmu.log" 2>&1 || { tail -40 "$top/binnmu.log"; fail "the binNMU build"; }
binnmu_deb=$top/binnmu/kursofon_${version}+b1_$arch.deb
[ -f "$binnmu_deb" ] || { ls "$top/binnmu"; fail "no $(basename "$binnmu_deb")"; }
[ "$(dpkg-deb -f "$binnmu_deb" Version)" = "$version+b1" ] || fail "binNMU Version: $(dpkg-deb -f "$binnmu_deb" Version)"
dpkg-deb -x "$binnmu_deb" "$top/binnmu-root"
cmp -s "$metainfo" "$top/binnmu-root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the binNMU changed the AppStream metadata's release notes"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$top/binnmu-root/usr/bin/kursofon" --version)
[ "$answer" = "Kursofon $version" ] || fail "the binNMU's --version printed '$answer'"
zcat "$top/binnmu-root/usr/share/doc/kursofon/changelog.gz" | cmp -s - "$source/debian/changelog" ||
    fail "the binNMU's changelog.gz is not the source's changelog"
zgrep -q "Binary-only non-maintainer upload" "$top/binnmu-root/usr/share/doc/kursofon/changelog.$arch.gz" ||
    fail "the binNMU's entry is not in changelog.$arch.gz"

echo "package: $(basename "$deb") checks out"
