#!/usr/bin/env bash
# Draws the exported map layers of one wirecenter into a PNG with GDAL's own tools (the
# picture in the README): each cluster's area in its own colour with its outline, the
# customer locations as dots (red where their cell holds no lines), the cluster centres as
# dark discs and the wirecenter's centre as a blue one.
#
#   tools/study_picture.sh STUDY.gpkg CODE OUT.png [WIDTH]
#
# STUDY.gpkg is what `wcluster export` wrote; WIDTH defaults to 900 pixels. Needs gdal-bin.
set -euo pipefail
gpkg="$1"
code="$2"
out="$3"
width="${4:-900}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

where="code = '$code'"
# The extent of the wirecenter's areas and locations, with a margin.
read -r west south east north < <(ogrinfo -q "$gpkg" -dialect SQLite -sql \
  "SELECT MIN(ST_MinX(geom)), MIN(ST_MinY(geom)), MAX(ST_MaxX(geom)), MAX(ST_MaxY(geom))
   FROM (SELECT geom FROM cluster_areas WHERE $where UNION ALL
         SELECT geom FROM locations WHERE $where)" |
  awk -F' = ' '/\(Real\)/ {printf "%s ", $2} END {print ""}')
read -r west south east north height radius < <(awk -v w="$west" -v s="$south" -v e="$east" \
  -v n="$north" -v px="$width" 'BEGIN {
    mx = (e - w) * 0.03; my = (n - s) * 0.03
    w -= mx; e += mx; s -= my; n += my
    # Degrees of longitude are shorter than degrees of latitude by cos(latitude).
    k = cos((s + n) / 2 * 3.14159265358979 / 180)
    printf "%.9f %.9f %.9f %.9f %d %.9f\n", w, s, e, n, px * (n - s) / ((e - w) * k), (e - w) / px * 3
  }')

gdal_rasterize -q -l cluster_areas -where "$where" -a cluster -ot UInt16 -init 0 \
  -te "$west" "$south" "$east" "$north" -ts "$width" "$height" "$gpkg" "$work/areas.tif"
# Twelve light colours, cluster k taking colour k modulo 12; no cluster is white.
{
  echo "0 255 255 255"
  for k in $(seq 1 600); do
    case $((k % 12)) in
      0) c="141 211 199" ;; 1) c="255 255 179" ;; 2) c="190 186 218" ;; 3) c="251 128 114" ;;
      4) c="128 177 211" ;; 5) c="253 180 98" ;; 6) c="179 222 105" ;; 7) c="252 205 229" ;;
      8) c="217 217 217" ;; 9) c="188 128 189" ;; 10) c="204 235 197" ;; 11) c="255 237 111" ;;
    esac
    echo "$k $c"
  done
} >"$work/colours.txt"
gdaldem color-relief -q -nearest_color_entry "$work/areas.tif" "$work/colours.txt" "$work/map.tif"

burn() {  # r g b, then the layer's options
  local r="$1" g="$2" b="$3"
  shift 3
  gdal_rasterize -q -b 1 -b 2 -b 3 -burn "$r" -burn "$g" -burn "$b" "$@" "$gpkg" "$work/map.tif"
}
burn 70 70 70 -dialect SQLite -sql "SELECT ST_Boundary(geom) AS geom FROM cluster_areas WHERE $where"
burn 40 40 40 -l locations -where "$where AND cluster > 0"
burn 220 0 0 -l locations -where "$where AND cluster = 0"
burn 120 0 40 -dialect SQLite -sql "SELECT ST_Buffer(geom, $radius) AS geom FROM clusters WHERE $where"
burn 0 60 220 -dialect SQLite \
  -sql "SELECT ST_Buffer(geom, $radius * 2) AS geom FROM wirecenters WHERE $where"
gdal_translate -q -of PNG "$work/map.tif" "$out"
