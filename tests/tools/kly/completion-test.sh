#!/usr/bin/env bash
# Completes command lines with kly's bash completion and compares what it offers.
#   completion-test.sh COMPLETION KLY BACKENDS
# BACKENDS: the Bluetooth backends this kly was built with, which a case names as BACKENDS.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
kly=$2
backends=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch data.bin notes.txt

status=0
# Each case: the words before the cursor, then "|", the word being completed, "=>", the offers.
while IFS='|' read -r before rest; do
  current=${rest%%=>*}
  current=${current// /}
  expected=${rest#*=>}
  expected=${expected//BACKENDS/$backends}
  expected=$(echo $expected)
  read -ra words <<<"$before"
  COMP_WORDS=("$kly" "${words[@]:1}" "$current")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kly
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  expected=$(printf '%s\n' $expected | sort | xargs)
  if [ "$got" != "$expected" ]; then
    echo "kly ${words[*]:1} [$current]: expected '$expected', got '$got'" >&2
    status=1
  fi
done <<'CASES'
kly | sc => scan
kly | co => config
kly | p => pty
kly | se => send serve
kly | --back => --backend
kly --backend | => BACKENDS
kly --fault | => none never-connect keep-baud link-loss stall lost-confirm refuse-writes
kly send | --veri => --verify
kly send | --mt => --mtu
kly send --to | => 
kly send | da => data.bin
kly --mtu 100 send | n => notes.txt
kly demo | da => 
CASES
exit $status
