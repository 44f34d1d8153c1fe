# Sourced by the project's scripts: installs the Debian packages a task needs when missing.
# Usage: ensure_packages GROUP...   (groups: build gui windows package fuzz valgrind)

# Packages are installed without their recommendations, so what the program needs at run time
# is named too: Qt's platform plugins, and the X libraries that wine loads only when present.
pkgs_build="cmake ninja-build g++ pkg-config libpng-dev libgtest-dev libbenchmark-dev
            qt6-base-dev qt6-qpa-plugins libx11-dev libxext-dev libxdamage-dev libxtst-dev libxi-dev"
pkgs_gui="xvfb openbox xdotool x11-utils x11-xserver-utils imagemagick x11-apps wmctrl dbus-daemon"
pkgs_windows="mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest libgl1 libgl1-mesa-dri
              libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
              libxxf86vm1"
pkgs_package="desktop-file-utils appstream lintian dpkg-dev file"
pkgs_fuzz="clang libclang-rt-14-dev"
pkgs_valgrind="valgrind"

ensure_packages() {
    local wanted="" missing="" group p
    for group in "$@"; do
        eval "wanted=\"\$wanted \$pkgs_$group\""
    done
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing Debian packages:$missing" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >&2
}
