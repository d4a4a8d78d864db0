#!/usr/bin/env python3
"""Many small files: qorpack create, test and extract against tar and zstd, stored extraction
against cp -r, and the peak memory of each, at several tree sizes.

  scale.py QORPACK SCRATCH [--counts 1000,10000,100000] [--runs 5]

Trees of 1-4 KB files (slices of the machine's C headers at pseudo-random places, the same bytes
on every run) are made once under SCRATCH/tree-N and kept for the next run; archives and
extracted copies go to SCRATCH/work and are removed at the end.
"""
import argparse
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import pairs  # noqa: E402
from pairs import Command, quote  # noqa: E402

TREE_VERSION = "1"  # change when the generator changes, so that old trees are made again
FILES_PER_FOLDER = 100
FOLDERS_PER_GROUP = 100


def source_text(limit=8 << 20):
    """Up to `limit` bytes of C headers, in name order."""
    chunks, total = [], 0
    for folder, dirs, names in os.walk("/usr/include"):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.endswith(".h") or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                b = f.read()
            chunks.append(b)
            total += len(b)
            if total >= limit:
                return b"".join(chunks)
    if total < 1 << 20:
        sys.exit("too few C headers under /usr/include to make the trees from")
    return b"".join(chunks)


def make_tree(dest, count, text):
    stamp = os.path.join(dest, ".complete-v" + TREE_VERSION)
    if os.path.exists(stamp):
        return
    print("making %d files under %s (once)" % (count, dest), flush=True)
    shutil.rmtree(dest, ignore_errors=True)
    rng = random.Random(count)
    made = None
    for i in range(count):
        folder = os.path.join(dest, "g%03d" % (i // (FILES_PER_FOLDER * FOLDERS_PER_GROUP)),
                              "d%02d" % (i // FILES_PER_FOLDER % FOLDERS_PER_GROUP))
        if folder != made:
            os.makedirs(folder, exist_ok=True)
            made = folder
        size = rng.randint(1024, 4096)
        at = rng.randrange(len(text) - size)
        with open(os.path.join(folder, "f%07d.h" % i), "wb") as f:
            f.write(text[at:at + size])
    open(stamp, "w").close()


def tree_bytes(root):
    total = 0
    for folder, _, names in os.walk(root):
        for name in names:
            total += os.path.getsize(os.path.join(folder, name))
    return total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("qorpack")
    ap.add_argument("scratch")
    ap.add_argument("--counts", default="1000,10000,100000")
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    counts = [int(c) for c in a.counts.split(",")]
    cpus = pairs.pick_cpus(2)
    q = quote(os.path.abspath(a.qorpack))
    scratch = os.path.abspath(a.scratch)
    work = os.path.join(scratch, "work")
    text = source_text()
    print("pinned to CPUs %s, %d alternating rounds; ratio = our time / the peer's" %
          (",".join(map(str, cpus)), a.runs))

    memory = {}  # count -> {command: kB}
    for count in counts:
        tree = os.path.join(scratch, "tree-%d" % count)
        make_tree(tree, count, text)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        T, W = quote(tree), quote(work)
        out = quote(os.path.join(work, "out"))
        fresh_out = "rm -rf %s && mkdir %s" % (out, out)
        print("\n== %d files, %d bytes ==" % (count, tree_bytes(tree)))
        print(pairs.HEADER)
        peer_create = Command("tar -cf - -C %s . | zstd -3 -q -c > %s/a.tar.zst" % (T, W), prep="rm -f %s/a.tar.zst" % W)
        results = {
            "create": pairs.compare("create / tar|zstd -3  (goal 2)",
                                    Command("%s create -q %s/a.qor -C %s ." % (q, W, T), prep="rm -f %s/a.qor" % W),
                                    peer_create, a.runs, cpus),
            "create solid": pairs.compare("create --solid / tar|zstd -3",
                                          Command("%s create -q --solid %s/s.qor -C %s ." % (q, W, T),
                                                  prep="rm -f %s/s.qor" % W),
                                          peer_create, a.runs, cpus),
            "test": pairs.compare("test / zstd -t  (goal 1.5)",
                                  Command("%s test -q %s/a.qor" % (q, W)),
                                  Command("zstd -t -q %s/a.tar.zst" % W), a.runs, cpus),
            "extract": pairs.compare("extract / zstd -d|tar -x  (goal 1.5)",
                                     Command("%s extract -q -C %s %s/a.qor" % (q, out, W), prep=fresh_out),
                                     Command("zstd -d -q -c %s/a.tar.zst | tar -x -C %s" % (W, out), prep=fresh_out),
                                     a.runs, cpus),
        }
        pairs.timed(Command("%s create -q -m store %s/st.qor -C %s ." % (q, W, T)), cpus)
        results["stored extract"] = pairs.compare(
            "stored extract / cp -r  (goal 1.3)",
            Command("%s extract -q -C %s %s/st.qor" % (q, out, W), prep=fresh_out),
            Command("cp -r %s %s/t" % (T, out), prep=fresh_out), a.runs, cpus)
        sizes = {n: os.path.getsize(os.path.join(work, n)) for n in ("a.qor", "s.qor", "a.tar.zst")}
        print("sizes: archive %d, solid %d, tar.zst %d bytes (%.3f, %.3f of it)" % (
            sizes["a.qor"], sizes["s.qor"], sizes["a.tar.zst"],
            sizes["a.qor"] / sizes["a.tar.zst"], sizes["s.qor"] / sizes["a.tar.zst"]))
        print("peak memory (MB):     " + "  ".join("%s %.1f (peer %.1f)" % (k, r.ours_rss / 1024, r.peer_rss / 1024)
                                               for k, r in results.items()))
        memory[count] = {k: r.ours_rss for k, r in results.items()}
    shutil.rmtree(work, ignore_errors=True)

    if len(counts) > 1:
        lo, hi = counts[0], counts[-1]
        print("\n== peak memory growth from %d to %d files (goal: none) ==" % (lo, hi))
        for k in memory[lo]:
            grow = (memory[hi][k] - memory[lo][k]) * 1024 / (hi - lo)
            print("%-16s %8.1f MB -> %8.1f MB   %+8.1f bytes a file" % (k, memory[lo][k] / 1024, memory[hi][k] / 1024, grow))
    print("\nthe trees stay in %s for the next run (remove them with rm -rf)" % scratch)


if __name__ == "__main__":
    main()
