#!/usr/bin/env python3
"""Packing speed and size of one large file: qorpack create at levels 1, 3 and 5 against
zstd -3, gzip -6 and xz -6 (all on one thread).

  pack.py QORPACK FILE WORK [--runs 5]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import pairs  # noqa: E402
from pairs import Command, quote  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qorpack")
    ap.add_argument("file")
    ap.add_argument("work")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    cpus = pairs.pick_cpus(2)
    q = quote(os.path.abspath(a.qorpack))
    src = os.path.abspath(a.file)
    folder, name = quote(os.path.dirname(src)), quote(os.path.basename(src))
    W = quote(a.work)
    raw = os.path.getsize(src)

    def ours(level):
        out = "%s/l%d.qor" % (W, level)
        return Command("%s create -q -j 1 -l %d %s -C %s %s" % (q, level, out, folder, name), prep="rm -f " + out)

    def peer(tool):
        out = "%s/peer.%s" % (W, tool.split()[0])
        return Command("%s -c %s > %s" % (tool, quote(src), out), prep="rm -f " + out)

    print("%s: %d bytes; pinned to CPUs %s, %d alternating rounds; ratio = our time / the peer's" %
          (src, raw, ",".join(map(str, cpus)), a.runs))
    print(pairs.HEADER)
    goals = [
        (3, "gzip -6", 1.0, "at most 0.80 of its size"),
        (1, "zstd -3 -T1", 2.0, "at most gzip -6's size"),
        (5, "xz -6 -T1", 1.0, ""),
    ]
    sizes = {}
    for level, tool, goal, size_goal in goals:
        res = pairs.compare("level %d / %s  (goal %.1f)" % (level, tool, goal), ours(level), peer(tool), a.runs, cpus)
        sizes["level %d" % level] = os.path.getsize(os.path.join(a.work, "l%d.qor" % level))
        sizes[tool] = os.path.getsize(os.path.join(a.work, "peer." + tool.split()[0]))
        print("    %.1f MB/s against %.1f MB/s" % (raw / min(res.ours) / 1e6, raw / min(res.peer) / 1e6))
    gz = sizes["gzip -6"]
    print("\nsizes (bytes, and against gzip -6):")
    for k, v in sizes.items():
        print("  %-12s %10d  %.4f" % (k, v, v / gz))
    print("goals: level 3 at most 0.80 of gzip -6 (%.4f), level 1 at most 1.0 (%.4f)" %
          (sizes["level 3"] / gz, sizes["level 1"] / gz))


if __name__ == "__main__":
    main()
