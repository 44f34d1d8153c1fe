#!/usr/bin/env bash
# The web page: built with emscripten, its unit tests run under node and the page itself in
# headless Chromium (cmake --workflow --preset web), axe-core from the npm registry among its
# tests; then its .zip, which must hold the page's files and nothing else; then the
# page's CPU use at ratios 1 to 3, a benchmark that only reports.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages build web
ensure_npm

for tool in emcc node npm chromium chromedriver /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "80-web: $tool is missing" >&2; exit 1; }
done
for module in selenium PIL; do
    /usr/bin/python3 -c "import $module" 2>/dev/null ||
        { echo "80-web: /usr/bin/python3 has no $module" >&2; exit 1; }
done

cmake --workflow --preset web

echo "-- the page's .zip"
build=build/web
rm -f "$build"/polyhedra-*-web.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/polyhedra-*-web.zip)
held=$(/usr/bin/python3 -c \
    'import sys, zipfile; print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
page=$(cd "$build/page" && ls | LC_ALL=C sort | xargs)
held=$(printf '%s\n' $held | LC_ALL=C sort | xargs)
[ "$held" = "$page" ] && [ -n "$page" ] || {
    echo "$(basename "$zip") holds: $held; the page's folder: $page" >&2
    exit 1
}
echo "$(basename "$zip"): $held"

echo "-- the page's CPU use while animating (benchmark)"
timeout 300 /usr/bin/python3 bench/web/page_cpu.py --page "$build/page" --ratios 1.5,2,3
