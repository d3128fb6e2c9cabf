#!/usr/bin/env bash
# Prints the plot on real CUPS printers: starts a CUPS server of its own (its own folders
# and socket, so neither the machine's printers nor another test run are touched), with a
# cups-pdf printer and a printer whose backend always fails, and runs the window's printer
# tests against it: a page printed, a job the printer refuses, a job that fails. Needs root
# and the cups packages; exits 77 (skipped) without them. Stops the cupsd it started.
set -u
gui_tests="$1"
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || ! command -v lpadmin > /dev/null; then
  echo "printer test skipped: needs root, cups and printer-driver-cups-pdf"
  exit 77
fi
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -x /usr/lib/cups/backend/cups-pdf ] && [ -f "$ppd" ] ||
  { echo "printer test skipped: no cups-pdf backend"; exit 77; }

work="$(mktemp -d)"
chmod 755 "$work"  # the filters run as the lp user
mkdir -p "$work/etc" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/home" \
  "$work/lib/backend"
for part in cgi-bin daemon driver filter monitor notifier; do
  ln -s "/usr/lib/cups/$part" "$work/lib/$part"
done
ln -s /usr/lib/cups/backend/cups-pdf "$work/lib/backend/cups-pdf"
# A printer that jams on every job.
cat > "$work/lib/backend/wcfail" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct wcfail "Unknown" "Always failing test printer"'; exit 0; fi
cat > /dev/null
echo "ERROR: Paper jam in tray 2" >&2
exit 1
BACKEND
chmod 700 "$work/lib/backend/wcfail"
cat > "$work/cups-files.conf" <<CONF
ServerRoot $work/etc
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
ServerBin $work/lib
TempDir $work/spool/tmp
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
SystemGroup root
CONF
cat > "$work/cupsd.conf" <<CONF
Listen $work/cups.sock
LogLevel info
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
/usr/sbin/cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" &
cupsd=$!
cleanup() {
  kill "$cupsd" 2> /dev/null
  wait "$cupsd" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export CUPS_SERVER="$work/cups.sock"
for _ in $(seq 100); do lpstat -r 2> /dev/null | grep -q "is running" && break; sleep 0.1; done
lpstat -r 2> /dev/null | grep -q "is running" || { echo "cupsd did not start:"; cat "$work/log/error_log"; exit 1; }
lpadmin -p WCLUSTER_PDF -E -v cups-pdf:/ -P "$ppd" || exit 1
lpadmin -p WCLUSTER_JAM -E -v wcfail:/ -P "$ppd" -o printer-error-policy=abort-job || exit 1

# cups-pdf writes into the PDF folder of the job's user.
out="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
mkdir -p "$out"
status=0
run_case() {
  lpadmin -d "$1" || return 1
  HOME="$work/home" WCLUSTER_PRINTER_TEST="$2" WCLUSTER_PRINTER_OUT="$out" \
    QT_QPA_PLATFORM=offscreen "$gui_tests" --gtest_filter=Printing.OnARealPrinter || status=1
}
run_case WCLUSTER_PDF prints
cupsreject -r "Out of toner" WCLUSTER_PDF
run_case WCLUSTER_PDF refused
run_case WCLUSTER_JAM fails
[ "$status" = 0 ] || { echo "cupsd's log:"; tail -n 30 "$work/log/error_log"; }
exit $status
