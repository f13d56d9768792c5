#!/usr/bin/env python3
"""Writes the ten factory presets into resources/presets/ from the table below.

Each file is one state tree in the framework's binary tree format, exactly as
the plug-in reads it: root "Beef" with one "PARAM" child per parameter, each
holding "id" and "value", followed by a "test" child that names no parameter.
A plain number is stored as a double, a quoted string as text. Run it from
anywhere; it rewrites the files and checks every size against the table.
"""

import pathlib
import struct

PARAMETER_IDS = ("depth", "feed", "freq", "lfomix", "mix", "onoff", "phase", "time", "trim", "waveshape", "sheen")
TEST_CHILD = ("test", "60.28999710083008")

# number, menu text, file size, then the stored values in PARAMETER_IDS order.
PRESETS = (
    (1, "Default", 456,
     (3, "0.0", 1, 0, 50, 1, "0.0", "0.0", "0.0", 0, 0)),
    (2, "Enhance That Pad", 468,
     (0.699999988079071, 7.529999732971191, 1.209999918937683, 9.779999732971191, 100, 1, 360, 0, "0.0", 0, 1)),
    (3, "Gentle Wobble", 460,
     (0.38999998569488525, 0, 5, 0, 100, 1, "0.0", "0.0", "0.0", 0, 1)),
    (4, "Ghostly Helicopter", 464,
     (1.6299999952316284, 0, 5, 100, 100, 1, 360, "0.0", "0.0", 0, 0)),
    (5, "Metallic Flange", 460,
     (3.9800000190734863, 68.0199966430664, 0.14999999105930328, 0, 100, 1, "0.0", "0.0", "0.0", 0, 0)),
    (6, "Mono Thickening Agent", 472,
     (8.179999351501465, 0, 0.5799999833106995, 7.149999618530273, 50.40999984741211, 1, 0, 2, 4.090000152587891, 0,
      0)),
    (7, "Stretched Resonace", 468,
     (2.2100000381469727, 67.76000213623047, 0.3999999761581421, 49.369998931884766, 100, 1, 0, 2, "0.0", 2, 0)),
    (8, "Tape Wobble", 456,
     (10, "0.0", 1.0099999904632568, 8.729999542236328, 100, 1, "0.0", "0.0", "0.0", 2, 0)),
    (9, "Vintage Vibe", 472,
     (1.649999976158142, 25.559999465942383, 1.2400000095367432, 26.19999885559082, 100, 1, 360, 1, 0, 1, 1)),
    (10, "Wide Chorus", 460,
     (3, "0.0", 1, 0, 100, 1, 360, "0.0", "0.0", 0, 0)),
)

MARKER_DOUBLE = 4
MARKER_TEXT = 5

PRESET_DIRECTORY = pathlib.Path(__file__).resolve().parent.parent / "resources" / "presets"


def file_name(number, name):
    return "%02d-%s" % (number, name.lower().replace(" ", "-"))


def compressed_int(value):
    assert value >= 0
    magnitude = value.to_bytes((value.bit_length() + 7) // 8, "little")
    return bytes([len(magnitude)]) + magnitude


def text(string):
    return string.encode("utf-8") + b"\0"


def value(stored):
    if isinstance(stored, str):
        payload = bytes([MARKER_TEXT]) + text(stored)
    else:
        # The plug-in stores parameter values widened from 32-bit floats, so
        # every number in the table must be one of those.
        as_float = struct.unpack("<f", struct.pack("<f", stored))[0]
        assert as_float == float(stored), "%r is not a 32-bit float" % stored
        payload = bytes([MARKER_DOUBLE]) + struct.pack("<d", float(stored))
    return compressed_int(len(payload)) + payload


def tree(type_name, properties, children=()):
    data = text(type_name) + compressed_int(len(properties))
    for name, stored in properties:
        data += text(name) + value(stored)
    data += compressed_int(len(children))
    for child in children:
        data += child
    return data


def preset(values):
    children = [tree("PARAM", (("id", parameter_id), ("value", stored)))
                for parameter_id, stored in zip(PARAMETER_IDS, values)]
    children.append(tree("PARAM", (("id", TEST_CHILD[0]), ("value", TEST_CHILD[1]))))
    return tree("Beef", (), children)


def main():
    PRESET_DIRECTORY.mkdir(parents=True, exist_ok=True)
    for number, name, size, values in PRESETS:
        assert len(values) == len(PARAMETER_IDS)
        data = preset(values)
        assert len(data) == size, "preset %d is %d bytes, not %d" % (number, len(data), size)
        (PRESET_DIRECTORY / file_name(number, name)).write_bytes(data)


if __name__ == "__main__":
    main()
