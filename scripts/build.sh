# Sourced by the project's scripts: configures and builds a preset's tree. CI's stages run side
# by side and some share a tree, so one configure-and-build at a time holds the tree's lock.
# Usage: build_preset PRESET [TARGET...]
#        configure_preset PRESET      configuring alone (e.g. for its compile commands)
configure_preset() {
    local lock status=0
    mkdir -p build
    exec {lock}>"build/.$1.lock"
    flock "$lock"
    cmake --preset "$1" >/dev/null || status=$?
    exec {lock}>&-
    return "$status"
}

build_preset() {
    local preset=$1 lock status=0
    shift
    mkdir -p build
    exec {lock}>"build/.$preset.lock"
    flock "$lock"
    if cmake --preset "$preset" >/dev/null; then
        if [ $# -gt 0 ]; then
            cmake --build --preset "$preset" --target "$@" || status=$?
        else
            cmake --build --preset "$preset" || status=$?
        fi
    else
        status=$?
    fi
    exec {lock}>&-
    return "$status"
}

# How many tests ctest runs at once: the test presets' eight, two a core on four cores, or two
# a core on fewer. The window tests mostly wait for the X server, so two a core keep the cores
# busy; more only make each screenshot wait its turn behind the others (CI runs its stages side
# by side, one a core).
test_jobs() {
    local cores
    cores=$(nproc)
    echo $((cores < 4 ? 2 * cores : 8))
}
