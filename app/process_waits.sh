# Sourced by the application's test scripts: waiting for processes. The
# script defines fail MESSAGE (reports and ends the script).

# True while the process runs (an ended process stays a zombie until waited for).
running() {
  local state=""
  [[ -r /proc/$1/stat ]] && read -r _ _ state _ <"/proc/$1/stat"
  [[ -n $state && $state != Z ]]
}

# Waits up to LIMIT seconds for PID, a child of the script, to end and sets
# status to how it ended (its wait status); fails with MESSAGE when it is
# still running then.
#   wait_for_child_end PID LIMIT MESSAGE
wait_for_child_end() {
  local deadline=$((SECONDS + $2))
  while running "$1"; do
    ((SECONDS < deadline)) || fail "$3"
    sleep 0.1
  done
  wait "$1"
  status=$?
}
