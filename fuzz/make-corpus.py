#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus into fuzz/corpus/.

state/        host state blobs: the default state, the state after each factory
              preset, the "Digital" output, and damaged ones, among them
              attributes the framework reads as binary data of a stated size
format-state/ the formats' own state entry points (the layout is described in
              fuzz/fuzz_format_state.cpp): LV2 state texts, good and damaged,
              as an atom:String and as other types; CLAP state streams read
              whole, in short pieces, with a failing read and an over-long one
preset-file/  each factory preset's bytes, cut-short copies, and binary values
audio-file/   tiny WAV, AIFF and FLAC files (made with sox), and cut-short copies
engine/       streams of blocks for the block engine and the reference engine
              (the format is described in fuzz/EngineStream.h): the defaults,
              every parameter gliding, short blocks, mono and stereo in turn,
              preparations at other rates, silence, full scale, denormal and
              non-finite input

Run it again after the presets or the formats change; its output is committed.
The inputs a long fuzzing run merges into the same folders (named by their
SHA-1, as libFuzzer names them) are kept.
"""
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
PRESETS = sorted((ROOT / "resources" / "presets").iterdir())

XML_BLOCK_MAGIC = 0x21324356
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '
DEFAULT_XML = (
    '<Beef><PARAM id="depth" value="3.0"/><PARAM id="feed" value="0.0"/>'
    '<PARAM id="freq" value="1.0"/><PARAM id="lfomix" value="0.0"/>'
    '<PARAM id="mix" value="50.0"/><PARAM id="onoff" value="1.0"/>'
    '<PARAM id="phase" value="0.0"/><PARAM id="sheen" value="0.0"/>'
    '<PARAM id="time" value="0.0"/><PARAM id="trim" value="0.0"/>'
    '<PARAM id="waveshape" value="0.0"/></Beef>'
)


def state_blob(xml, declared_length=None, declaration=DECLARATION):
    text = (declaration + xml).encode()
    length = len(text) if declared_length is None else declared_length
    return struct.pack("<Ii", XML_BLOCK_MAGIC, length) + text + b"\0"


class TreeReader:
    """The framework's binary tree format, as far as the presets use it."""

    def __init__(self, data):
        self.data = data
        self.position = 0

    def name(self):
        end = self.data.index(b"\0", self.position)
        text = self.data[self.position:end].decode()
        self.position = end + 1
        return text

    def count(self):
        size = self.data[self.position]
        value = int.from_bytes(self.data[self.position + 1:self.position + 1 + size], "little")
        self.position += 1 + size
        return value

    def value(self):
        size = self.count()
        kind = self.data[self.position]
        payload = self.data[self.position + 1:self.position + size]
        self.position += size
        if kind == 4:
            number = struct.unpack("<d", payload)[0]
            return f"{number:.1f}" if number == int(number) else f"{number:.16g}"
        if kind == 5:
            return payload[:-1].decode()
        raise ValueError(f"value kind {kind}")

    def tree_as_xml(self):
        tag = self.name()
        attributes = "".join(f' {self.name()}="{self.value()}"' for _ in range(self.count()))
        children = "".join(self.tree_as_xml() for _ in range(self.count()))
        return f"<{tag}{attributes}>{children}</{tag}>" if children else f"<{tag}{attributes}/>"


def write(folder, name, data):
    (CORPUS / folder).mkdir(parents=True, exist_ok=True)
    (CORPUS / folder / name).write_bytes(data)


def make_state_seeds():
    write("state", "default", state_blob(DEFAULT_XML))
    for preset in PRESETS:
        write("state", preset.name, state_blob(TreeReader(preset.read_bytes()).tree_as_xml()))
    write("state", "lower-case-root", state_blob(DEFAULT_XML.replace("Beef>", "beef>")))
    write("state", "length-beyond-data", state_blob(DEFAULT_XML, declared_length=4096))
    write("state", "cut-short", state_blob(DEFAULT_XML)[:120])
    write("state", "declaration-only", state_blob("").rstrip(b" \0") + b"\0")
    write("state", "digital-output", state_blob(DEFAULT_XML.replace("<Beef>", '<Beef output="Digital">', 1)))
    write("state", "analog-output", state_blob(DEFAULT_XML.replace("<Beef>", '<Beef output="Analog">', 1)))

    # The framework reads a "base64:" attribute as binary data and allocates
    # the size before the first dot: -4 asks for 2^64 - 4 bytes.
    binary = {
        "binary-negative-size": '<Beef><PARAM id="mix" base64:value="-4.A"/></Beef>',
        "binary-huge-size": '<Beef><PARAM id="mix" base64:value="2000000000."/></Beef>',
        "binary-huge-size-with-data": '<Beef><PARAM id="mix" base64:value="2000000000.A"/></Beef>',
        "binary-small": '<Beef><PARAM id="mix" base64:value="4.AAAAAA"/></Beef>',
        "binary-id": '<Beef><PARAM base64:id="-4.A" value="20.0"/></Beef>',
        "binary-root-attribute": '<Beef base64:output="-4.A"><PARAM id="mix" value="20.0"/></Beef>',
    }
    for name, xml in binary.items():
        write("state", name, state_blob(xml, declaration=""))
    write("state", "binary-after-a-parameter",
          state_blob(DEFAULT_XML.replace("</Beef>", '<PARAM id="test" base64:value="-1."/></Beef>')))


JUCE_BASE64 = b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    """MemoryBlock::toBase64Encoding: the size, a '.', then the bits six at a time, lowest first."""
    value = int.from_bytes(data, "little")
    digits = (len(data) * 8 + 5) // 6
    return f"{len(data)}.".encode() + bytes(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(digits))


def make_format_state_seeds():
    blob = state_blob(DEFAULT_XML)
    preset = state_blob(TreeReader(PRESETS[0].read_bytes()).tree_as_xml())
    text = juce_base64(blob)
    # LV2: an even first byte, whose half picks how the text is handed over.
    as_string, without_zero, as_chunk, as_int, missing = b"\0", b"\2", b"\4", b"\6", b"\x08"
    write("format-state", "lv2-default", as_string + text)
    write("format-state", "lv2-default-without-zero", without_zero + text)
    write("format-state", "lv2-preset", as_string + juce_base64(preset))
    write("format-state", "lv2-as-chunk", as_chunk + text)
    write("format-state", "lv2-as-int", as_int + b"\1\0\0\0")
    write("format-state", "lv2-missing", missing)
    damaged = {
        "negative-count": b"-1.AAAA",
        "count-past-32-bits": b"4294967297.AAAA",
        "count-past-64-bits": b"18446744073709551617.AAAA",
        "gigabyte-count": b"1000000000.AAAA",
        "outside-alphabet": text[:40] + b"/" + text[41:],
        "count-one-more": juce_base64(blob).replace(f"{len(blob)}.".encode(), f"{len(blob) + 1}.".encode(), 1),
        # Without its zero byte the blob's last digit has unused bits.
        "padding-bits-set": juce_base64(blob[:-1])[:-1] + b"+",
        "empty": b"",
        "dot": b".",
    }
    for name, damaged_text in damaged.items():
        write("format-state", "lv2-" + name, as_string + damaged_text)
    # CLAP: an odd first byte, then the read pattern's length and bytes.
    def clap(pattern, stream):
        return b"\1" + bytes([len(pattern)]) + bytes(pattern) + stream
    write("format-state", "clap-default", clap([], blob))
    write("format-state", "clap-preset", clap([], preset))
    write("format-state", "clap-short-reads", clap([0x00, 0x10, 0x7f], blob))
    write("format-state", "clap-failing-read", clap([0x20, 0xFF], blob))
    write("format-state", "clap-over-long-read", clap([0xC5], blob))
    write("format-state", "clap-cut-short", clap([], blob[:120]))
    write("format-state", "clap-foreign-root", clap([], state_blob(DEFAULT_XML.replace("Beef", "Other"))))


def make_preset_seeds():
    for preset in PRESETS:
        write("preset-file", preset.name, preset.read_bytes())
    write("preset-file", "cut-short", PRESETS[0].read_bytes()[:200])

    # A parameter whose value is binary data (kind 8), of a size far beyond
    # the data and of one that fits.
    def tree_with_mix(value):
        return (b"Beef\0\0\1\1PARAM\0\1\2id\0\1\4\5mix\0value\0" + value + b"\0")
    write("preset-file", "binary-huge-size", tree_with_mix(b"\4" + struct.pack("<I", 2000000000) + b"\x08"))
    write("preset-file", "binary-small", tree_with_mix(b"\1\5\x08" + b"20.0"))


def make_audio_seeds():
    # sox without dither, so the files come out the same every time.
    files = {
        "mono-16bit.wav": ["-r", "22050", "-c", "1", "-b", "16"],
        "stereo-24bit.wav": ["-r", "22050", "-c", "2", "-b", "24"],
        "stereo-float.wav": ["-r", "22050", "-c", "2", "-b", "32", "-e", "floating-point"],
        "stereo-8bit.wav": ["-r", "44100", "-c", "2", "-b", "8"],
        "stereo-16bit.aiff": ["-r", "22050", "-c", "2", "-b", "16"],
        "mono-24bit.aiff": ["-r", "48000", "-c", "1", "-b", "24"],
        "stereo-16bit.flac": ["-r", "22050", "-c", "2", "-b", "16"],
        "mono-24bit.flac": ["-r", "96000", "-c", "1", "-b", "24"],
    }
    with tempfile.TemporaryDirectory() as scratch:
        for name, options in files.items():
            path = Path(scratch) / name
            subprocess.run(["sox", "-D", "-n", *options, str(path), "synth", "0.02", "sine", "440", "vol", "0.5"],
                           check=True)
            data = path.read_bytes()
            write("audio-file", name, data)
            write("audio-file", "cut-short-" + name, data[: len(data) // 2])


# Parameters of the engine stream, in the order of EngineStream::parameterRanges.
ENGINE_PARAMETERS = ["mix", "feed", "depth", "freq", "phase", "lfomix", "waveshape", "time", "trim", "onoff", "sheen"]
SILENCE, FULL_SCALE, DENORMAL, NOISE, SINE, RAW, CONSTANT, QUIET_NOISE = range(8)


class EngineStreamSeed:
    """Builds a stream of preparations, parameter changes and blocks."""

    def __init__(self, rate=2, block=512, channels=2):
        self.data = bytearray()
        self.maximum = block
        self.preparation(rate, block, channels)

    def preparation(self, rate, block, channels):
        self.maximum = block
        self.data += bytes([rate]) + struct.pack("<H", block - 1) + bytes([channels - 1])

    def prepare(self, rate, block, channels):
        self.data += bytes([3])
        self.preparation(rate, block, channels)
        return self

    def set(self, name, proportion):
        self.data += bytes([0, ENGINE_PARAMETERS.index(name)]) + struct.pack("<H", round(proportion * 65535))
        return self

    def soft_clip(self, on):
        self.data += bytes([2, 1 if on else 0])
        return self

    def blocks(self, count, length, kind=NOISE, mono=False, seed=1, raw=b""):
        for i in range(count):
            self.data += bytes([4]) + struct.pack("<H", length - 1) + bytes([1 if mono else 0, kind])
            self.data += struct.pack("<H", (seed + i) % 65536) + raw
        return self


def make_engine_seeds():
    write("engine", "default-512", bytes(EngineStreamSeed().blocks(100, 512).data))
    write("engine", "default-32", bytes(EngineStreamSeed(block=32).blocks(1600, 32).data))
    write("engine", "single-samples", bytes(EngineStreamSeed(block=1).blocks(3000, 1).data))

    gliding = EngineStreamSeed(block=64).blocks(200, 64)
    for name, proportion in zip(ENGINE_PARAMETERS, [0.8, 0.6, 1.0, 0.7, 0.4, 0.5, 0.5, 1.0, 0.75, 1.0, 1.0]):
        gliding.set(name, proportion)
    gliding.blocks(50, 64).set("time", 0.0).set("depth", 0.3).set("phase", 1.0).blocks(100, 48)
    write("engine", "every-parameter-gliding", bytes(gliding.data))

    costly = EngineStreamSeed(block=128).set("waveshape", 1.0).set("sheen", 1.0).set("feed", 0.5)
    write("engine", "random-sheen-feedback", bytes(costly.blocks(400, 128).data))

    loop = EngineStreamSeed(block=256).set("feed", 1.0).set("depth", 1.0).soft_clip(False)
    loop.blocks(100, 256, FULL_SCALE).soft_clip(True).blocks(100, 256, CONSTANT)
    write("engine", "full-feedback-full-scale", bytes(loop.data))

    mono = EngineStreamSeed(block=512).blocks(40, 512).set("depth", 0.9).set("phase", 0.5)
    mono.blocks(10, 300, mono=True).blocks(10, 512).set("lfomix", 0.5).blocks(20, 77, mono=True).blocks(30, 512)
    write("engine", "stereo-mono-stereo", bytes(mono.data))

    rates = EngineStreamSeed(rate=1, block=1024).blocks(30, 1024).set("time", 1.0)
    rates.prepare(3, 333, 2).blocks(100, 333).prepare(0, 16, 1).blocks(500, 16).prepare(4, 4096, 2).blocks(40, 4096)
    write("engine", "other-rates", bytes(rates.data))

    quiet = EngineStreamSeed(block=512).set("sheen", 1.0).blocks(100, 512, DENORMAL).blocks(20, 512, SILENCE)
    quiet.blocks(100, 512, QUIET_NOISE, seed=140).set("onoff", 0.0).blocks(20, 512).set("onoff", 1.0).blocks(20, 512)
    write("engine", "denormal-silence-bypass", bytes(quiet.data))

    odd = struct.pack("<4f", float("nan"), float("inf"), -float("inf"), 3.0e38)
    write("engine", "non-finite-input",
          bytes(EngineStreamSeed(block=4).blocks(200, 4, RAW, raw=odd * 2).blocks(100, 4, SINE, seed=40).data))


def main():
    if shutil.which("sox") is None:
        sys.exit("make-corpus.py needs sox (scripts/setup.sh installs it)")
    merged = re.compile(r"[0-9a-f]{40}")
    for path in CORPUS.glob("*/*"):
        if not merged.fullmatch(path.name):
            path.unlink()
    make_state_seeds()
    make_format_state_seeds()
    make_preset_seeds()
    make_audio_seeds()
    make_engine_seeds()


if __name__ == "__main__":
    main()
