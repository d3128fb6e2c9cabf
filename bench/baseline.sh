#!/usr/bin/env bash
# Builds wcluster and wcluster-gen of one revision, once, in a detached worktree of a cache
# folder outside this tree, and prints the build folder. The benchmarks that compare a
# build with an earlier revision share it.
#
#   bench/baseline.sh [REV]          (default bafb495601b69fc9db5c86b5c02d33c04e0c9b13)
#
# The cache is WCLUSTER_BASELINE_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/wcluster-baseline),
# one folder per revision (its first 12 hex digits) holding src/ and build/. A lock keeps
# two scripts started together from building into the same folder at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rev="${1:-bafb495601b69fc9db5c86b5c02d33c04e0c9b13}"
cache="${WCLUSTER_BASELINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wcluster-baseline}"
par="$(nproc)"

sha="$(git -C "$root" rev-parse --verify "$rev^{commit}")"
dir="$cache/${sha:0:12}"
mkdir -p "$dir"
exec 9>"$dir/lock"
flock 9
if [ ! -x "$dir/build/wcluster" ] || [ ! -x "$dir/build/tools/wcluster-gen" ]; then
  echo "baseline: building ${sha:0:12} in $dir" >&2
  if [ ! -e "$dir/src/.git" ]; then
    git -C "$root" worktree prune
    rm -rf "$dir/src"
    git -C "$root" worktree add --detach "$dir/src" "$sha" >/dev/null 2>&1
  fi
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWCLUSTER_BUILD_TESTS=OFF -DWCLUSTER_BUILD_BENCH=OFF -DWCLUSTER_BUILD_GUI=OFF >/dev/null
  cmake --build "$dir/build" --parallel "$((par > 6 ? 6 : par))" --target wcluster wcluster-gen >/dev/null
fi
echo "$dir/build"
