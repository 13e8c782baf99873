# Sourced by scripts/run, scripts/test and scripts/fuzz: installs the Debian packages Kursofon
# needs (only those missing) and configures the CMake preset $preset (CMakePresets.json).
# Expects: repo (the project's folder) and preset; sets build_dir. The caller builds.

packages=(
    cmake g++ make pkg-config ccache
    qt6-base-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev librsvg2-bin
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev clang-format
    python3 python3-aiosmtpd python3-xlib openssl curl xvfb xauth faketime iproute2 util-linux
    gnome-keyring dbus-daemon libglib2.0-bin libsecret-tools
    fonts-dejavu-core fonts-liberation2
    desktop-file-utils appstream dpkg-dev debhelper file lintian groff man-db devscripts
)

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
# The compiler cache keeps rebuilds of an unchanged file cheap, also across clones.
(cd "$repo" && cmake --preset "$preset" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null)
