#!/usr/bin/env bash
# Formatting and static analysis. Every C++ source and header is as .clang-format lays it out
# (clang-format --dry-run -Werror), and clang-tidy finds nothing of the checks in .clang-tidy
# in any source the ci build compiles (its compile_commands.json). Any difference or finding
# fails the stage and is shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
. scripts/build.sh
ensure_packages build format

for tool in clang-format clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null ||
        { echo "format: $tool is missing (scripts/deps.sh group format installs it)" >&2; exit 1; }
done

# Sources and headers of every folder of ours, tracked or not yet. The generated sine table
# (geometry/whole_degree_trig.inc) is data and stays as tools/make_trig_table.py writes it.
dirs="app bench fuzz geometry posix render testing tests tools"
# shellcheck disable=SC2086
mapfile -t sources < <(find $dirs \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
[ "${#sources[@]}" -gt 0 ] || { echo "format: no C++ sources found" >&2; exit 1; }
clang-format --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files as .clang-format has them"

# The compile commands of the ci preset, and the protocol headers that sources include, which
# only a build generates: without them clang-tidy finds no such file in a fresh tree (the tests
# stage builds in the same tree at the same time: build_preset takes its turn).
build_preset ci wayland_protocols
analysed=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' \
    build/ci/compile_commands.json)
log=build/ci/clang-tidy.log
run-clang-tidy -p build/ci -j "$(nproc)" -quiet "$PWD/(${dirs// /|})/" >"$log" 2>&1 || {
    sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error):' |
        grep -v 'warnings generated' | head -n 200 || true
    echo "format: clang-tidy reports findings (all of them in $log)" >&2
    exit 1
}
echo "clang-tidy: no findings in $analysed sources"
