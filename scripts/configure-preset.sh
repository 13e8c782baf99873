# Sourced by scripts/run, scripts/test, scripts/fuzz and scripts/screenshot: installs the Debian
# packages Kursofon needs (only those missing) and configures the CMake preset $preset
# (CMakePresets.json). Expects: repo (the project's folder), preset, and needs: "run" for what
# building and running the program take, "test" (the default) for the suite's tools as well.
# Sets build_dir. The caller builds. The names hold on Debian 12 and 13 alike: none is pinned to
# one release's version.

run_packages=(
    cmake g++ make pkg-config ccache
    qt6-base-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev librsvg2-bin
    fonts-liberation2
)
test_packages=(
    libgtest-dev libgmock-dev
    clang libclang-rt-dev clang-format
    python3 python3-aiosmtpd python3-xlib openssl curl xvfb xauth faketime iproute2 util-linux
    at-spi2-core python3-pyatspi
    gnome-keyring dbus-daemon libglib2.0-bin libsecret-tools
    fonts-dejavu-core
    desktop-file-utils appstream dpkg-dev debhelper file lintian groff man-db devscripts
)
packages=("${run_packages[@]}")
[ "${needs:-test}" = run ] || packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

build_dir="$repo/build/$preset"
# The compiler cache keeps rebuilds of an unchanged file cheap, also across clones: paths inside
# the project's folder count relative to it, and the folder a compiler ran in does not count.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
(cd "$repo" && cmake --preset "$preset" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null)
