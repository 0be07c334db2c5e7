# Sourced by scripts/run.sh and scripts/setup.sh: what the script starts
# stops with it.
#
#   run_passing_stops [--own-session] COMMAND [ARGUMENTS...]
#
# Runs COMMAND in the background and waits for it, answering its status. A
# stop signal that reaches the script meanwhile (SIGINT, SIGTERM, SIGHUP,
# SIGQUIT: the set os::dispatch::kStopSignals names) is passed on to it as
# SIGTERM (a command a script starts in the background ignores SIGINT and
# SIGQUIT), and once it has ended the script ends by the same signal. With
# --own-session, COMMAND runs in a session of its own (setsid): the stop
# goes to everything it started too (a build's compilers, a configure's
# checks), and the script waits until none of it is left (after 10 s:
# SIGKILL). Without it, the command needs no terminal of its own (sudo's
# password prompt works) and passes the stop on itself. A stop between
# commands ends the script at once.

_stop_signal=""
_stop_running=0

# Ends the script by the stop signal it got (SIGQUIT: status 131, without the
# core file its default action may write).
_stop_end() {
  trap - INT TERM HUP QUIT
  if [[ $_stop_signal != QUIT ]]; then
    kill -s "$_stop_signal" $$
  fi
  exit $((128 + $(kill -l "$_stop_signal")))
}

_stop_on() {
  _stop_signal=$1
  ((_stop_running)) || _stop_end
}

for _signal in INT TERM HUP QUIT; do
  # shellcheck disable=SC2064
  trap "_stop_on $_signal" "$_signal"
done

# True while a process of the group runs (one that ended and that nobody
# reaped, a zombie, is not running).
_group_runs() {
  local stat line state group
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    read -r state _ group _ <<<"${line##*) }"
    [[ $group == "$1" && $state != Z ]] && return 0
  done
  return 1
}

run_passing_stops() {
  local own_session=0 pid target status=0 passed=0 deadline
  if [[ ${1:-} == --own-session ]]; then
    own_session=1
    shift
  fi
  _stop_running=1
  if ((own_session)); then
    # A background child of a script never leads a process group, so setsid
    # makes the session in place: its pid is the session's and the group's.
    setsid "$@" &
  else
    "$@" &
  fi
  pid=$!
  target=$pid
  ((own_session)) && target=-$pid
  while :; do
    if [[ -n $_stop_signal ]] && ((!passed)); then
      kill -TERM -- "$target" 2>/dev/null
      passed=1
    fi
    status=0
    # Returns early (above 128) when a stop signal's trap ran: then the
    # command, still running, gets the stop and is waited for again.
    wait "$pid" || status=$?
    kill -0 "$pid" 2>/dev/null || break
  done
  _stop_running=0
  [[ -n $_stop_signal ]] || return "$status"
  if ((own_session)); then
    deadline=$((SECONDS + 10))
    while _group_runs "$pid"; do
      if ((SECONDS >= deadline)); then
        kill -KILL -- "$target" 2>/dev/null
        break
      fi
      sleep 0.1
    done
  fi
  _stop_end
}
