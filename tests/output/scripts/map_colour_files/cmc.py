# Mapping-colours files for the case: "show FILE" prints the records of a
# file (it must be 352 bytes: 11 records of red, green, blue and lightness
# as little-endian doubles); "make" writes the fixtures the case reads.
import math
import struct
import sys

NAMES = [f"State {i}" for i in range(10)] + ["Ambig"]


def pack(records):
    return b"".join(struct.pack("<4d", *r) for r in records)


def show(path):
    data = open(path, "rb").read()
    print(f"{path}: {len(data)} bytes")
    if len(data) != 352:
        return
    for i, name in enumerate(NAMES):
        r, g, b, light = struct.unpack_from("<4d", data, 32 * i)
        print(f"  {name:8} {r:g} {g:g} {b:g} lightness {light:g}")


def make():
    defaults = [(255, 0, 0), (0, 0, 255), (0, 255, 0), (140, 0, 20), (0, 180, 255), (255, 130, 60),
                (0, 20, 140), (0, 110, 0), (255, 120, 170), (160, 0, 170), (160, 160, 160)]
    shades = [(*c, 50.0) for c in defaults]
    shades[0] = (0, 0, 0, 100.0)  # all the way lighter: white
    shades[1] = (255, 128, 0, 0.0)  # all the way darker: black
    shades[2] = (100.7, 10, 20, 50.1)  # components truncated before the shift of 0.51
    shades[9] = (200, 50, 0, 25.0)  # shift -127.5, limited at 0
    shades[10] = (10, 100, 200, 60.0)  # shift +51
    open("shades.cmc", "wb").write(pack(shades))
    # Damaged files, all else (1, 2, 3) at lightness 50, so that any value
    # taken from them would show.
    other = [(1.0, 2.0, 3.0, 50.0)] * 11
    whole = pack(other)
    open("short.cmc", "wb").write(whole[:351])
    open("long.cmc", "wb").write(whole + b"\0")
    open("empty.cmc", "wb").write(b"")
    for name, entry, field, value in [("red256", 4, 0, 256.0), ("negative", 5, 1, -1.0), ("nan", 6, 2, math.nan),
                                      ("light", 10, 3, 100.5), ("inf", 7, 3, math.inf)]:
        records = [list(r) for r in other]
        records[entry][field] = value
        open(name + ".cmc", "wb").write(pack(records))


if sys.argv[1] == "show":
    show(sys.argv[2])
else:
    make()
