#!/usr/bin/env bash
# The study commands at national scale: the study table (wcluster summary) and the map
# export (wcluster export) of a generated national mix, timed with /usr/bin/time -v.
#
#   bench/study_commands.sh [BUILD_DIR]          (default: build)
#   COUNT=2000 TABLE_COUNT=20000 FORMAT=GPKG bench/study_commands.sh
#
# COUNT (default 2000) wirecenters of the national mix: 55 % rural of 40-1500 populated
# cells, 30 % suburban of 150-2600, 15 % urban of 400-4500, sizes log-uniform, fixed seed.
# They are run once (--jobs 0, the full optimisation ended after one pass, so the run is
# quick and the same on every machine), then exported to FORMAT (default GPKG) and
# tabulated. For the table at TABLE_COUNT (default 20000) wirecenters the folder is filled
# up with copies of the cluster files under new codes (the table reads only their summary
# and cluster sections, so copies cost it what real ones would). Prints wall time, CPU
# time and peak memory of each command, and the export's features.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
wcluster="$build/wcluster"
generator="$build/tools/wcluster-gen"
count="${COUNT:-2000}"
table_count="${TABLE_COUNT:-20000}"
format="${FORMAT:-GPKG}"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
study="$work/study"
mkdir "$study"

# The mix: shape and size of wirecenter i from a fixed stream.
awk -v n="$count" 'BEGIN {
  srand(20)
  for (i = 1; i <= n; i++) {
    r = rand()
    if (r < 0.55)      { shape = "rural";    lo = 40;  hi = 1500 }
    else if (r < 0.85) { shape = "suburban"; lo = 150; hi = 2600 }
    else               { shape = "urban";    lo = 400; hi = 4500 }
    cells = int(lo * exp(rand() * log(hi / lo)))
    printf "%s %d %d NAT%05d\n", shape, 7000 + i, cells, i
  }
}' >"$work/plan"
: >"$study/infiles.lst"
while read -r shape seed cells code; do
  echo "$shape $seed $cells $code"
done <"$work/plan" | xargs -P "$(nproc)" -L 1 sh -c \
  '"$0" -C "$1" --shape "$2" --seed "$3" --cells "$4" --code "$5" >/dev/null' "$generator" "$study"
cut -d' ' -f4 "$work/plan" | sed 's/$/.in/' >"$study/infiles.lst"

echo "study commands: $count wirecenters of the national mix, $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
"$wcluster" -C "$study" -q --jobs 0 --opt-passes 1 --keep-going
echo "run of the study: $(echo "$(date +%s.%N) - $start" | bc) s"

measure() {  # label, command...
  local label="$1"
  shift
  /usr/bin/time -v "$@" 2>"$work/time" >"$work/out" || true
  local wall user sys rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time")
  user=$(awk -F': ' '/User time/ {print $2}' "$work/time")
  sys=$(awk -F': ' '/System time/ {print $2}' "$work/time")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time")
  printf '%-34s wall %8s   user %7s s   system %6s s   peak RSS %7s MiB\n' "$label" "$wall" "$user" "$sys" "$rss"
}

case "$format" in
  GPKG) out="$work/study.gpkg" ;;
  FlatGeobuf) out="$work/study.fgb" ;;
  GeoJSON) out="$work/study.geojson" ;;
  *) out="$work/study.out" ;;
esac
measure "export $count ($format)" "$wcluster" export -C "$study" -o "$out" --format "$format"
if [ "$format" = GPKG ]; then
  for layer in wirecenters clusters locations cluster_areas; do
    printf '  %-14s %9s features\n' "$layer" \
      "$(ogrinfo -so "$out" "$layer" | awk -F': ' '/Feature Count/ {print $2}')"
  done
  echo "  file: $(du -m "$out" | cut -f1) MiB"
fi
measure "summary $count" "$wcluster" summary -C "$study" -o "$work/table.csv"
echo "  rows: $(($(wc -l <"$work/table.csv") - 1)), done: $(grep -c ',done,' "$work/table.csv")"

# Fill the folder up to TABLE_COUNT cluster files: copies under new codes of the real
# files' summary and cluster sections with an empty location section (the table does not
# read that section; a copy of it would only fill the disk).
if [ "$table_count" -gt "$count" ]; then
  big="$work/big"
  mkdir "$big"
  cp "$study"/*.clu "$study/infiles.lst" "$big"/
  ls "$study"/*.clu >"$work/sources"
  awk -v first="$count" -v last="$table_count" -v dir="$big" '
    FNR == 1 { n++ }
    { text[n] = text[n] $0 "\n"; if ($0 ~ /^X, Y, Cluster/) keep[n] = 1 }
    keep[n] && $0 == "\r" && !done[n] { done[n] = 1; nextfile }
    END {
      for (i = first + 1; i <= last; i++) {
        k = (i - first - 1) % n + 1
        code = sprintf("NAX%05d", i)
        body = text[k]
        sub(/^Wirecenter Code: [^\r]*/, "Wirecenter Code: " code, body)
        printf "%s", body > (dir "/" code ".clu")
        close(dir "/" code ".clu")
        print code ".in" >> (dir "/infiles.lst")
      }
    }' $(cat "$work/sources")
  measure "summary $table_count" "$wcluster" summary -C "$big" -o "$work/big.csv"
  echo "  rows: $(($(wc -l <"$work/big.csv") - 1)), done: $(grep -c ',done,' "$work/big.csv")"
fi
