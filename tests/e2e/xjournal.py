"""Reads a Torvane journal from Python: its header, every record in order and
the save files' digests its end holds, so that a test can tell what a
recorded session did and which save files it left, and show the records
around a replay's divergence."""

import zlib

MAGIC = b"TVJOURN\n"
MASK = (1 << 64) - 1

# Door calls: tag -> name and the fields after depth and pump point, each
# "u" (unsigned), "s" (signed) or "t" (text).
DOOR_CALLS = {
    1: ("Created", "u"),
    2: ("Paint", "u"),
    3: ("CloseRequested", ""),
    4: ("Close", ""),
    5: ("MouseDown", "uuss"),
    6: ("Wheel", "us"),
    7: ("KeyPressed", "uu"),
    8: ("MenuOpening", "u"),
    9: ("SlotListOpening", "u"),
    10: ("MenuPicked", "u"),
    11: ("SlotPicked", "uu"),
    12: ("TimerFired", "u"),
    13: ("PadChanged", "uu"),
    14: ("DataFilesChanged", ""),
    15: ("SettingChanged", "uu"),
    16: ("DebugAction", "utt"),
}
# Answers of the ports with fixed fields. Comment, Windows and End have
# counted fields and are read apart.
ANSWERS = {
    64: ("Clock", "s"),
    65: ("Keys", "u"),
    66: ("Cursor", "uss"),
    67: ("Visible", "uu"),
    68: ("Result", "uu"),
    69: ("Point", "ss"),
    70: ("Query", "s"),
    72: ("Mounts", "t"),
    73: ("Audio", "u"),
    75: ("Settings", "uuuuuuu"),
}
COMMENT, WINDOWS, END = 71, 74, 127
PUMP_POINTS = ("Top", "TickMessages", "Delay", "Decoder", "Sound", "Modal")
FRAME_TIMER = 0


def digest(data):
    """The engine's 64-bit digest of bytes (journal::Digest)."""
    size = len(data)
    a = 0x9E3779B97F4A7C15 ^ size
    b = 0xC2B2AE3D27D4EB4F
    i = 0
    while i + 8 <= size:
        w = int.from_bytes(data[i:i + 8], "little")
        a = ((a ^ w) * 0xFF51AFD7ED558CCD) & MASK
        a = ((a << 31) | (a >> 33)) & MASK
        b = ((b + w) * 0xC4CEB9FE1A85EC53) & MASK
        i += 8
    tail = int.from_bytes(data[i:], "little")
    a = ((a ^ tail) * 0xFF51AFD7ED558CCD) & MASK
    h = a ^ (((b << 29) | (b >> 35)) & MASK)
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & MASK
    h ^= h >> 33
    return h


class Record:
    """One record: its name, its fields, and for a door call its depth, pump
    point and the frame tick it came in (counted as a replay counts them)."""

    def __init__(self, offset, tag, name, fields, depth=None, pump=None, tick=0):
        self.offset, self.tag, self.name, self.fields = offset, tag, name, fields
        self.depth, self.pump, self.tick = depth, pump, tick

    def __repr__(self):
        where = "" if self.depth is None else f" depth {self.depth} at {self.pump}"
        return f"@{self.offset} tick {self.tick} {self.name}{where} {self.fields}"


class _Bytes:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def byte(self):
        if self.pos >= len(self.data):
            raise ValueError(f"the journal is cut short (at byte {self.pos})")
        self.pos += 1
        return self.data[self.pos - 1]

    def unsigned(self):
        value = shift = 0
        while True:
            b = self.byte()
            value |= (b & 0x7F) << shift
            if not b & 0x80:
                return value
            shift += 7

    def signed(self):
        v = self.unsigned()
        return (v >> 1) ^ -(v & 1)

    def take(self, size):
        if self.pos + size > len(self.data):
            raise ValueError(f"the journal is cut short (at byte {self.pos})")
        self.pos += size
        return bytes(self.data[self.pos - size:self.pos])

    def text(self):
        return self.take(self.unsigned()).decode("utf-8", errors="replace")

    def fields(self, kinds):
        read = {"u": self.unsigned, "s": self.signed, "t": self.text}
        return [read[k]() for k in kinds]

    def digests(self):
        return {self.text(): (self.unsigned(), self.unsigned()) for _ in range(self.unsigned())}


class Journal:
    """A journal read whole: `format`, `build`, `data` and `saves` from the
    header (saves as name -> bytes), `records` in order, and `end` (name ->
    (size, digest)) once the session ended."""

    def __init__(self, path):
        with open(path, "rb") as f:
            raw = f.read()
        if not raw.startswith(MAGIC):
            raise ValueError(f"{path}: not a Torvane journal")
        head = _Bytes(raw, len(MAGIC))
        self.format = head.unsigned()
        self.build = head.text()
        self.data = head.digests()
        self.saves = {}
        for _ in range(head.unsigned()):
            name = head.text()
            size = head.unsigned()
            packed = head.take(head.unsigned())
            out = bytearray()
            i = 0
            while i < len(packed):
                if packed[i]:
                    out.append(packed[i])
                    i += 1
                else:
                    out += bytes(packed[i + 1])
                    i += 2
            if len(out) != size:
                raise ValueError(f"{name} unpacks to {len(out)} bytes, not {size}")
            self.saves[name] = bytes(out)
        header_end = head.pos
        self._header = raw[:header_end]
        # The records are offset from the header's end as the engine counts.
        stream = zlib.decompressobj().decompress(raw[header_end:])
        body = _Bytes(bytes(header_end) + stream, header_end)
        self._body = body.data
        self.records = []
        self.end = None
        tick = 0
        while body.pos < len(body.data):
            offset = body.pos
            tag = body.byte()
            if tag in DOOR_CALLS:
                name, kinds = DOOR_CALLS[tag]
                depth = body.unsigned()
                pump = PUMP_POINTS[body.unsigned()] if self.format >= 2 else None
                fields = body.fields(kinds)
                if name == "TimerFired" and fields[0] == FRAME_TIMER and depth == 0:
                    tick += 1
                self.records.append(Record(offset, tag, name, fields, depth, pump, tick))
            elif tag in ANSWERS:
                name, kinds = ANSWERS[tag]
                self.records.append(Record(offset, tag, name, body.fields(kinds), tick=tick))
            elif tag == COMMENT:
                result = body.signed()
                text = "".join(chr(body.unsigned()) for _ in range(body.unsigned()))
                self.records.append(Record(offset, tag, "Comment", [result, text], tick=tick))
            elif tag == WINDOWS:
                windows = [body.fields("ssssu") for _ in range(body.unsigned())]
                self.records.append(Record(offset, tag, "Windows", windows, tick=tick))
            elif tag == END:
                self.end = body.digests()
                self.records.append(Record(offset, tag, "End", sorted(self.end), tick=tick))
                break
            else:
                raise ValueError(f"a record of unknown kind {tag} (at byte {offset})")

    def door_calls(self, name=None):
        return [r for r in self.records
                if r.depth is not None and (name is None or r.name == name)]

    def write_changed(self, path, record, field_byte):
        """Writes this journal to `path` with the last byte of `record` (its
        last field, a small number) set to `field_byte`."""
        index = self.records.index(record)
        last = self.records[index + 1].offset - 1
        body = bytearray(self._body)
        body[last] = field_byte
        with open(path, "wb") as f:
            f.write(self._header + zlib.compress(bytes(body[len(self._header):])))

    def around(self, tick, before=12, after=12):
        """The records around the first one of frame tick `tick`, one a line."""
        first = next((i for i, r in enumerate(self.records) if r.tick >= tick),
                     len(self.records))
        chosen = self.records[max(0, first - before):first + after]
        return "\n".join(repr(r) for r in chosen)
