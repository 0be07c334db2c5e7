#!/usr/bin/env bash
# Checks the newest road folder under $1: its decoded request logs (which hold
# the test accounts' passwords) are there and readable by their owner only.
set -euo pipefail
road=$(ls -d "$1"/road-* 2>/dev/null | sort | tail -1)
[[ -n "$road" ]] || { echo "no road folder in $1"; exit 1; }
logs=$(find "$road/requests" -type f | wc -l)
[[ $logs -ge 5 ]] || { echo "only $logs request logs in $road/requests"; exit 1; }
open=$(find "$road/requests" -perm /077)
[[ -z "$open" ]] || { echo "readable by others:"; echo "$open"; exit 1; }
echo "$logs request logs, owner only"
