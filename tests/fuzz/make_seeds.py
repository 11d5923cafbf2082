#!/usr/bin/env python3
"""Writes the seed corpora of the binary fuzz targets (corpus/dispatch, corpus/indicator,
corpus/texts). The targets read their choices with FuzzedDataProvider: numbers and flags from the
end of the input, byte runs from the front; the seeds are laid out the same way."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def tail(*values):
    """Numbers as FuzzedDataProvider takes them: each from the end, most significant byte first."""
    out = b""
    for value, width in values:
        out = value.to_bytes(width, "little") + out
    return out


def dispatch(event, logging, kluid, index, sub, dat=b"", length=0, confirmed=1, result=0, block=b""):
    if event == 0:
        record = struct.pack("<IB3xI", kluid, index, sub)
    elif event <= 2:
        record = struct.pack("<IIB3xI8sB3x", confirmed, kluid, index, sub, dat, length)
    else:
        record = struct.pack("<IB3xI8sB3xI", kluid, index, sub, dat, length, result)
    return block + record + tail((event, 1), (logging, 1), (0, 1), (0, 1), (7, 4), (len(block), 1))


SCALE = 0xC8010007
seeds = {
    "read_ind_shared": dispatch(0, 1, SCALE, 7, 0),
    "read_ind_unknown": dispatch(0, 1, SCALE, 3, 3),
    "write_ind_uint32": dispatch(1, 1, SCALE, 111, 1, b"\x01\x02\x03\x04", 4),
    "write_ind_wrong_len": dispatch(1, 0, SCALE, 110, 1, b"\x01\x02\x03", 3),
    "write_ind_block": dispatch(1, 1, SCALE, 119, 2, b"abcdefgh", 8, 0),
    "send_ind_byte7": dispatch(2, 1, 0, 107, 1, b"1234567", 7, 0),
    "read_conf_real32": dispatch(3, 1, SCALE, 117, 1, b"\x00\x00\xc0\x3f", 4),
    "read_conf_error": dispatch(3, 1, SCALE, 111, 1, result=20),
    "read_conf_block": dispatch(3, 1, SCALE, 119, 1, b"ABCDEFGH", 8),
    "write_conf_block": dispatch(4, 1, SCALE, 119, 1, b"ABCDEFGH", 8, block=bytes(range(20))),
    "write_conf_byte0": dispatch(4, 0, SCALE, 101, 1, result=20),
    "send_conf_int64": dispatch(5, 1, 0, 116, 1, b"\xff" * 8, 8),
}
for name, data in seeds.items():
    write("dispatch", name, data)

# Indicator: the bytes first, then the chunk sizes, their count and the locale from the end.
def indicator(payload, comma, chunks):
    values = [(int(comma), 1), (len(chunks) - 1, 1)] + [(c - 1, 1) for c in chunks]
    return payload + tail(*values)

write("indicator", "replies", indicator(b"12.5\r-0.04\r 3e2 \r\r", False, [3, 5]))
write("indicator", "crlf_comma", indicator(b"12,5\r\n13,5\r\n1.5\r", True, [1]))
write("indicator", "overlong", indicator(b"1" * 1100 + b"\r7\r", False, [64, 7]))
# Over 2048 bytes, so that the fuzzer's length limit starts above it: two lines past the limit.
write("indicator", "two_overlong",
      indicator(b"2" * 1100 + b"\r" + b"3" * 1100 + b"\r5\r", False, [100, 200]))
write("indicator", "exponents", indicator(b"1e400\r1e-400\r+.5\r5.\r-0\r", False, [2]))

# Texts: any bytes; a few shapes of values.
write("texts", "zeros", bytes(80))
write("texts", "ones", b"\xff" * 80)
write("texts", "mixed", bytes(range(0, 240, 3)))
