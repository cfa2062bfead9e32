# Shared by scripts/run and scripts/test: configure and build into build/<type>.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ccache hits across clone folders only with these (debug info embeds the build folder).
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

build_tree() {   # build_tree <Debug|Release> <folder> [cmake options]
    local type=$1 dir=$2
    shift 2
    "$ROOT/scripts/bootstrap"
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" -j "${TIQ_JOBS:-$(nproc)}"
}
