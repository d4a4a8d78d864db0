#!/usr/bin/env bash
# Fails when an include of the module's code points up a layer. The layers, bottom to top:
#
#   platform < report < file < crypt < unpack < archive < extract < shell
#
# and textview beside the shell, on platform and report only. Both front-end layers may include
# resources/ (the resource ids). A layer includes its own folder and the ones below it; an include
# without a folder must name a file beside the including one (or, for the front ends, one of
# resources/). Tools and tests stand on top of everything and are not checked.
#
#   bash scripts/check-layers.sh [tree]   # prints each offending line, exits 1 when there is one
#
# The tree defaults to the repository this script is in.
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2

order=(platform report file crypt unpack archive extract shell)
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# allowed LAYER TARGET: whether code of LAYER may include from TARGET.
allowed() {
    local layer=$1 target=$2
    [ "$layer" = "$target" ] && return 0
    case $layer in
        textview) case $target in platform | report | resources) return 0 ;; esac; return 1 ;;
        shell) case $target in textview | resources) return 0 ;; esac ;;
    esac
    [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -lt "${rank[$layer]}" ]
}

bad=0
for layer in "${order[@]}" textview; do
    [ -d "$layer" ] || continue
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        name=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"${rest#*:}")
        if [[ $name == */* ]]; then
            target=${name%%/*}
            allowed "$layer" "$target" && continue
        else
            [ -e "$(dirname "$file")/$name" ] && continue
            case $layer in shell | textview) [ -e "resources/$name" ] && continue ;; esac
            target="(no folder)"
        fi
        echo "$file:$line: $layer includes \"$name\" ($target)"
        bad=1
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.rc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer")
done

if [ $bad -ne 0 ]; then
    echo "check-layers: includes point up (order: ${order[*]}; textview beside shell)" >&2
    exit 1
fi
echo "check-layers: every include points down"
