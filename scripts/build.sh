# Sourced by scripts/run and scripts/test: installs the Debian packages Kursofon needs (only
# those missing) and builds the project with CMake into $build_dir.
# Expects: repo (the project's folder), build_dir, and cmake_flags (an array).

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev librsvg2-bin
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    python3 python3-aiosmtpd python3-xlib openssl curl xvfb xauth faketime iproute2 util-linux
    gnome-keyring dbus-daemon libglib2.0-bin libsecret-tools
    fonts-dejavu-core fonts-liberation2
    desktop-file-utils appstream dpkg-dev file lintian groff man-db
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

cmake -S "$repo" -B "$build_dir" "${cmake_flags[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
