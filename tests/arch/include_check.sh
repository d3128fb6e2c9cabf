#!/usr/bin/env bash
# Checks every #include "folder/..." under src/ against src/LAYERS, the table of folders
# each folder may include from, and that only the window includes Qt and only the GIS
# export includes GDAL. Prints each offending file and line; exits 1 when there is one.
# Usage: include_check.sh [SRC_DIR]
set -u
src="${1:-$(cd "$(dirname "$0")/../../src" && pwd)}"
declare -A allowed
bad=0
seen=" "
while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    folder="${line%%:*}"
    allowed[$folder]=" $folder ${line#*:} "
    # A folder may only lean on folders listed before it, so the layers form no cycle.
    for to in ${line#*:}; do
        if [[ "$seen" != *" $to "* ]]; then
            echo "src/LAYERS: $folder leans on $to, which is not listed before it"
            bad=1
        fi
    done
    seen="$seen$folder "
done < "$src/LAYERS"

while IFS= read -r file; do
    rel="${file#"$src"/}"
    folder="${rel%%/*}"
    [ "$folder" = "$rel" ] && continue  # files directly in src/
    if [ -z "${allowed[$folder]+set}" ]; then
        echo "$rel: the folder $folder is not in src/LAYERS"
        bad=1
        continue
    fi
    n=0
    while IFS= read -r text; do
        n=$((n + 1))
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"/]+)/ ]]; then
            to="${BASH_REMATCH[1]}"
            if [[ "${allowed[$folder]}" != *" $to "* ]]; then
                echo "$rel:$n: $folder may not include from $to/ ($text)"
                bad=1
            fi
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|gdal|ogr|cpl_)[^\>]*\> ]]; then
            lib="${BASH_REMATCH[1]}"
            case "$lib" in
                Q*) [ "$folder" = ui ] || { echo "$rel:$n: only ui/ includes Qt ($text)"; bad=1; } ;;
                *) [ "$folder" = export ] || { echo "$rel:$n: only export/ includes GDAL ($text)"; bad=1; } ;;
            esac
        fi
    done < "$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$bad" -ne 0 ]; then exit 1; fi
echo "include check: every include of src/ follows src/LAYERS"
