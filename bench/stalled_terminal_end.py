#!/usr/bin/env python3
"""How long a program takes to end after a break signal while its terminal
takes no output (a stopped ssh, a paused terminal). Goal: within 1 s.

  bench/stalled_terminal_end.py [PROBE] [RUNS] [SIGNAL]

PROBE is the test probe of the build (build/bin/klopf_probe), which writes
numbers without end in a pseudo-terminal; once it runs, nothing more is read
from the terminal, so its writes find no room. After a second the signal
(TERM by default) is sent and the time until the process has ended taken.
Prints each run's figure and the largest, with the load average.
"""
import os
import pty
import select
import signal
import sys
import time


def one_run(probe, number):
    pid, master = pty.fork()
    if pid == 0:
        os.environ.update({"KLOPF_DISPLAY": "terminal", "TERM": "xterm"})
        for name in ("KLOPF_SCRIPT", "KLOPF_RECORD", "KLOPF_ADAPTER"):
            os.environ.pop(name, None)
        os.chdir(os.path.dirname(probe))
        os.execv(probe, [probe, "write_loop"])
    # Read for a second while it starts and takes the terminal, then stop.
    until = time.monotonic() + 1.0
    while time.monotonic() < until:
        readable, _, _ = select.select([master], [], [], 0.05)
        if readable:
            try:
                os.read(master, 65536)
            except OSError:
                break
    time.sleep(1.0)  # the terminal's buffer fills up and the writes wait
    sent = time.monotonic()
    os.kill(pid, number)
    while os.waitpid(pid, os.WNOHANG)[0] == 0:
        time.sleep(0.002)
    ended = time.monotonic() - sent
    os.close(master)
    return ended


def main():
    probe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/klopf_probe")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    number = getattr(signal, "SIG" + (sys.argv[3] if len(sys.argv) > 3 else "TERM"))
    load = os.getloadavg()
    times = [one_run(probe, number) for _ in range(runs)]
    print("signal to end, s: " + " ".join("%.3f" % t for t in times))
    print("largest %.3f s (goal 1 s), load average %.2f %.2f %.2f" % ((max(times),) + load))
    return 0 if max(times) < 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
