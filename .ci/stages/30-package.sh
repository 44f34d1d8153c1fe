#!/usr/bin/env bash
# Packaging: builds the .deb, holds it to lintian (errors fail), unpacks it into a scratch root
# and runs the installed polyhedra-render from there, with nothing from the build tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build package

# Debian's own hardened build flags (fortified libc calls, stack protector, full RELRO).
buildflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOLYHEDRA_WERROR=ON \
      -DPOLYHEDRA_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
      -DCMAKE_CXX_FLAGS="$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(buildflags LDFLAGS)" >/dev/null
cmake --build "$build" --target packaged_programs

echo "-- metadata and manual pages"
ctest --test-dir "$build" -L packaging --no-tests=error --output-on-failure

echo "-- .deb"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb" | awk '{print $6}'

echo "-- lintian"
status=0
lintian --fail-on error "$deb" >"$build/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$build/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found errors in $(basename "$deb")" >&2; exit 1; }

echo "-- the installed tools"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
version=$(dpkg-deb --field "$deb" Version)
# The installed programs run in an empty environment: no LD_LIBRARY_PATH, no display.
bare() { env -i PATH=/usr/bin:/bin "$@"; }
render="$root/usr/bin/polyhedra-render"
said=$(bare "$render" --version)
[ "$said" = "polyhedra-render $version" ] || {
    echo "installed polyhedra-render --version says '$said', the package is $version" >&2
    exit 1
}
bare "$render" --angles 30,40,50 --png "$root/picture.png"
file "$root/picture.png" | grep -q 'PNG image data, 640 x 480' || {
    echo "the installed polyhedra-render wrote no 640 x 480 PNG" >&2
    exit 1
}
cmp -s "$root/picture.png" packaging/screenshots/polyhedra-30-40-50.png || {
    echo "packaging/screenshots/polyhedra-30-40-50.png is not what polyhedra-render draws;" \
         "make it again with --angles 30,40,50 --png" >&2
    exit 1
}

if [ -e "$root/usr/bin/polyhedra" ]; then
    depends=$(dpkg-deb --field "$deb" Depends)
    for needed in qt6-qpa-plugins libqt6 libgif7; do
        case "$depends" in
            *"$needed"*) ;;
            *) echo "the package's Depends lack $needed: $depends" >&2; exit 1 ;;
        esac
    done
    recommends=$(dpkg-deb --field "$deb" Recommends)
    case ", $recommends," in
        *", qt6-wayland,"*) ;;
        *) echo "the package's Recommends lack qt6-wayland (the native Wayland path): '$recommends'" >&2
           exit 1 ;;
    esac
    if bare ldd "$root/usr/bin/polyhedra" | grep 'not found'; then
        echo "the installed polyhedra misses libraries" >&2
        exit 1
    fi
    # With no display it must load, say so in one line and exit with status 1.
    status=0
    bare timeout 20 "$root/usr/bin/polyhedra" 2>"$root/stderr" || status=$?
    if [ "$status" -ne 1 ] || [ "$(wc -l <"$root/stderr")" -ne 1 ] ||
       ! grep -q '^polyhedra: ' "$root/stderr"; then
        echo "the installed polyhedra with no display exited with $status, saying:" >&2
        cat "$root/stderr" >&2
        exit 1
    fi
    desktop-file-validate "$root/usr/share/applications/io.github.polyhedra.Polyhedra.desktop"
fi
echo "-- $(basename "$deb") is clean and its tools run"
