# Sourced by the project's scripts: configures and builds a preset's tree. CI's stages run side
# by side and some share a tree, so one configure-and-build at a time holds the tree's lock.
# Usage: build_preset PRESET [TARGET...]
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
