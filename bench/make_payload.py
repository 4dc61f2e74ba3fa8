#!/usr/bin/env python3
"""Writes a benchmark payload: one large file of mixed compressible data, many small files
(1 to 16 KB, 100 to a folder), or a mix of one large file and small files. Deterministic: the
same arguments always give the same bytes. With --zlib STREAM, a big payload's file is also
written as one zlib stream (level 6, as the benchmark's setups compress it) for the extraction
reference.
usage: make_payload.py big DIR MIB [--zlib STREAM] | small DIR COUNT | mix DIR MIB COUNT"""
import os
import random
import sys
import zlib

WORDS = ("setup archive install folder version data file program window page registry entry "
         "shortcut uninstall stream volume record checksum").split()
FILES_PER_FOLDER = 100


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


def big(path, mib, stream=None):
    rng = random.Random(1)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    packer = zlib.compressobj(6) if stream else None
    packed = open(stream, "wb") if stream else None
    with open(path, "wb") as f:
        for _ in range(mib * 16):
            chunk = mixed_chunk(rng, 65536)
            f.write(chunk)
            if packer:
                packed.write(packer.compress(chunk))
    if packer:
        packed.write(packer.flush())
        packed.close()


def small(folder, count, seed=2):
    rng = random.Random(seed)
    for i in range(count):
        sub = os.path.join(folder, "dir%03d" % (i // FILES_PER_FOLDER))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "file%05d.txt" % i), "wb") as f:
            f.write(mixed_chunk(rng, rng.randrange(1024, 16385)))


if __name__ == "__main__":
    kind, target = sys.argv[1], sys.argv[2]
    if kind == "big":
        stream = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--zlib" else None
        big(os.path.join(target, "big.dat"), int(sys.argv[3]), stream)
    elif kind == "small":
        small(target, int(sys.argv[3]))
    else:
        big(os.path.join(target, "big.dat"), int(sys.argv[3]))
        small(target, int(sys.argv[4]), seed=3)
