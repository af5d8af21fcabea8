# Shared by the benchmarks that talk to the reference server over TLS (sourced,
# not run; ./run bench runs only bench/*.sh), from the top of the tree. BIN and
# DEMO default to the build's bin and demo folders.

BIN=${BIN:-build/bin}
DEMO=${DEMO:-build/demo}

[ -s "$DEMO/ca.pem" ] || { echo "run ./run bench (it creates $DEMO/ca.pem first)"; exit 1; }

# A scratch folder with the server's data folder in it, removed (and the server
# stopped) on exit.
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/data"
curl_tls=(curl -s --cacert "$DEMO/ca.pem")

# The one account the benchmarks sign in with: write_bench_account PASSWORD
write_bench_account() {
  printf '{"accounts":[{"email":"bench@vellmora.test","password":"%s","device_limit":0}]}\n' "$1" \
    >"$work/data/accounts.json"
}

# Starts the server on a free loopback port over the data folder; sets base.
start_reference_server() {
  "$BIN/vellmora-reference-server" --quiet --listen 127.0.0.1:0 --data "$work/data" \
    --cert "$DEMO/server.pem" --key "$DEMO/server.key" >"$work/out" &
  server_pid=$!
  for _ in $(seq 50); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
  base=$(sed -n 's/^listening on //p' "$work/out")
}

# Signs the bench account in with curl and prints the access token: bench_login PASSWORD
bench_login() {
  "${curl_tls[@]}" -H 'Content-Type: application/json' \
    -d "{\"username\":\"bench@vellmora.test\",\"password\":\"$1\",\"device_id\":\"bench\"}" \
    "$base/wp-json/api/login" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p'
}
