#!/usr/bin/env bash
# Fails when a source file includes a header of a peer or of a higher layer.
#   scripts/check-includes.sh [ROOT]
# A folder may include its own headers and those of lower layers only, so the two libraries
# never include each other and nothing below the tools includes a tool.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Folder and rank, lowest layer first; a file belongs to the longest folder that holds it.
layers="
platform/foundation 0
platform/bluetooth 1
platform/store 1
platform/ui/core 1
platform/ui/render 2
platform/bluetooth/bluez 2
platform/ui/controls 2
platform/ui/screens 3
platform/web 3
platform/ui/host 4
platform/ui/host/gtk 5
DajoKit 4
KLYBLELibrary 5
DajoBase 5
tools 6
"
folders=()
for folder in $(awk 'NF { print $1 }' <<<"$layers"); do
  [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || exit 0

{ grep -r -H -E --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  "${folders[@]}" || true; } |
  awk -v layers="$layers" '
    BEGIN {
      n = split(layers, lines, "\n")
      for (i = 1; i <= n; i++)
        if (split(lines[i], f, " ") == 2) rank[f[1]] = f[2]
    }
    function layer(path,    folder, best) {
      best = ""
      for (folder in rank)
        if (index(path, folder "/") == 1 && length(folder) > length(best)) best = folder
      return best
    }
    {
      file = substr($0, 1, index($0, ":") - 1)
      header = $0
      sub(/^[^"]*"/, "", header)
      sub(/".*/, "", header)
      from = layer(file)
      to = layer(header)
      if (to != "" && to != from && rank[to] >= rank[from]) {
        printf "%s includes %s: %s is not below %s\n", file, header, to, from > "/dev/stderr"
        failed = 1
      }
    }
    END { exit failed }'
