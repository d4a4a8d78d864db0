"""Timing of our commands against their peers, for the benchmarks' run.sh scripts.

Each pair is run in rounds, both sides pinned to the same CPUs, the order alternating from round
to round so that a slower stretch of a shared machine falls on both alike. A round gives one
ratio (ours / peer, in wall time) and one in CPU time; the report gives the median of each with
its range, and the best wall times. The peak memory of a command is its largest resident set over the rounds (of the
largest of its processes, as getrusage reports children).
"""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def pick_cpus(count=2):
    """`count` CPUs this process may run on: QOR_BENCH_CPUS ("3,5") where set, else the last ones
    of the affinity set (the first ones are where most other work lands)."""
    wanted = os.environ.get("QOR_BENCH_CPUS")
    if wanted:
        return sorted(int(c) for c in wanted.split(","))
    allowed = sorted(os.sched_getaffinity(0))
    return allowed[-count:]


class Command:
    """A shell command with an untimed preparation run before every timing."""

    def __init__(self, text, prep=None, cwd=None):
        self.text, self.prep, self.cwd = text, prep, cwd


def timed(cmd, cpus):
    """Runs `cmd` (a Command) pinned to `cpus`: (wall seconds, CPU seconds, peak resident kB).

    The command runs under /usr/bin/time: a child forked from this interpreter would report the
    interpreter's own resident set as its peak, which survives the exec. CPU time (user and
    system, of every process of the command) is less disturbed by other work on a shared machine
    than the wall time is."""
    if cmd.prep:
        subprocess.run(cmd.prep, shell=True, check=True, cwd=cmd.cwd)
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report.name, "/bin/sh", "-c",
                               "set -e; " + cmd.text],
                              cwd=cmd.cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit("failed (exit %d): %s\n%s" % (proc.returncode, cmd.text, proc.stderr.decode(errors="replace")))
        peak, user, system = report.read().split()[-3:]
        return seconds, float(user) + float(system), int(peak)


class Result:
    def __init__(self, name):
        self.name = name
        self.ours, self.peer, self.ratios = [], [], []
        self.cpu_ratios = []
        self.ours_rss = self.peer_rss = 0

    def median_ratio(self):
        return statistics.median(self.ratios)

    def line(self):
        r, c = sorted(self.ratios), sorted(self.cpu_ratios)
        return "%-38s %9.3f %9.3f %7.3f  [%.3f .. %.3f]  %7.3f  [%.3f .. %.3f]" % (
            self.name, min(self.ours), min(self.peer), self.median_ratio(), r[0], r[-1],
            statistics.median(c), c[0], c[-1])


HEADER = "%-38s %9s %9s %7s  %-16s  %7s  %s" % ("", "ours s", "peer s", "ratio", "(range)", "cpu", "(range)")


def compare(name, ours, peer, runs, cpus):
    """Times `ours` against `peer` (Commands) over `runs` alternating rounds."""
    res = Result(name)
    for r in range(runs):
        order = (("ours", ours), ("peer", peer)) if r % 2 == 0 else (("peer", peer), ("ours", ours))
        got = {}
        for side, cmd in order:
            got[side] = timed(cmd, cpus)
        res.ours.append(got["ours"][0])
        res.peer.append(got["peer"][0])
        res.ours_rss = max(res.ours_rss, got["ours"][2])
        res.peer_rss = max(res.peer_rss, got["peer"][2])
        res.ratios.append(got["ours"][0] / got["peer"][0])
        res.cpu_ratios.append(got["ours"][1] / max(got["peer"][1], 0.01))
    print(res.line(), flush=True)
    return res


def quote(path):
    return shlex.quote(str(path))
