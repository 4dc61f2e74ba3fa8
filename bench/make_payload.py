#!/usr/bin/env python3
"""Writes a benchmark payload: either one large file of mixed compressible data, or many small
files in folders. Deterministic: the same arguments always give the same bytes.
usage: make_payload.py big DIR MIB | small DIR COUNT"""
import os
import random
import sys

WORDS = ("setup archive install folder version data file program window page registry entry "
         "shortcut uninstall stream volume record checksum").split()


def mixed_chunk(rng, size):
    # About half text-like (compresses well), a quarter repeated binary, a quarter random.
    kind = rng.randrange(4)
    if kind < 2:
        out = bytearray()
        while len(out) < size:
            out += (" ".join(rng.choice(WORDS) for _ in range(12)) + "\r\n").encode()
        return bytes(out[:size])
    if kind == 2:
        pattern = bytes(rng.randrange(256) for _ in range(256))
        return (pattern * (size // 256 + 1))[:size]
    return rng.randbytes(size)


def big(folder, mib):
    rng = random.Random(1)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "big.dat"), "wb") as f:
        for _ in range(mib * 16):
            f.write(mixed_chunk(rng, 65536))


def small(folder, count):
    rng = random.Random(2)
    for i in range(count):
        sub = os.path.join(folder, "dir%03d" % (i // 200))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "file%05d.txt" % i), "wb") as f:
            f.write(mixed_chunk(rng, rng.randrange(100, 4000)))


if __name__ == "__main__":
    if sys.argv[1] == "big":
        big(sys.argv[2], int(sys.argv[3]))
    else:
        small(sys.argv[2], int(sys.argv[3]))
