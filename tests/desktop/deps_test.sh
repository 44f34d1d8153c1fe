#!/usr/bin/env bash
# scripts/deps.sh for a user who is neither root nor has sudo, with a package missing: one
# line that names the packages and how to install them, and status 1 (not sudo's 127).
#   deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
# Only what the script needs: no sudo on this PATH.
for tool in bash dpkg-query grep id; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cp "$src/scripts/deps.sh" "$work/deps.sh"
chmod 644 "$work/deps.sh"
# As root, the same as the unprivileged user nobody.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

status=0
out=$(timeout 30 "${as_user[@]}" /usr/bin/env -i PATH="$work/bin" bash -c '
    set -e
    . "$1"
    pkgs_build="$pkgs_build polyhedra-test-package-not-installed"
    ensure_packages build
    echo "ensure_packages returned 0"' deps "$work/deps.sh" 2>&1) || status=$?

fail() { echo "FAIL: $*; it said:"; echo "$out"; exit 1; }
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line"
case "$out" in
*"apt-get install"*polyhedra-test-package-not-installed*) ;;
*) fail "the line does not say to apt-get install the missing package" ;;
esac
echo "passed: $out"
