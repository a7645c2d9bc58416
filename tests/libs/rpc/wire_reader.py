#!/usr/bin/python3
# An outside reader of the remote-procedure messages and the table streams, written from
# libs/platform/rpc/WIRE-FORMAT.md alone (struct, zlib, uuid): it takes the page, turns every
# ```wire block into its bytes and prints, one line each, the hex of the bytes and the
# message decoded as JSON.
import datetime
import json
import re
import struct
import sys
import uuid
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("unexpected end at byte %d" % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))[0]

    def text(self):
        return self.take(self.unpack("I")).decode("utf-8", "replace")

    def blob(self):
        return self.take(self.unpack("I"))

    def end(self):
        if self.pos != len(self.data):
            raise ValueError("trailing bytes at %d" % self.pos)


# --- table data and deltas -------------------------------------------------------------

def column_value(r, kind):
    if kind in (1, 2):
        return r.text()
    if kind == 3:
        return r.unpack("i")
    if kind == 4:
        return r.unpack("b")
    if kind == 5:
        ms = r.unpack("q")
        when = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(milliseconds=ms)
        return when.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (ms % 1000)
    if kind == 6:
        return r.blob().hex()
    if kind == 7:
        return r.unpack("B") != 0
    if kind == 8:
        return r.unpack("d")
    if kind == 9:
        return r.unpack("q")
    raise ValueError("unknown column type %d" % kind)


def fields(r):
    out = []
    for _ in range(r.unpack("H")):
        f = {"name": r.text(), "type": r.unpack("B"), "size": r.unpack("i"), "flags": r.unpack("B"), "label": r.text()}
        f["default"] = column_value(r, f["type"]) if r.unpack("B") else None
        out.append(f)
    return out


def row(r, cols):
    nulls = r.take((len(cols) + 7) // 8)
    return [None if nulls[i // 8] >> (i % 8) & 1 else column_value(r, c["type"]) for i, c in enumerate(cols)]


def stream(data):
    r = Reader(data)
    magic = r.take(4).decode("ascii")
    if r.unpack("B") != 1:
        raise ValueError("unknown stream version")
    out = {"stream": magic}
    if magic in ("MLTL", "MLDS"):
        out["items"] = [stream(r.blob()) for _ in range(r.unpack("I"))]
    elif magic == "MLTD":
        out["table"] = r.text()
        out["fields"] = fields(r)
        out["rows"] = [row(r, out["fields"]) for _ in range(r.unpack("I"))]
    elif magic == "MLDL":
        out["table"] = r.text()
        out["fields"] = fields(r)
        out["changes"] = []
        for _ in range(r.unpack("I")):
            c = {"recId": r.unpack("Q"), "kind": r.unpack("B"), "status": r.unpack("B"), "message": r.text()}
            c["old"] = row(r, out["fields"]) if r.unpack("B") else None
            c["new"] = row(r, out["fields"]) if r.unpack("B") else None
            out["changes"].append(c)
    else:
        raise ValueError("unknown stream " + magic)
    r.end()
    return out


# --- messages ---------------------------------------------------------------------------

def value(r):
    t = r.unpack("B")
    if t == 0:
        return None
    if t == 1:
        b = r.unpack("B")
        if b > 1:
            raise ValueError("bad Boolean")
        return {"Boolean": b == 1}
    if t == 2:
        return {"Integer": r.unpack("i")}
    if t == 3:
        return {"Int64": r.unpack("q")}
    if t == 4:
        return {"Double": r.unpack("d")}
    if t == 5:
        return {"DateTime": r.unpack("d")}
    if t == 6:
        return {"WideString": r.text()}
    if t == 7:
        return {"Utf8String": r.text()}
    if t == 8:
        data = r.blob()
        return {"Binary": stream(data) if data[:4] in (b"MLTL", b"MLDS", b"MLTD", b"MLDL") else data.hex()}
    if t == 9:
        return {"Guid": str(uuid.UUID(bytes=r.take(16)))}
    if t == 10:
        name = r.text()
        return {"Array": name, "items": [value(r) for _ in range(r.unpack("I"))]}
    if t == 11:
        name = r.text()
        return {"Struct": name, "fields": {r.text(): value(r) for _ in range(r.unpack("I"))}}
    raise ValueError("unknown type byte %d" % t)


def message(data):
    magic, kind, flags, reserved, stored, size = struct.unpack("<4sBBHII", data[:16])
    if magic != b"MLR1" or stored != len(data) - 16 or reserved != 0:
        raise ValueError("bad header")
    body = zlib.decompress(data[16:]) if flags & 1 else data[16:]
    if len(body) != size:
        raise ValueError("bad body size")
    r = Reader(body)
    out = {"kind": kind, "client": str(uuid.UUID(bytes=r.take(16))), "library": r.text(), "interface": r.text(),
           "name": r.text()}
    if kind == 3:
        out["message"] = r.text()
    out["params"] = {r.text(): value(r) for _ in range(r.unpack("I"))}
    r.end()
    return out


def block_bytes(block):
    data = b""
    for line in block.splitlines():
        for token in re.findall(r'"[^"]*"|\b[0-9A-Fa-f]{2}\b', line.split("#")[0]):
            data += token[1:-1].encode("utf-8") if token.startswith('"') else bytes.fromhex(token)
    return data


for block in re.findall(r"```wire\n(.*?)```", open(sys.argv[1], encoding="utf-8").read(), re.S):
    data = block_bytes(block)
    print(data.hex(), json.dumps(message(data), sort_keys=True))
