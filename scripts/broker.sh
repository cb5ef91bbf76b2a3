#!/usr/bin/env bash
# A private ActiveMQ broker for the engine's message bus, run as a plain process of the caller
# (not Debian's service script, which forces 512 MB, switches to the user activemq and records
# the shell's pid instead of java's).
#
#   broker.sh start <folder> [port]   starts it (a free port when none is given), waits until a
#                                     STOMP CONNECT is answered, writes broker.pid and
#                                     broker.port into the folder
#   broker.sh stop <folder>           SIGTERM, SIGKILL after 10 s
#   broker.sh status <folder>         exit 0 and print the port while it runs
#
# Without Debian's activemq package (or a Java runtime) start prints why and exits 0 without a
# broker: the tests that need one see no port file and skip.
set -euo pipefail

home=/usr/share/activemq
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
config_dir="$(cd "$here/../data/broker" && pwd)"

usage() {
  echo "usage: $0 start|stop|status <folder> [port]" >&2
  exit 2
}

[ $# -ge 2 ] || usage
command="$1"
folder="$2"
port="${3:-}"

# The pid in the folder, when that process is still the broker started there.
running_pid() {
  local pid
  [ -f "$folder/broker.pid" ] || return 1
  pid="$(cat "$folder/broker.pid")"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q -- "-Dactivemq.base=$folder " || return 1
  echo "$pid"
}

# True once a STOMP CONNECT on the port gets CONNECTED.
answers_stomp() {
  python3 - "$1" <<'PY'
import socket, sys
try:
    with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2) as s:
        s.settimeout(2)
        s.sendall(b"CONNECT\naccept-version:1.2\nhost:localhost\n\n\0")
        data = b""
        while b"\0" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        sys.exit(0 if data.lstrip(b"\n").startswith(b"CONNECTED") else 1)
except OSError:
    sys.exit(1)
PY
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start() {
  if [ ! -f "$home/bin/activemq.jar" ] || ! command -v java >/dev/null; then
    echo "broker.sh: activemq or java is not installed (scripts/install-deps.sh); no broker started"
    return 0
  fi
  mkdir -p "$folder"
  folder="$(cd "$folder" && pwd)"
  if pid="$(running_pid)"; then
    echo "broker.sh: already running in $folder (pid $pid, port $(cat "$folder/broker.port"))"
    return 0
  fi
  rm -f "$folder/broker.pid" "$folder/broker.port"
  [ -n "$port" ] || port="$(free_port)"
  # -Xmx256m: with 128m a flood of 200,000 messages ran the broker out of heap.
  java -Xms64m -Xmx256m -Djava.awt.headless=true \
    -Dactivemq.home="$home" -Dactivemq.base="$folder" -Dactivemq.conf="$config_dir" \
    -Dactivemq.data="$folder/data" -Djava.io.tmpdir=/tmp \
    -Dlog4j.configuration="file:$config_dir/log4j.properties" \
    -Davatera.stomp.port="$port" \
    -jar "$home/bin/activemq.jar" start "xbean:file:$config_dir/activemq.xml" \
    < /dev/null > "$folder/broker.log" 2>&1 &
  local pid=$!
  local deadline=$((SECONDS + 60))
  while ! answers_stomp "$port"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "broker.sh: the broker stopped while starting; its log:" >&2
      tail -n 30 "$folder/broker.log" >&2
      return 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "broker.sh: no STOMP answer on port $port within 60 s" >&2
      kill -KILL "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.2
  done
  echo "$pid" > "$folder/broker.pid"
  echo "$port" > "$folder/broker.port"
  echo "broker.sh: running in $folder (pid $pid, port $port)"
}

stop() {
  [ -d "$folder" ] || return 0
  folder="$(cd "$folder" && pwd)"
  local pid
  if ! pid="$(running_pid)"; then
    rm -f "$folder/broker.pid" "$folder/broker.port"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -f "$folder/broker.pid" "$folder/broker.port"
  echo "broker.sh: stopped (pid $pid)"
}

status() {
  [ -d "$folder" ] || return 1
  folder="$(cd "$folder" && pwd)"
  running_pid >/dev/null || return 1
  cat "$folder/broker.port"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) usage ;;
esac
