#!/usr/bin/env bash
# The service under slowhttptest's four attacks at 10,000 connections, beside one honest client
# on another address: the honest request's p50, p99 and slowest (a GET /healthz every 100 ms
# from 127.0.0.2), and the server's resident memory idle, during the attack and a minute after
# it, its descriptors and threads. Each attack runs 30 s, with the default limits and with
# --connections 12000 --per-address 12000 (a single attacking address then holds them all).
#
#   bench/slow_clients.sh [build/release/server/sealserver] [MODE…]
#
# MODE: slowread, range, slowloris, slowbody (default: all four). Needs slowhttptest
# (apt-get install slowhttptest) and /usr/bin/python3. PIN="taskset -c 0,1" runs the server, the
# attacker and the honest client on two cores, as a small machine has them. Only loopback
# addresses are used.
set -euo pipefail
server=${1:-build/release/server/sealserver}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(slowread range slowloris slowbody)
command -v slowhttptest >/dev/null || { echo "slowhttptest is missing: apt-get install slowhttptest" >&2; exit 2; }
ulimit -n "$(ulimit -Hn)"
port=18181
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/honest.py" <<'EOF'
import json, socket, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
took, failed, end = [], 0, time.time() + seconds
while time.time() < end:
    start = time.time()
    try:
        s = socket.socket()
        s.settimeout(10)
        s.bind(("127.0.0.2", 0))
        s.connect(("127.0.0.1", port))
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        failed += not s.recv(64).startswith(b"HTTP/1.1 200")
        s.close()
    except OSError:
        failed += 1
    took.append(time.time() - start)
    time.sleep(0.1)
took.sort()
print(json.dumps({"requests": len(took), "failed": failed, "p50_ms": round(1000 * took[len(took) // 2], 1),
                  "p99_ms": round(1000 * took[int(len(took) * 0.99)], 1), "max_ms": round(1000 * took[-1], 1)}))
EOF

megabytes() { awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

printf '| attack | limits | honest p50 / p99 / max (ms) | failed | RSS idle / during / +60 s (MB) | fds during | threads |\n'
printf '|---|---|---|---|---|---|---|\n'
for mode in "${modes[@]}"; do
    case $mode in
    slowread) attack=(-X -w 10 -y 20 -n 5 -z 32 -k 3 -p 3 -u "http://127.0.0.1:$port/") ;;
    range) attack=(-R -a 10 -b 3000 -u "http://127.0.0.1:$port/api/v1/seal") ;;
    slowloris) attack=(-H -i 4 -u "http://127.0.0.1:$port/") ;;
    slowbody) attack=(-B -i 4 -s 8192 -u "http://127.0.0.1:$port/api/v1/seal") ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
    esac
    for limits in "" "--connections 12000 --per-address 12000"; do
        # shellcheck disable=SC2086
        ${PIN:-} "$server" --listen "127.0.0.1:$port" --quiet $limits 2>"$work/server.log" &
        pid=$!
        for _ in $(seq 100); do
            grep -q listening "$work/server.log" && break
            sleep 0.1
        done
        idle=$(megabytes "$pid")
        ${PIN:-} /usr/bin/python3 "$work/honest.py" "$port" 35 >"$work/honest.json" &
        honest=$!
        ${PIN:-} slowhttptest -c 10000 -r 2000 -l 30 "${attack[@]}" >"$work/attack.log" 2>&1 &
        attacker=$!
        sleep 15
        during=$(megabytes "$pid")
        fds=$(ls "/proc/$pid/fd" | wc -l)
        threads=$(ls "/proc/$pid/task" | wc -l)
        wait "$honest" "$attacker" || true
        sleep 60
        after=$(megabytes "$pid")
        kill "$pid"
        wait "$pid" || true
        read -r p50 p99 most failed < <(/usr/bin/python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(r["p50_ms"], r["p99_ms"], r["max_ms"], r["failed"])' "$work/honest.json")
        printf '| %s | %s | %s / %s / %s | %s | %s / %s / %s | %s | %s |\n' "$mode" "${limits:-default}" \
            "$p50" "$p99" "$most" "$failed" "$idle" "$during" "$after" "$fds" "$threads"
    done
done
