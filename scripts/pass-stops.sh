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
#
#   start_passing_stops [--own-session] COMMAND [ARGUMENTS...]
#   wait_passing_stops PID
#
# The same in two steps, for commands that run at once: start_passing_stops
# starts one in the background (its pid in started_pid), wait_passing_stops
# waits for one of them and answers its status. A stop that arrives while
# any of them has not been waited for goes to every one of them, and the
# script ends by it once all have ended (each after its own 10 s).

_stop_signal=""
# The commands started and not yet waited for: "pid own-session" each.
_stop_started=()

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
  ((${#_stop_started[@]})) || _stop_end
}

for _signal in INT TERM HUP QUIT; do
  # shellcheck disable=SC2064
  trap "_stop_on $_signal" "$_signal"
done

# True while a process of the group runs (one that ended and that nobody
# reaped, a zombie, is not running). A process that ends between the list
# of /proc and the read of its stat is not running.
_group_runs() {
  local stat line state group
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    read -r state _ group _ <<<"${line##*) }"
    [[ $group == "$1" && $state != Z ]] && return 0
  done
  return 1
}

start_passing_stops() {
  local own_session=0
  [[ -z $_stop_signal ]] || _stop_pass
  if [[ ${1:-} == --own-session ]]; then
    own_session=1
    shift
  fi
  if ((own_session)); then
    # A background child of a script never leads a process group, so setsid
    # makes the session in place: its pid is the session's and the group's.
    setsid "$@" &
  else
    "$@" &
  fi
  started_pid=$!
  _stop_started+=("$started_pid $own_session")
}

# Passes the stop to every command started and not waited for, waits until
# each (and with its own session all it started) has ended, and ends the
# script by the signal.
_stop_pass() {
  local entry pid own_session deadline
  for entry in "${_stop_started[@]}"; do
    read -r pid own_session <<<"$entry"
    if ((own_session)); then
      kill -TERM -- "-$pid" 2>/dev/null
    else
      kill -TERM -- "$pid" 2>/dev/null
    fi
  done
  for entry in "${_stop_started[@]}"; do
    read -r pid own_session <<<"$entry"
    while kill -0 "$pid" 2>/dev/null; do
      wait "$pid" 2>/dev/null
    done
    if ((own_session)); then
      deadline=$((SECONDS + 10))
      while _group_runs "$pid"; do
        if ((SECONDS >= deadline)); then
          kill -KILL -- "-$pid" 2>/dev/null
          break
        fi
        sleep 0.1
      done
    fi
  done
  _stop_started=()
  _stop_end
}

wait_passing_stops() {
  local wanted=$1 entry kept=() status=0
  [[ -z $_stop_signal ]] || _stop_pass
  while :; do
    status=0
    # Returns early (above 128) when a stop signal's trap ran: then every
    # command started gets the stop and is waited for.
    wait "$wanted" || status=$?
    [[ -z $_stop_signal ]] || _stop_pass
    kill -0 "$wanted" 2>/dev/null || break
  done
  for entry in "${_stop_started[@]}"; do
    [[ ${entry%% *} == "$wanted" ]] || kept+=("$entry")
  done
  _stop_started=("${kept[@]}")
  # (A stop whose trap ran while the list was being changed.)
  [[ -z $_stop_signal ]] || _stop_pass
  return "$status"
}

run_passing_stops() {
  start_passing_stops "$@"
  wait_passing_stops "$started_pid"
}
