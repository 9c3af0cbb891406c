#!/bin/sh
# Makes the tests' Wine prefix and starts the one wineserver that serves
# every test of the run, ended by the cleanup after them.
#
#   wineprefix.sh WINE WINESERVER           with WINEPREFIX set
#
# Left to itself, wineserver ends a moment after its last program, and a
# program that starts in that moment is dropped before it runs ("wine
# client error:0: recvmsg: Connection reset by peer"): seen once in a
# whole Windows run, in a test that got no output at all. One server kept
# for the run has no such moment between tests.
#
# The server and the prefix's services that wineboot starts live on after
# this script: started here with their output in a log, they hold none of
# the test runner's pipes, which would keep the runner waiting for them.
set -eu
wine=$1
wineserver=$2
log=$WINEPREFIX.log
mkdir -p "$WINEPREFIX"
# A server left by a run stopped before its cleanup is ended first.
"$wineserver" -k 2>/dev/null && "$wineserver" -w || true
if ! { "$wineserver" -p && "$wine" wineboot --init; } </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
