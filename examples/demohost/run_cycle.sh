#!/usr/bin/env bash
# One whole update cycle with the demo host, told in plain words:
#   1. release 1 of the demo host is installed into a temporary folder, with
#      the updater TamRenova and the library beside it;
#   2. release 2 is packed with TamRenovaPack and served on 127.0.0.1, either
#      by TamRenovaPack's own server ("serve") or by nginx ("nginx");
#   3. the demo host is started: it checks, starts the updater and leaves; the
#      updater updates it and starts it again; it says it is version 2 and that
#      nothing more needs updating.
# Exits 0 when the host ended at version 2 with nothing of the update left
# behind, 1 otherwise, 77 when nginx was asked for but is not installed.
# Everything happens in one temporary folder, which is removed at the end.
#
# usage: run_cycle.sh CYCLE_ENV [serve|nginx]
#   CYCLE_ENV names the programs (written by the build: examples/demohost/cycle.env)
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 CYCLE_ENV [serve|nginx]" >&2
  exit 2
fi
# shellcheck disable=SC1090
. "$1"
server_kind=${2:-serve}
wait_seconds=${CYCLE_WAIT_SECONDS:-90}

say() { printf '\n==> %s\n' "$*"; }

for program in "$DEMOHOST" "$LIBRARY" "$UPDATER" "$PACKER"; do
  if [ ! -f "$program" ]; then
    echo "Not built yet: $program" >&2
    exit 1
  fi
done

case "$server_kind" in
  serve) ;;
  nginx)
    nginx_bin=$(command -v nginx || true)
    if [ -z "$nginx_bin" ] && [ -x /usr/sbin/nginx ]; then nginx_bin=/usr/sbin/nginx; fi
    if [ -z "$nginx_bin" ]; then
      echo "nginx is not installed: skipped."
      exit 77
    fi
    ;;
  *)
    echo "unknown server kind: $server_kind (serve or nginx)" >&2
    exit 2
    ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/renova-demo-XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The updater's copy goes below TMPDIR, so it is removed with the rest.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

host="$work/host"
site="$work/site"

# make_release DIR VERSION NOTES
make_release() {
  mkdir -p "$1"
  cp "$DEMOHOST" "$1/DemoHost"
  cp "$LIBRARY" "$1/$LIBRARY_SONAME"
  cp "$UPDATER" "$1/TamRenova"
  printf '%s\n' "$2" >"$1/version.txt"
  printf '%s\n' "$3" >"$1/notes.txt"
}

say "Making release 1 of the demo host and installing it into $host"
make_release "$work/release-1" 1 "Demo host, first release."
"$PACKER" "$work/release-1" "$site" >/dev/null
mkdir -p "$host/Update"
cp -R "$work/release-1/." "$host/"
# An installed release has the patch info file of its own release.
cp "$site/patch.txt" "$host/patch.txt"
ls -1 "$host" | sed 's/^/    /'

say "Making release 2 (new version.txt and notes.txt, a new docs/news.txt) and packing it"
make_release "$work/release-2" 2 "Demo host, second release: now with news."
mkdir -p "$work/release-2/docs"
printf 'What is new in version 2: this file.\n' >"$work/release-2/docs/news.txt"
"$PACKER" "$work/release-2" "$site" | sed 's/^/    /'

# Waits until something accepts connections on 127.0.0.1:$1 (at most 5 s)
# while process $2 lives.
wait_for_port() {
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$2" 2>/dev/null || return 1
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_serve() {
  say "Serving $site with TamRenovaPack serve"
  "$PACKER" serve "$site" --port 0 >"$work/server.log" 2>&1 &
  server_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1 || true)
    [ -n "$url" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/server.log" >&2
  return 1
}

start_nginx() {
  say "Serving $site with nginx ($nginx_bin), as $(id -un), on a free port"
  local prefix="$work/nginx" attempt port user_line=""
  mkdir -p "$prefix/logs"
  # Only a master process started by root switches users; keep ours.
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  for ((attempt = 0; attempt < 20; attempt++)); do
    port=$((20000 + RANDOM % 40000))
    cat >"$prefix/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 64; }
http {
  log_format brief '\$request_method \$uri \$status (\$body_bytes_sent bytes)';
  access_log $prefix/logs/access.log brief;
  client_body_temp_path $prefix/client_body;
  proxy_temp_path $prefix/proxy;
  fastcgi_temp_path $prefix/fastcgi;
  uwsgi_temp_path $prefix/uwsgi;
  scgi_temp_path $prefix/scgi;
  types { text/plain txt; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $site;
  }
}
CONF
    "$nginx_bin" -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/logs/error.log" &
    server_pid=$!
    if wait_for_port "$port" "$server_pid"; then
      url="http://127.0.0.1:$port"
      return 0
    fi
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
  cat "$prefix/logs/error.log" >&2 || true
  return 1
}

url=""
if [ "$server_kind" = serve ]; then start_serve; else start_nginx; fi
echo "    The update server is $url"
printf '%s\n' "$url" >"$host/server.txt"

say "Starting the demo host (installed: version $(cat "$host/version.txt"))"
"$host/DemoHost" || true

say "Waiting for the updater to update the demo host and start it again"
log="$host/demohost.log"
outcome=""
for ((i = 0; i < wait_seconds * 10; i++)); do
  if [ -f "$log" ]; then
    outcome=$(grep -v 'action=launched' "$log" | tail -n 1 || true)
    [ -n "$outcome" ] && break
  fi
  sleep 0.1
done

say "What happened"
if [ -f "$log" ]; then sed 's/^/    run of the demo host: /' "$log"; fi
if [ "$server_kind" = serve ]; then
  sed -n '2,$p' "$work/server.log" | sed 's/^/    server: /'
else
  sed 's/^/    server: /' "$work/nginx/logs/access.log" 2>/dev/null || true
fi

failures=()
[ -n "$outcome" ] || failures+=("the demo host did not finish within $wait_seconds seconds")
[ "$outcome" = "version=2 result=0 action=up-to-date" ] ||
  failures+=("the last run of the demo host was not version 2 with nothing to update: '$outcome'")
[ "$(cat "$host/version.txt")" = 2 ] || failures+=("version.txt is not 2")
cmp -s "$host/patch.txt" "$site/patch.txt" || failures+=("the local patch info file is not release 2's")
[ -f "$host/docs/news.txt" ] || failures+=("docs/news.txt was not installed")
for leftover in Update/__Patch__ Update/__Rest__ Update/patch.txt; do
  [ ! -e "$host/$leftover" ] || failures+=("$leftover was left behind")
done
[ "$(grep -c 'action=launched' "$log" 2>/dev/null || true)" = 1 ] ||
  failures+=("the updater was not started exactly once")

if [ ${#failures[@]} -gt 0 ]; then
  echo
  echo "FAILED: the demo host did not end at version 2:"
  printf '  - %s\n' "${failures[@]}"
  exit 1
fi
echo
echo "Done: the demo host was updated from version 1 to version 2 by the updater,"
echo "restarted, and found nothing more to update. Nothing of the update was left behind."
