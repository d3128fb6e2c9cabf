#!/usr/bin/env bash
# Prints the plot on a real printer: starts CUPS (there is no systemd here), adds a cups-pdf
# printer as the default, clicks Print in the window and checks that a one-page PDF
# arrives. Needs root and the cups packages; exits 77 (skipped) without them. Stops the
# cupsd it started and removes the printer it added.
set -u
gui_tests="$1"
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ]; then
  echo "printer test skipped: needs root, cups and printer-driver-cups-pdf"
  exit 77
fi
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "printer test skipped: no cups-pdf backend"; exit 77; }

started=0
if ! pgrep -x cupsd > /dev/null; then
  /usr/sbin/cupsd || exit 1
  started=1
fi
added=0
cleanup() {
  [ "$added" = 1 ] && lpadmin -x WCLUSTER_PDF 2>/dev/null
  if [ "$started" = 1 ]; then pkill -x cupsd; fi
}
trap cleanup EXIT
for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.1; done
previous_default="$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')"
lpadmin -p WCLUSTER_PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null || exit 1
added=1
lpadmin -d WCLUSTER_PDF
out="$HOME/PDF"
mkdir -p "$out"
WCLUSTER_PRINTER_TEST=1 WCLUSTER_PRINTER_OUT="$out" QT_QPA_PLATFORM=offscreen \
  "$gui_tests" --gtest_filter=MainWindow.PrintsToTheDefaultPrinter
status=$?
[ -n "$previous_default" ] && lpadmin -d "$previous_default" 2>/dev/null
exit $status
