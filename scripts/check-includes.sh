#!/usr/bin/env bash
# Fails when a source file includes a header of a peer or of a higher layer.
#   scripts/check-includes.sh [ROOT]
# A folder may include its own headers and those of lower layers only, so the two libraries
# never include each other, nothing below the tools includes a tool, no tool includes another,
# and each of kly's layers includes only those below it. A header under an internal/ folder is
# its library's own: only the files of the folder that holds internal/ include it, and those of a
# folder it names as built on its insides (the renderer paints with the view core's text engine;
# the GTK host is the web view's engine).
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
platform/bluetooth/sim 2
platform/ui/controls 2
platform/ui/screens 3
platform/web 3
platform/ui/host 4
platform/ui/host/gtk 5
DajoKit 4
KLYBLELibrary 5
DajoBase 5
tools/options 6
tools/sim-world 7
tools/kly/cli 8
tools/kly/uart 8
tools/kly/link 9
tools/kly/rfc2217 9
tools/kly/ends 9
tools/kly/gateway 9
tools/kly/stream 10
tools/kly/serial 11
tools/kly/commands 12
tools/kly 13
tools 13
apps/kly-app 8
"
# Folders under tools/ that are libraries for every tool rather than a tool of their own; a tool
# includes no other tool's files, lower or not.
shared="tools/options tools/sim-world"
# Folder whose internal/ headers another folder may include, as OWNER:FRIEND.
friends="platform/ui/core:platform/ui/render platform/web:platform/ui/host/gtk"
folders=()
for folder in $(awk 'NF { print $1 }' <<<"$layers"); do
  [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || exit 0

{ grep -r -H -E --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  "${folders[@]}" || true; } |
  awk -v layers="$layers" -v shared="$shared" -v friends="$friends" '
    BEGIN {
      n = split(friends, pairs, " ")
      for (i = 1; i <= n; i++) {
        split(pairs[i], pair, ":")
        friendOf[pair[1] "/internal/", pair[2] "/"] = 1
      }
      n = split(shared, names, " ")
      for (i = 1; i <= n; i++) isShared[names[i]] = 1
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
    function befriended(file, header, at,    owner, key, pair) {
      owner = substr(header, 1, at) "internal/"
      for (key in friendOf) {
        split(key, pair, SUBSEP)
        if (pair[1] == owner && index(file, pair[2]) == 1) return 1
      }
      return 0
    }
    function toolOf(path,    parts) {
      if (split(path, parts, "/") < 3 || parts[1] != "tools") return ""
      return "tools/" parts[2]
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
      } else if ((at = index(header, "/internal/")) > 0 &&
                 index(file, substr(header, 1, at)) != 1 && !befriended(file, header, at)) {
        printf "%s includes %s: it is internal to %s\n", file, header,
          substr(header, 1, at - 1) > "/dev/stderr"
        failed = 1
      } else if (toolOf(file) != "" && toolOf(header) != "" && toolOf(file) != toolOf(header) &&
                 !isShared[toolOf(header)]) {
        printf "%s includes %s: a tool includes no other tool\n", file, header > "/dev/stderr"
        failed = 1
      }
    }
    END { exit failed }'
