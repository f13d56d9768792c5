#!/usr/bin/env python3
"""Qtractor, headless, with the built CLAP plug-in: a session with Wendle on an
audio track, its state set to settings of our own, is loaded under a JACK
dummy server; Qtractor saves it (SIGUSR1, its session-manager save), then the
saved session is loaded in a new Qtractor and saved again. Both saves must
hold the plug-in, active, with every setting, in the plug-in's state and in
Qtractor's own parameter values.

Qtractor opens the ALSA sequencer, which machines without sound hardware lack;
a preloaded stub answers its calls. Exits 77 (skipped) where Qtractor or
jackd is missing.

    check-qtractor-session.py CLAP_FILE SEQUENCER_STUB WORK_DIR
"""
import base64
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zlib

SKIP = 77

# The settings the session starts with, by parameter ID, with the names
# Qtractor shows for them.
SETTINGS = {
    "mix": ("Mix", 80.0),
    "feed": ("Feedback", 25.0),
    "depth": ("Depth", 7.5),
    "freq": ("Frequency", 2.25),
    "phase": ("Phase", 90.0),
    "lfomix": ("LFO Blend", 40.0),
    "waveshape": ("LFO Waveshape", 2.0),
    "time": ("Delay Time", 1.0),
    "trim": ("Trim", -3.5),
    "onoff": ("On/Off", 1.0),
    "sheen": ("Sheen", 1.0),
}

SESSION = """<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="wendle">
 <properties>
  <directory>{directory}</directory>
  <sample-rate>48000</sample-rate>
 </properties>
 <tracks>
  <track type="audio" name="Wendle">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <plugins>
    <plugin type="CLAP">
     <filename>{clap}</filename>
     <index>0</index>
     <activated>1</activated>
     <configs>
      <config key="state">{state}</config>
     </configs>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
"""


def host_state(settings):
    """The plug-in's host state blob for the given settings."""
    children = "".join(f'<PARAM id="{pid}" value="{value!r}"/>' for pid, (_, value) in settings.items())
    text = f'<?xml version="1.0" encoding="UTF-8"?> <Beef>{children}</Beef>'.encode()
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


def read_host_state(blob):
    """The settings in a host state blob, by parameter ID."""
    assert blob[:4] == b"VC2!", "not a host state"
    (length,) = struct.unpack("<I", blob[4:8])
    text = blob[8:8 + length].decode()
    root = ET.fromstring(text[text.index("<Beef"):])
    return {child.get("id"): float(child.get("value")) for child in root}


def q_compress(data):
    """Qt's qCompress form, in which Qtractor keeps a plug-in's state."""
    return struct.pack(">I", len(data)) + zlib.compress(data)


def q_uncompress(data):
    return zlib.decompress(data[4:])


def check_saved_session(path, clap_file, label):
    """Problems with the plug-in as a saved session holds it."""
    problems = []
    plugins = [p for p in ET.parse(path).getroot().iter("plugin") if p.get("type") == "CLAP"]
    if len(plugins) != 1:
        return [f"{label}: {len(plugins)} CLAP plug-ins in the saved session"]
    plugin = plugins[0]
    if plugin.findtext("filename") != clap_file:
        problems.append(f"{label}: the plug-in's file is {plugin.findtext('filename')}")
    if plugin.findtext("label") != "Wendle":
        problems.append(f"{label}: the plug-in's label is {plugin.findtext('label')!r}, so it was not loaded")
    if plugin.findtext("activated") != "1":
        problems.append(f"{label}: the plug-in is not active")

    state = None
    for config in plugin.iter("config"):
        if config.get("key") == "state":
            state = read_host_state(q_uncompress(base64.b64decode("".join(config.text.split()))))
    params = {param.get("name"): float(param.text) for param in plugin.iter("param")}
    if state is None:
        problems.append(f"{label}: no plug-in state saved")
    for pid, (name, value) in SETTINGS.items():
        if state is not None and abs(state.get(pid, float("nan")) - value) > 1e-4:
            problems.append(f"{label}: {pid} is {state.get(pid)} in the plug-in's state, not {value}")
        if abs(params.get(name, float("nan")) - value) > 1e-4:
            problems.append(f"{label}: Qtractor shows {name} as {params.get(name)}, not {value}")
    return problems


def wait_for(condition, seconds, process=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        if process is not None and process.poll() is not None:
            return False
        time.sleep(0.2)
    return False


def stop(process, grace=5.0):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_qtractor(session, stub, environment, log):
    """Loads the session, has Qtractor save it, and quits. Returns an error or None."""
    before = os.stat(session).st_mtime_ns
    qtractor = subprocess.Popen(
        ["qtractor", session], env={**environment, "LD_PRELOAD": stub, "QT_QPA_PLATFORM": "offscreen"},
        stdout=log, stderr=subprocess.STDOUT)
    try:
        # Qtractor is up, with the session loaded, once its ports are on the server.
        def has_ports():
            ports = subprocess.run(["jack_lsp"], env=environment, capture_output=True, text=True).stdout
            return "Qtractor:" in ports

        if not wait_for(has_ports, 60, qtractor):
            return "Qtractor did not come up on the JACK server"
        time.sleep(2)
        qtractor.send_signal(signal.SIGUSR1)
        if not wait_for(lambda: os.stat(session).st_mtime_ns != before, 30, qtractor):
            return "Qtractor did not save the session"
        time.sleep(0.5)
        return None
    finally:
        stop(qtractor)


def main():
    clap_file, stub, work = sys.argv[1:4]
    for program in ("qtractor", "jackd", "jack_lsp"):
        if shutil.which(program) is None:
            print(f"SKIPPED: {program} is not installed (Debian's qtractor and jackd2)")
            return SKIP

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "home"))
    environment = {
        **os.environ,
        "HOME": os.path.join(work, "home"),
        "JACK_DEFAULT_SERVER": f"wendle-qtractor-{os.getpid()}",
        "XDG_RUNTIME_DIR": os.path.join(work, "home"),
    }
    environment.pop("DISPLAY", None)

    session = os.path.join(work, "wendle.qtr")
    state = base64.b64encode(q_compress(host_state(SETTINGS))).decode()
    with open(session, "w") as f:
        f.write(SESSION.format(directory=work, clap=clap_file, state=state))

    with open(os.path.join(work, "jackd.log"), "w") as jack_log, \
            open(os.path.join(work, "qtractor.log"), "w") as log:
        jackd = subprocess.Popen(
            ["jackd", "--name=" + environment["JACK_DEFAULT_SERVER"], "--no-realtime",
             "-d", "dummy", "-r", "48000", "-p", "256"],
            env=environment, stdout=jack_log, stderr=subprocess.STDOUT)
        problems = []
        try:
            for label in ("first load", "reload of the saved session"):
                error = run_qtractor(session, stub, environment, log)
                if error:
                    problems.append(f"{label}: {error}")
                    break
                shutil.copy(session, os.path.join(work, label.replace(" ", "-") + ".qtr"))
                problems += check_saved_session(session, clap_file, label)
        finally:
            stop(jackd)

    for problem in problems:
        print(problem)
    if problems:
        print(f"(logs and sessions in {work})")
        return 1
    print("Qtractor loaded Wendle.clap active and restored every setting after a reload")
    return 0


if __name__ == "__main__":
    sys.exit(main())
