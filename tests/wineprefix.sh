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
# The prefix is made (or brought up to date) under a server of its own,
# which is let end: kept on from there, a prefix made new lost Ctrl+C
# typed in a terminal after the unit tests had run. The run's server then
# starts the prefix's services anew. Server and services live on after
# this script: started here with their output in a log, they hold none of
# the test runner's pipes, which would keep the runner waiting for them.
set -eu
wine=$1
wineserver=$2
log=$WINEPREFIX.log
# A server left by a run stopped before its cleanup is ended first.
"$wineserver" -k 2>/dev/null && "$wineserver" -w || true
if ! { "$wine" wineboot --init && "$wineserver" -w &&
       "$wineserver" -p && "$wine" wineboot; } </dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
