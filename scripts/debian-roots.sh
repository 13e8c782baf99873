# Sourced by scripts/test-in-debian and scripts/buildd-in-debian: fresh roots of a Debian release,
# made as root. Expects: codename (bookworm or trixie). Sets cache (where the release's minbase
# tarball, downloaded packages and compiler cache are kept, KURSOFON_ROOTS or
# /var/cache/kursofon-roots) and base (the tarball, made with debootstrap when it is missing or
# older than a week).

command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
}
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/*$/\1/p; s/^deb \(http[^ ]*debian\)\/* .*/\1/p' \
    /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

cache=${KURSOFON_ROOTS:-/var/cache/kursofon-roots}
mkdir -p "$cache/apt-$codename" "$cache/ccache-$codename"
base="$cache/$codename-minbase.tar"
if [ -z "$(find "$base" -mtime -7 2>/dev/null)" ]; then
    echo "== making a minbase root of $codename from $mirror"
    fresh=$(mktemp -d /var/tmp/kursofon-base.XXXXXX)
    if ! debootstrap --variant=minbase "$codename" "$fresh" "$mirror" >"$fresh.log" 2>&1; then
        tail -n 20 "$fresh.log"
        rm -rf --one-file-system "$fresh" "$fresh.log"
        exit 1
    fi
    chmod 755 "$fresh" # it becomes /, which every user must reach
    tar -C "$fresh" -cf "$base.new" . && mv "$base.new" "$base"
    rm -rf --one-file-system "$fresh" "$fresh.log"
fi

# new_root FOLDER: the release's minbase root unpacked into the empty FOLDER, with the host's
# name resolution and the hosts file Debian's installer writes (debootstrap writes none; sudo
# looks the machine's name up).
new_root() {
    tar -C "$1" -xf "$base"
    chmod 755 "$1" # it becomes /, which every user must reach
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' \
        "$(hostname)" >"$1/etc/hosts"
}

# in_root [--offline] FOLDER COMMAND...: runs COMMAND as root inside the root in FOLDER, in private
# mount and process namespaces, so that its mounts and processes go with it whatever happens; the
# release's downloaded packages and compiler cache are shared through the cache. --offline: in a
# network namespace of its own as well, where only loopback is up (as a build daemon builds).
in_root() {
    local network=()
    if [ "$1" = --offline ]; then
        network=(--net)
        shift
    fi
    unshare --mount --pid --fork --kill-child --propagation private "${network[@]}" -- bash -euc '
        root=$1 cache=$2 codename=$3 offline=$4
        shift 4
        if [ "$offline" = 1 ]; then ip link set lo up; fi
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/run"
        mount --bind "$cache/apt-$codename" "$root/var/cache/apt/archives"
        mkdir -p "$root/var/cache/ccache"
        mount --bind "$cache/ccache-$codename" "$root/var/cache/ccache"
        # pivot_root rather than chroot, so that the tests may make user namespaces in the root
        cd "$root"
        mkdir .old
        pivot_root . .old
        umount -l /.old
        rmdir /.old
        exec /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" "$@"
    ' bash "$1" "$cache" "$codename" "$((${#network[@]} > 0))" "${@:2}"
}
