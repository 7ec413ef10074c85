#!/usr/bin/env python3
"""Runs one engine of a bench/match.sh match and records how it ended:
xboard takes an engine that died for one that lost on time, so the exit
status is written to a file for the report. Signals from xboard (the
protocol's SIGINT, the SIGTERM at the end) are passed on to the engine.

Usage: match_wrap.py STATUS_FILE LABEL COMMAND [ARGUMENTS...]"""
import signal
import subprocess
import sys
import time

status_file, label, command = sys.argv[1], sys.argv[2], sys.argv[3:]
# Started with default signal handling whatever this process inherited, so
# an engine that relies on SIGINT gets it.
engine = subprocess.Popen(command, restore_signals=True,
                          preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
# The last signal passed on is recorded with the status: an engine that
# ends on xboard's SIGTERM after "quit" ended as xboard asked.
passed_on = ["none"]


def pass_on(sig, frame):
    passed_on[0] = signal.Signals(sig).name
    engine.send_signal(sig)


for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, pass_on)
status = engine.wait()
code = status if status >= 0 else 128 - status
with open(status_file, "a") as f:
    f.write(f"{time.time():.3f} {label} exit {code} signal {passed_on[0]}\n")
sys.exit(code)
