# Sourced by the project's scripts: installs the Debian packages a task needs when missing.
# Usage: ensure_packages GROUP...   (groups: build gui windows package fuzz valgrind format web wayland a11y)
#        ensure_packages $(package_groups)   every group (CI, before its stages run side by side)
#        require_tools PROGRAM...      fails, naming each, when a program is not on PATH

# Packages are installed without their recommendations, so what the program needs at run time
# is named too: Qt's platform plugins, and the X libraries that wine loads only when present.
# libattr1-dev, libacl1-dev: polyhedra-render carries a replaced file's attributes and ACL over;
# acl and attr (setfacl, getfattr) are how its tests, built with it, look at them.
# libxkbcommon-dev: Qt's CMake files look for XKB and say so at every configure when it is missing.
# wayland-protocols and libwayland-bin (wayland-scanner): the canvas's protocols beyond the core.
# libdbus-1-dev: the session bus asked before Qt starts, through the library Qt asks it through.
# libxcb1-dev: the program's own X connection checks the sequence numbers of what xcb hands Xlib.
pkgs_build="cmake ninja-build g++ pkg-config libpng-dev libgtest-dev libbenchmark-dev
            qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libx11-dev libxcb1-dev libxext-dev libxdamage-dev libxtst-dev libxi-dev libwayland-dev libgif-dev
            wayland-protocols libwayland-bin
            libattr1-dev libacl1-dev acl attr
            libdbus-1-dev
            librsvg2-bin libxkbcommon-dev"
pkgs_gui="xvfb openbox i3-wm xdotool x11-utils x11-xserver-utils x11-xkb-utils imagemagick x11-apps wmctrl
          python3 dbus-daemon strace iproute2 qt6-wayland"
pkgs_windows="mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest librsvg2-bin icoutils
              python3 file libgl1 libgl1-mesa-dri
              libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
              libxxf86vm1"
pkgs_package="desktop-file-utils appstream groff-base lintian dpkg-dev file"
pkgs_fuzz="clang libclang-rt-14-dev"
pkgs_valgrind="valgrind"
pkgs_format="clang-format clang-tidy"
# The web page: emscripten (with node), GoogleTest's source for the tests under node, and
# headless Chromium driven through WebDriver by Debian's python3.
pkgs_web="emscripten nodejs node-acorn googletest chromium chromium-driver python3-selenium
          python3-pil"
pkgs_wayland="sway grim wtype qt6-wayland weston kwin-wayland jq imagemagick util-linux"
# The accessibility bus and a screen reader's view of it, for the tests over AT-SPI.
pkgs_a11y="at-spi2-core dbus dbus-daemon dbus-x11 libglib2.0-bin python3-pyatspi gir1.2-atspi-2.0
           python3-gi python3-pil libqt6dbus6"

ensure_packages() {
    local wanted="" missing="" group p
    for group in "$@"; do
        eval "wanted=\"\$wanted \$pkgs_$group\""
    done
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing Debian packages; as root run: apt-get install --no-install-recommends$missing" >&2
            return 1
        fi
        sudo="sudo"
    fi
    echo "Installing Debian packages:$missing" >&2
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing >&2
}

# npm, for the page tests' packages from the npm registry: some builds of node bring their own
# (and then conflict with Debian's package npm), Debian's node has it as a package of its own.
ensure_npm() {
    command -v npm >/dev/null 2>&1 && return 0
    local pkgs_npm="npm"
    ensure_packages npm
}

package_groups() { compgen -v pkgs_ | sed 's/^pkgs_//'; }

require_tools() {
    local t missing=""
    for t in "$@"; do command -v "$t" >/dev/null 2>&1 || missing="$missing $t"; done
    [ -z "$missing" ] && return 0
    echo "missing program(s):$missing (scripts/deps.sh installs them)" >&2
    exit 1
}
