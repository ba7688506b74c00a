# Shared by the service-load scripts: the Release build of what the demo root
# needs, wrk, and a host process over a fresh demo root on a free port.
# Sourced; sets root, build, demo, port, server.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build/release"

prepare() {
  command -v wrk >/dev/null || {
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wrk
  }
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 6 --target hjwebserver DuDare example_packages kr_engines sarn_cores \
    hj_companion_service hjmorvpce krws_pack >/dev/null
}

# start_host NAME: lays out $build/NAME and starts hjwebserver on a free port;
# sets demo, port, server and startup_ms (from exec to listening).
start_host() {
  demo="$build/$1"
  "$root/scripts/demo" --layout "$demo" "$build" 0 "HJTolbryBench$$"
  export HJ_REGISTRY_FILE="$demo/registry.ini"
  local begin
  begin=$(date +%s%N)
  "$demo/bin/hjwebserver" > "$demo/stdout.txt" 2> "$demo/stderr.txt" &
  server=$!
  for _ in $(seq 600); do
    port=$(sed -n 's/^hjwebserver: listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$demo/stdout.txt")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$demo/stderr.txt" >&2; return 1; }
    sleep 0.01
  done
  startup_ms=$(( ($(date +%s%N) - begin) / 1000000 ))
}

# stop_host: SIGTERM and wait; sets shutdown_ms; stops the companion service.
stop_host() {
  local begin
  begin=$(date +%s%N)
  kill -TERM "$server"
  wait "$server" || echo "hjwebserver ended with status $?" >&2
  shutdown_ms=$(( ($(date +%s%N) - begin) / 1000000 ))
  [ -f "$demo/companion.pid" ] && kill "$(cat "$demo/companion.pid")" 2>/dev/null || true
}

# rss_kib: the host's resident memory.
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$server/status"; }
