#!/usr/bin/env python3
"""Builds the benchmark inputs from files of this machine, the same bytes for every peer.

  corpus.py tar DEST.tar      the LZ decode corpus: a tar of C headers of /usr/include (19 MB),
                              license and copyright texts of /usr/share (8 MB) and ELF executables
                              of /usr/bin (15 MB), whole files in name order
  corpus.py payload DIR       the installer payload: the C++ standard headers of the newest
                              /usr/include/c++/N and two large executables of /usr/bin (about 26 MB)
"""
import os
import shutil
import sys
import tarfile


def files_under(root, keep):
    out = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            if keep(path):
                out.append(path)
    return sorted(out)


def up_to(paths, limit):
    picked, total = [], 0
    for path in paths:
        size = os.path.getsize(path)
        if total + size <= limit:
            picked.append(path)
            total += size
    return picked


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def build_tar(dest):
    mb = 1 << 20
    groups = [
        up_to(files_under("/usr/include", lambda p: p.endswith(".h")), 19 * mb),
        up_to(files_under("/usr/share", lambda p: os.path.basename(p) == "copyright"
                          or "/common-licenses/" in p), 8 * mb),
        up_to(files_under("/usr/bin", is_elf), 15 * mb),
    ]
    with tarfile.open(dest, "w", format=tarfile.GNU_FORMAT) as tar:
        for group in groups:
            for path in group:
                info = tar.gettarinfo(path, arcname=path.lstrip("/"))
                info.mtime, info.uid, info.gid, info.uname, info.gname = 0, 0, 0, "", ""
                with open(path, "rb") as f:
                    tar.addfile(info, f)


def build_payload(dest):
    versions = sorted((d for d in os.listdir("/usr/include/c++") if d.isdigit()), key=int)
    if not versions:
        sys.exit("no C++ standard headers under /usr/include/c++")
    shutil.copytree(os.path.join("/usr/include/c++", versions[-1]), os.path.join(dest, "include"),
                    symlinks=False)
    # Two large executables: named ones where present, else the two largest under 12 MB.
    wanted = [p for p in ("/usr/bin/gdb", "/usr/bin/perl") if is_elf(p)]
    if len(wanted) < 2:
        sizes = sorted(((os.path.getsize(p), p) for p in files_under("/usr/bin", is_elf)
                        if os.path.getsize(p) < 12 << 20), reverse=True)
        wanted = [p for _, p in sizes[:2]]
    os.makedirs(os.path.join(dest, "bin"), exist_ok=True)
    for path in wanted:
        shutil.copyfile(path, os.path.join(dest, "bin", os.path.basename(path)))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("tar", "payload"):
        sys.exit(__doc__)
    (build_tar if sys.argv[1] == "tar" else build_payload)(sys.argv[2])
