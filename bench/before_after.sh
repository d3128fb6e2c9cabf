#!/usr/bin/env bash
# Before/after check: every change keeps the cluster files byte for byte.
#
#   bench/before_after.sh [BASE_REV [NEW_BUILD_DIR]]
#   COUNT=500 SEED=2 bench/before_after.sh bafb495601b69fc9db5c86b5c02d33c04e0c9b13 build
#
# BASE_REV (default bafb495601b69fc9db5c86b5c02d33c04e0c9b13, the revision before the
# architecture, scale and scheduling work) is built once by bench/baseline.sh into a
# detached worktree in a cache folder outside this tree (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/wcluster-baseline), and reused from there. NEW_BUILD_DIR
# (default build/ of this tree) is brought up to date first when it holds a Ninja build.
#
# COUNT (default 300) generated wirecenters, made by the base's own wcluster-gen so both
# sides read the same bytes: the three shapes, 1 to 4500 populated cells (a tenth above
# 3000, where the raster grows; the rest log-uniform from 20), one in 17 in the old block
# format, some named in infiles.lst in another letter case. Both builds run them with --jobs 0 under each
# configuration below (the three methods, optimisation auto, full and reassign, tight line
# and distance limits, other settings, plots, a missing file with --keep-going, single -f
# runs), and run examples/ as the demo does. The full optimisation ends after --opt-passes N
# passes, so its result does not depend on the machine's speed.
#
# Compared byte for byte: every file a run writes (cluster files with only the
# "Run-time in Minutes" and "Minutes spent optimizing" lines masked, logs, converted
# old-format files, SVG plots with the elapsed time in the full optimisation's title
# masked), and each run's standard output, standard error and exit status. Prints one
# summary line, and for each differing file its name and first differing line; exits 1 on
# any difference. KEEP=1 keeps the work folder. Deliberate changes since the base are
# listed below: file renames (`accepted`; such files are compared under their old names)
# and message texts (`accepted_texts`, edits that give the new text its old form).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base_rev="${1:-bafb495601b69fc9db5c86b5c02d33c04e0c9b13}"
new_build="${2:-$root/build}"
count="${COUNT:-300}"
seed="${SEED:-1}"
par="$(nproc)"
[ "$count" -ge 30 ] || { echo "before/after: COUNT must be at least 30" >&2; exit 2; }

base_build="$("$root/bench/baseline.sh" "$base_rev")"
sha="$(git -C "$root" rev-parse --verify "$base_rev^{commit}")"
short="${sha:0:12}"
basedir="$(dirname "$base_build")"
base_bin="$base_build/wcluster"
generator="$base_build/tools/wcluster-gen"

# The generated wirecenters, kept beside the base build for the next check under the
# digest of their plan.
plan="$(awk -v n="$count" -v seed="$seed" 'BEGIN {
  srand(seed)
  split("rural suburban urban", shapes, " ")
  for (i = 1; i <= n; i++) {
    shape = shapes[1 + i % 3]
    old = (i % 17 == 0)
    if (i <= 3) cells = i                                              # the smallest
    else if (i % 10 == 0 && !old) cells = 3001 + int(rand() * 1500)    # the raster grows
    else cells = int(20 * exp(rand() * log((old ? 1500 : 3000) / 20))) # log-uniform
    code = sprintf("BA%s%05d", toupper(substr(shape, 1, 1)), i)
    printf "--shape %s --seed %d --cells %d --code %s%s\n", shape, seed * 100000 + i, cells, code,
      old ? " --old-format" : ""
  }
}')"
inputs="$basedir/inputs-$(md5sum <<<"$plan" | cut -c1-12)"
exec 9>"$basedir/inputs.lock"
flock 9
if [ ! -f "$inputs/complete" ]; then
  rm -rf "$inputs"
  mkdir -p "$inputs"
  echo "$plan" >"$inputs/plan.txt"
  xargs -P "$par" -L 1 "$generator" -C "$inputs" <"$inputs/plan.txt" >/dev/null
  (cd "$inputs" && md5sum -- *.in >sums.md5)
  touch "$inputs/complete"
fi
[ -f "$inputs/sums.md5" ] || (cd "$inputs" && md5sum -- *.in >sums.md5)
flock -u 9

[ -x "$new_build/wcluster" ] || [ -f "$new_build/build.ninja" ] ||
  { echo "before/after: no build in $new_build (run scripts/build)" >&2; exit 2; }
if [ -f "$new_build/build.ninja" ]; then
  cmake --build "$new_build" --parallel "$(( par > 6 ? 6 : par ))" --target wcluster >/dev/null
fi
new_bin="$(cd "$new_build" && pwd)/wcluster"

work="$(mktemp -d "${TMPDIR:-/tmp}/before-after.XXXXXX")"
if [ "${KEEP:-0}" = 1 ]; then echo "before/after: work folder $work" >&2; else trap 'rm -rf "$work"' EXIT; fi

# The list of codes in plan order, and which of them are old-format files.
mapfile -t codes < <(awk '{ for (i = 1; i < NF; i++) if ($i == "--code") print $(i + 1) }' "$inputs/plan.txt")
mapfile -t olds < <(awk '/--old-format/ { for (i = 1; i < NF; i++) if ($i == "--code") print $(i + 1) }' "$inputs/plan.txt")

# listfile STEP OFFSET: every STEP-th wirecenter from OFFSET; every seventh is named in
# lower case and every eleventh with a mixed-case extension, as users type them.
listfile() {
  local step="$1" offset="$2" i name
  for ((i = offset; i < count; i += step)); do
    name="${codes[$i]}.in"
    if ((i % 7 == 3)); then name="${name,,}"; elif ((i % 11 == 5)); then name="${codes[$i]}.IN"; fi
    echo "$name"
  done
}

# Each configuration: name, list step, list offset, options. Options are the same for both.
configs=(
  "div-auto|1|0|--method divisive"
  "agg-auto|1|0|--method agglomerative"
  "nn-auto|1|0|--method nearest-neighbor"
  "div-full|1|0|--method divisive --optimization full --opt-passes 60"
  "agg-full|2|0|--method agglomerative --optimization full --opt-passes 3"
  "nn-full|2|1|--method nearest-neighbor --optimization full --opt-passes 60"
  "div-reassign|3|0|--optimization reassign"
  "div-tight|2|1|--line-limit 400 --distance-limit 5000"
  "agg-tight|3|1|--method agglomerative --line-limit 700 --distance-limit 7000 --optimization full --opt-passes 5"
  "nn-tight|3|2|--method nearest-neighbor --line-limit 300 --distance-limit 4000"
  "div-full-tight|4|3|--line-limit 250 --distance-limit 9000 --optimization full --opt-passes 8"
  "settings|4|1|--raster-size 250 --line-fill 80 --block-divide-factor 10 --max-pop-cells 400"
  "settings-coarse|5|2|--raster-size 1000 --line-fill 30 --max-pop-cells 2000 --method agglomerative"
  "plot|10|4|--plot --optimization full --opt-passes 20"
  "keep-going|9|5|--keep-going --method nearest-neighbor"
)

# prepare FOLDER LISTFILE-ARGS...: a run folder with the inputs (links to the cached ones;
# old-format files are copied, because a run converts them in place).
prepare() {
  local dir="$1" c
  mkdir -p "$dir"
  cp -l "$inputs"/*.in "$dir"/
  for c in "${olds[@]}"; do rm -f "$dir/$c.in"; cp "$inputs/$c.in" "$dir/$c.in"; done
}

# run SIDE BINARY NAME FOLDER OPTIONS...: one batch run; its streams and status beside it.
run() {
  local side="$1" bin="$2" name="$3" dir="$4"
  shift 4
  local out="$work/$side/$name"
  set +e
  "$bin" -C "$dir" --jobs 0 "$@" >"$out.stdout" 2>"$out.stderr"
  echo "$?" >"$out.status"
  set -e
}

# finish FOLDER: masks the time lines and drops the unchanged inputs, so that what remains
# is what the run wrote.
finish() {
  local dir="$1"
  find "$dir" -type f -links +1 -delete
  if compgen -G "$dir/*.clu" >/dev/null; then
    sed -i -E 's/^(Run-time in Minutes:|Minutes spent optimizing:).*/\1 #masked#/' "$dir"/*.clu
  fi
  # The plot of the full optimisation shows its elapsed time in its title.
  if compgen -G "$dir/*.svg" >/dev/null; then
    sed -i -E 's/(Elapsed Time: +)[^ <]+/\1#masked#/g' "$dir"/*.svg
  fi
}

for side in base new; do
  bin="$base_bin"; [ "$side" = new ] && bin="$new_bin"
  mkdir -p "$work/$side"
  for cfg in "${configs[@]}"; do
    IFS='|' read -r name step offset opts <<<"$cfg"
    read -r -a options <<<"$opts"
    dir="$work/$side/$name.d"
    prepare "$dir"
    listfile "$step" "$offset" >"$dir/infiles.lst"
    [ "$name" = keep-going ] && sed -i '3i NOSUCHWC.in' "$dir/infiles.lst"
    run "$side" "$bin" "$name" "$dir" "${options[@]}"
    finish "$dir"
  done
  # Single wirecenters typed as the File option, one process each.
  dir="$work/$side/single.d"
  prepare "$dir"
  : >"$work/$side/single.stdout"; : >"$work/$side/single.stderr"; : >"$work/$side/single.status"
  for i in 0 4 7 10 17 34; do
    code="${codes[$((i % count))]}"; ((i % 2)) && code="${code,,}"
    set +e
    "$bin" -C "$dir" -f "$code" --optimization full --opt-passes 10 >>"$work/$side/single.stdout" 2>>"$work/$side/single.stderr"
    echo "$code $?" >>"$work/$side/single.status"
    set -e
  done
  finish "$dir"
  # The demo: examples/ as scripts/demo runs it, and with the other two methods.
  for method in divisive agglomerative nearest-neighbor; do
    dir="$work/$side/examples-$method.d"
    mkdir -p "$dir"
    for f in "$root"/examples/*; do case "$f" in *.md) ;; *) cp "$f" "$dir"/ ;; esac; done
    run "$side" "$bin" "examples-$method" "$dir" --method "$method"
    # The inputs are plain copies here: drop those the run left as they were.
    for f in "$root"/examples/*.in "$root"/examples/infiles.lst; do
      cmp -s "$f" "$dir/$(basename "$f")" && rm -f "$dir/$(basename "$f")"
    done
    finish "$dir"
  done
done

# A run must not have written into the cached inputs it shares by links (other checks
# running at the same time share them too, so the bytes are checked, not the links).
(cd "$inputs" && md5sum --quiet -c sums.md5) ||
  { echo "before/after: a run wrote into the shared inputs in $inputs" >&2; rm -f "$inputs/complete"; exit 2; }

# Deliberate changes since the base, so the rest is still compared: the first-divide
# picture was renamed CODE-after-first-divide.svg (from CODE-divide.svg) so that its name
# cannot be another wirecenter's picture. Each pair is "new ending|base ending".
accepted=("-after-first-divide.svg|-divide.svg")
for pair in "${accepted[@]}"; do
  IFS='|' read -r after before <<<"$pair"
  renamed=0
  while IFS= read -r -d '' f; do
    rel="${f#"$work/new/"}"
    if [ ! -e "$work/base/$rel" ] && [ -e "$work/base/${rel%"$after"}$before" ]; then
      mv "$f" "${f%"$after"}$before"
      renamed=$((renamed + 1))
    fi
  done < <(find "$work/new" -name "*$after" -print0)
  [ "$renamed" -eq 0 ] || echo "before/after: accepted since the base: $renamed files *$before now *$after"
done

# Deliberate changes of message texts since the base: sed expressions that turn the new
# text back into the base's, applied to the new side's logs and output streams.
# - A run error in a list run names the list line ("infiles.lst:3: ") before the wirecenter.
# - A list run with --keep-going or --skip-existing ends with its counts and elapsed time.
accepted_texts=('s/^(Error: |wcluster: )infiles\.lst:[0-9]+: /\1/'
  '/^wcluster: [0-9]+ done(, [0-9]+ [a-z]+)*, [0-9:]+ elapsed$/d')
for expr in "${accepted_texts[@]}"; do
  find "$work/new" -type f \( -name '*.log' -o -name '*.stdout' -o -name '*.stderr' \) \
    -exec sed -i -E "$expr" {} +
done

clusters="$(find "$work/base" -name '*.clu' | wc -l)"
others="$(find "$work/base" -type f ! -name '*.clu' | wc -l)"
differ=0
differ_clu=0
while IFS= read -r line; do
  case "$line" in
    "Files "*" and "*" differ")
      a="${line#Files }"; a="${a%% and *}"
      b="${line#* and }"; b="${b% differ}"
      rel="${a#"$work/base/"}"
      differ=$((differ + 1))
      case "$rel" in *.clu) differ_clu=$((differ_clu + 1)) ;; esac
      # "differ: byte B, line N", or "EOF on F after byte B, line N" when one file is
      # the other's beginning: then the first line the shorter one lacks.
      c="$(cmp "$a" "$b" 2>&1 || true)"
      n="$(sed -n 's/.* line \([0-9]*\).*/\1/p' <<<"$c")"
      n="${n:-1}"
      case "$c" in *EOF*after*) n=$((n + 1)) ;; esac
      echo "differs: $rel, line $n:"
      echo "  before: $(sed -n "${n}p" "$a")"
      echo "  after:  $(sed -n "${n}p" "$b")"
      ;;
    "Only in "*)
      differ=$((differ + 1))
      echo "differs: ${line/"$work/"/}"
      ;;
    *) echo "$line" ;;
  esac
done < <(diff -rq "$work/base" "$work/new" || true)

echo "before/after: $clusters cluster files compared, $differ_clu differ; $others other files (logs, converted inputs, plots, output streams, exit statuses), $((differ - differ_clu)) differ (base $short, $count generated wirecenters)"
[ "$differ" -eq 0 ]
