#!/usr/bin/env bash
# GET /api/board on a full board of 100 against nginx (Debian) serving a
# static file of the same bytes, in paired rounds with wrk: each round
# measures one and then the other, so that a machine whose speed drifts
# weighs on both alike. Both on the loopback, keep-alive, one wrk thread;
# nginx with one worker process, as velmir-web answers on one thread.
#
#   bench/web_rps.sh build-release/velmir-web [ROUNDS] [SECONDS] [CONNECTIONS]
set -euo pipefail
web="$1" rounds="${2:-5}" seconds="${3:-5}" connections="${4:-32}"
here="$(cd "$(dirname "$0")" && pwd)"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
nginx="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx" ] || { echo "nginx is missing (apt-get install nginx-light)"; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

python3 -c "import sys; sys.path.insert(0, '$here'); from web_board import full_board; full_board('$work/board')"
"$web" serve "$work/board" --listen 127.0.0.1:0 --public-read notes >"$work/web.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$work/web.out" && break; sleep 0.1; done
web_port="$(grep -o '127.0.0.1:[0-9]*' "$work/web.out" | head -1 | cut -d: -f2)"
mkdir -p "$work/www" "$work/nginx"
curl -s "http://127.0.0.1:$web_port/api/board" >"$work/www/board.json"
bytes="$(wc -c <"$work/www/board.json")"

nginx_port=$((web_port + 1))
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { application/json json; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.log" &
pids+=($!)
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$nginx_port/board.json" >/dev/null && break; sleep 0.1; done

rps() { wrk -t1 -c"$connections" -d"${seconds}s" "$1" | awk '/Requests\/sec/ {print $2}'; }
echo "body: $bytes bytes; $rounds rounds of ${seconds} s each, $connections connections"
ratios=()
for r in $(seq "$rounds"); do
  a="$(rps "http://127.0.0.1:$web_port/api/board")"
  b="$(rps "http://127.0.0.1:$nginx_port/board.json")"
  ratio="$(python3 -c "print('%.2f' % ($a / $b))")"
  ratios+=("$ratio")
  echo "round $r: velmir-web $a req/s, nginx $b req/s, ratio $ratio"
done
python3 -c "import statistics, sys; r = [float(x) for x in sys.argv[1:]]; print('median ratio %.2f (lowest %.2f)' % (statistics.median(r), min(r)))" "${ratios[@]}"
