#!/usr/bin/env bash
# Checks that every include of the programs points down their order of layers
# (docs/architecture.md): a file may include headers of its own folder and of the folders below
# it, never of a folder above it or of a folder that is not one of its program's layers.
#   setup/:     format -> base -> archive -> paths -> download -> sysconfig -> engine -> wizard -> frame
#   mksetup/:   format -> lib -> tool
#   uninstall/: format -> base -> uninstall   (base is setup/base)
# Prints one line per wrong include (file, include, rule) and exits 1 when there is any.
# With --counts, prints instead how often each folder of setup/ includes each other one.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

setup_order="format base archive paths download sysconfig engine wizard frame"
mksetup_order="format lib tool"
uninstall_order="format base uninstall"

# folder_of FILE: the layer a file belongs to (its folder below setup/ or mksetup/, or format,
# or uninstall).
folder_of() {
  case $1 in
    setup/*/*) local rest=${1#setup/}; echo "${rest%%/*}" ;;
    mksetup/*/*) local rest=${1#mksetup/}; echo "${rest%%/*}" ;;
    format/*) echo format ;;
    uninstall/*) echo uninstall ;;
  esac
}

# resolve FILE INCLUDE ORDER: the layer an include names. "dir/name.h" names dir; a bare name
# is looked up beside the file and then in each folder of the order (the include paths of the
# builds); an include found nowhere (a system or library header) gives nothing.
resolve() {
  local file=$1 inc=$2 order=$3 dir
  dir=$(dirname "$file")
  case $inc in
    ../*) resolved=$(realpath -m --relative-to="$top" "$dir/$inc"); folder_of "$resolved"; return ;;
    */*) echo "${inc%%/*}"; return ;;
  esac
  if [ -e "$dir/$inc" ]; then folder_of "$file"; return; fi
  for layer in $order; do
    for base in "setup/$layer" "mksetup/$layer" "$layer"; do
      [ -e "$base/$inc" ] && { echo "$layer"; return; }
    done
  done
}

rank() {  # rank LAYER ORDER: position of LAYER in ORDER, or nothing
  local i=0
  for layer in $2; do
    [ "$layer" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
}

# The files of each program with the order they follow.
list_files() {
  find setup -mindepth 2 -maxdepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) |
    sed "s|\$| $(echo $setup_order | tr ' ' ,)|"
  find format -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sed "s|\$| format|"
  find mksetup -mindepth 2 -maxdepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) |
    sed "s|\$| $(echo $mksetup_order | tr ' ' ,)|"
  if [ -d uninstall ]; then
    find uninstall -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) |
      sed "s|\$| $(echo $uninstall_order | tr ' ' ,)|"
  fi
}

failures=0
declare -A counts
while read -r file order_csv; do
  order=${order_csv//,/ }
  own=$(folder_of "$file")
  own_rank=$(rank "$own" "$order")
  while IFS=: read -r line inc; do
    target=$(resolve "$file" "$inc" "$order")
    [ -n "$target" ] || continue
    if [ "${1:-}" = "--counts" ]; then
      case $file in setup/*) [ "$target" != "$own" ] && counts["$own -> $target"]=$(( ${counts["$own -> $target"]:-0} + 1 )) ;; esac
      continue
    fi
    target_rank=$(rank "$target" "$order")
    if [ -z "$target_rank" ]; then
      echo "$file:$line: #include \"$inc\": $target/ is not a layer of this program (${order// / -> })"
      failures=$((failures + 1))
    elif [ -n "$own_rank" ] && [ "$target_rank" -gt "$own_rank" ]; then
      echo "$file:$line: #include \"$inc\": $own/ may not include $target/, which lies above it (${order// / -> })"
      failures=$((failures + 1))
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(list_files | sort)

if [ "${1:-}" = "--counts" ]; then
  for key in "${!counts[@]}"; do printf '%4d  %s\n' "${counts[$key]}" "$key"; done | sort -k2
  exit 0
fi
if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) against the order of layers (docs/architecture.md)" >&2
  exit 1
fi
echo "check-layers: every include points down its program's order of layers"
