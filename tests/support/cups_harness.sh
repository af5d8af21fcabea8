#!/bin/bash
# Private CUPS for the printing tests: cups_harness.sh start|stop|status|env. Started and stopped by
# the tests themselves (tests/support/cups_harness.cpp); touches nothing of the system's CUPS and
# writes only under $CUPS_HARNESS_DIR.
# Env knobs: CUPS_HARNESS_DIR (short, world-traversable: cupsd runs as lp), CUPSD_PORT, IPP_PORT
# (free ports chosen by the caller), CUPSD_LOGLEVEL (info).
# The printer is ippeveprinter; each document it receives is kept in $CUPS_HARNESS_DIR/capture.
# Queues: Laser_400 (default) and Print_to_PDF use "-m everywhere" (PPD built from the printer,
# the pdftopdf filter runs, as for a real driverless printer); Fax_Office and Zeta_Plotter are raw
# (bytes and options pass through unchanged).
set -euo pipefail
D=${CUPS_HARNESS_DIR:?set CUPS_HARNESS_DIR}
SERVER=127.0.0.1:${CUPSD_PORT:?set CUPSD_PORT}
IPP_PORT=${IPP_PORT:?set IPP_PORT}
DEVICE_URI=ipp://127.0.0.1:$IPP_PORT/ipp/print

die() { echo "harness: $*" >&2; exit 1; }
ms() { date +%s%3N; }
alive() { local s; s=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${s:0:1}" != Z ]; }  # zombies count as dead
pid_of() { [ -s "$D/pids/$1" ] && cat "$D/pids/$1"; }
running() { local p; p=$(pid_of "$1") && alive "$p"; }
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_until() { local end=$(( $(ms) + $1 )); shift
  until "$@" >/dev/null 2>&1; do [ "$(ms)" -lt "$end" ] || return 1; sleep 0.05; done; }
launch() { local name=$1 log=$2; shift 2   # detached: own session, no inherited stdio, PID recorded
  ( exec setsid "$@" </dev/null >"$log" 2>&1 ) & echo $! >"$D/pids/$name"; }
print_env() { echo "export CUPS_SERVER=$SERVER"
  echo "export CUPS_HARNESS_CAPTURE=$D/capture  # per received job: <printer-job-id>.env (IPP_*) + .doc"; }

write_config() {
  local user=lp group=lp sysgroup=root serverbin=/usr/lib/cups
  [ "$(id -u)" = 0 ] || { user=$(id -un); group=$(id -gn); sysgroup=$group; }  # cupsd refuses User root
  [ -x $serverbin/backend/ipp ] || serverbin=/usr/libexec/cups
  mkdir -p "$D"/{etc/ppd,spool/tmp,cache,state,log,run,pids,ipp-spool,capture,bin}; chmod 755 "$D"
  printf '%s\n' "User $user" "Group $group" "SystemGroup $sysgroup" "ServerRoot $D/etc" \
    "StateDir $D/state" "CacheDir $D/cache" "RequestRoot $D/spool" "TempDir $D/spool/tmp" \
    "ServerBin $serverbin" "DataDir /usr/share/cups" "AccessLog $D/log/access_log" \
    "ErrorLog $D/log/error_log" "PageLog $D/log/page_log" "Printcap $D/run/printcap" \
    "FileDevice No" >"$D/etc/cups-files.conf"
  printf '%s\n' "Listen $SERVER" "Listen $D/run/cups.sock" "Browsing Off" "BrowseLocalProtocols none" \
    "DefaultShared No" "WebInterface No" "LogLevel ${CUPSD_LOGLEVEL:-info}" "MaxLogSize 0" \
    "PreserveJobHistory Yes" "PreserveJobFiles No" "<Policy default>" "<Limit All>" \
    "Order allow,deny" "Allow from 127.0.0.1" "</Limit>" "</Policy>" >"$D/etc/cupsd.conf"
  cat >"$D/bin/capture.sh" <<'EOF'
#!/bin/sh
# ippeveprinter -c hook: $1 = received document; job attributes arrive as IPP_* environment variables
n=$(printf '%06d' "${IPP_JOB_ID:-0}")
cp "$1" "$CAPTURE_DIR/$n.doc.tmp" && mv "$CAPTURE_DIR/$n.doc.tmp" "$CAPTURE_DIR/$n.doc"
env | grep -E '^(IPP_|CONTENT_TYPE=)' | sort >"$CAPTURE_DIR/$n.env.tmp" && mv "$CAPTURE_DIR/$n.env.tmp" "$CAPTURE_DIR/$n.env"
echo "ATTR: job-impressions-completed=1" >&2
EOF
  chmod 755 "$D/bin/capture.sh"
}

start() {
  local t0 q tool; t0=$(ms)
  for tool in cupsd lpadmin lpstat ippeveprinter ipptool dbus-daemon setsid; do command -v $tool >/dev/null \
    || die "missing $tool (apt-get install cups-daemon cups-client cups-ipp-utils dbus-daemon)"; done
  mkdir -p "$D/pids"; running cupsd || running ippeveprinter || write_config
  if ! running dbus; then  # ippeveprinter's Avahi client needs a D-Bus system bus, even with -r off
    rm -f "$D/run/dbus.sock"
    launch dbus "$D/log/dbus.log" dbus-daemon --session --nofork --nopidfile --address="unix:path=$D/run/dbus.sock"
    wait_until 5000 test -S "$D/run/dbus.sock" || die "dbus-daemon failed: $(cat "$D/log/dbus.log")"
  fi
  if ! running cupsd; then
    port_busy "${SERVER#*:}" && die "port ${SERVER#*:} in use"
    "$(command -v cupsd)" -t -c "$D/etc/cupsd.conf" -s "$D/etc/cups-files.conf" >"$D/log/cupsd-t.log" 2>&1 \
      || die "bad cupsd config: $(cat "$D/log/cupsd-t.log")"
    cp -f "$(command -v cupsd)" "$D/bin/cupsd"  # a copy: the AppArmor profile attaches to /usr/sbin/cupsd
    launch cupsd "$D/log/cupsd.out" "$D/bin/cupsd" -f -c "$D/etc/cupsd.conf" -s "$D/etc/cups-files.conf"
    wait_until 10000 sh -c "lpstat -h $SERVER -r | grep -q 'is running'" || die "cupsd down; see $D/log/error_log"
  fi
  if ! running ippeveprinter; then  # clean env: it aborts jobs when it has >400 environment variables
    port_busy "$IPP_PORT" && die "port $IPP_PORT in use"
    launch ippeveprinter "$D/log/ippeveprinter.log" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$D" \
      DBUS_SYSTEM_BUS_ADDRESS="unix:path=$D/run/dbus.sock" CAPTURE_DIR="$D/capture" \
      ippeveprinter -vvv -k -d "$D/ipp-spool" -c "$D/bin/capture.sh" -f application/pdf,image/pwg-raster \
      -n localhost -p "$IPP_PORT" -r off "Harness Laser"
    wait_until 10000 ipptool -q -T 2 "$DEVICE_URI" get-printer-attributes.test \
      || die "ippeveprinter down; see $D/log/ippeveprinter.log"
  fi
  for q in Laser_400 Print_to_PDF; do  # "everywhere" queries the printer now, so it must be up first
    lpstat -h "$SERVER" -p $q >/dev/null 2>&1 || lpadmin -h "$SERVER" -p $q -E -v "$DEVICE_URI" -m everywhere
  done
  for q in Fax_Office Zeta_Plotter; do
    lpstat -h "$SERVER" -p $q >/dev/null 2>&1 || lpadmin -h "$SERVER" -p $q -E -v "$DEVICE_URI"
  done
  lpadmin -h "$SERVER" -d Laser_400
  echo "harness: ready in $(( $(ms) - t0 )) ms" >&2; print_env
}

stop() {
  local name pid
  for name in ippeveprinter cupsd dbus; do
    pid=$(pid_of $name) || continue
    if alive "$pid"; then kill "$pid"
      wait_until 10000 sh -c "! ps -o stat= -p $pid | grep -qv '^Z'" || kill -9 "$pid" 2>/dev/null || true
      echo "harness: stopped $name ($pid)" >&2
    fi
    rm -f "$D/pids/$name"
  done
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  status) for n in dbus cupsd ippeveprinter; do running $n && echo "$n: pid $(pid_of $n)" || echo "$n: stopped"; done ;;
  *) echo "usage: $0 start|stop|status|env" >&2; exit 2 ;;
esac
