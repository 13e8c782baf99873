#!/bin/bash
# Installs the build into a throw-away DESTDIR and checks the tree as a desktop would use it:
# the desktop entry and the AppStream metadata pass their validators, the icon the entry names
# is in the theme at every size, and the manual renders without a warning.
# Usage: check_install.sh BUILD_DIR DESKTOP_ID
set -euo pipefail
build=$1 id=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr
desktop=$root/share/applications/$id.desktop
metainfo=$root/share/metainfo/$id.metainfo.xml
manual=$root/share/man/man1/kursofon.1.gz

[ -x "$root/bin/kursofon" ] || fail "no program in bin/"
for file in "$desktop" "$metainfo" "$manual" "$root/share/icons/hicolor/scalable/apps/$id.svg"; do
    [ -f "$file" ] || fail "missing ${file#"$stage"}"
done

# desktop-file-validate prints warnings and hints without failing: take any output as a fault.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Exec=kursofon" "$desktop" || fail "the desktop entry does not start kursofon"
grep -q ">$id.desktop</launchable>" "$metainfo" || fail "the metadata does not launch $id.desktop"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

# Each PNG of the theme at the size its folder says (the IHDR width and height).
for size in 16 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "missing icon ${size}x${size}"
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$width x $height" = "$size x $size" ] || fail "icon ${size}x${size} is $width x $height"
done

# The manual: groff's own warnings, and man's as lintian runs it.
zcat "$manual" > "$stage/kursofon.1"
! grep -n '@[A-Z_]*@' "$stage/kursofon.1" || fail "unfilled placeholder in the manual"
warnings=$(groff -ww -z -man -Tutf8 "$stage/kursofon.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
# Read at 80 columns, no word is hyphenated at a line's end: no host name, address, path or option
# is broken in two. (The page writes its own hyphens as \-, which groff never breaks after.)
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l -Tutf8 "$manual" | sed 's/.\x08//g')
if hyphenated=$(grep -nE '[[:alnum:]](-|‐)$' <<<"$page"); then
    fail "the manual hyphenates at 80 columns:
$hyphenated"
fi
grep -q 'text.plusgsm.pl' <<<"$page" || fail "the manual at 80 columns lacks the gateway's name"
for section in SYNOPSIS OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section" "$stage/kursofon.1" || fail "the manual has no $section"
done

echo "install tree: program, desktop entry, metadata, icons and manual check out"
