#!/usr/bin/env python3
"""mp3play through the library's exported functions, recorded by the virtual clock: a seek (and a
pause before the resume) after one second of a sound that is a tone for 3 s and silence after it.
From the seek to 4 s on nothing but silence may be heard: no audio of the old position.

Usage: mp3play_test.py MP3PLAY WORKDIR"""
import os
import struct
import subprocess
import sys
import wave

mp3play, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
wav = os.path.join(work, "tone.wav")
mp3 = os.path.join(work, "tone.mp3")
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3,apad=whole_dur=6",
                "-ac", "2", "-ar", "44100", wav], check=True)
subprocess.run(["lame", "--quiet", "-b", "128", wav, mp3], check=True)

failures = 0
for name, extra, pause_ms in (("seek", [], 0), ("seek_pause", ["--pause", "300"], 300)):
    out = os.path.join(work, name + ".wav")
    run = subprocess.run([mp3play, mp3, "--seek", "40", *extra, "--audio-out", out], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"{name}: mp3play ended with {run.returncode}\n{run.stdout}{run.stderr}")
        failures += 1
        continue
    with wave.open(out) as w:
        frames = w.readframes(w.getnframes())
    left = struct.unpack("<%dh" % (len(frames) // 2), frames)[0::2]
    rate = 44100
    # The first second is the tone; everything after it the silence of the new position.
    loud_before = sum(1 for s in left[rate // 10:rate] if abs(s) > 1000)
    old_after = [i for i in range(rate, len(left)) if abs(left[i]) > 50]
    heard_s = len(left) / rate
    print(f"{name}: {heard_s:.2f} s recorded, tone samples in the first second {loud_before}, "
          f"old-position samples after the seek {len(old_after)}")
    if loud_before < rate // 2:
        print(f"{name}: the first second is not the tone")
        failures += 1
    if old_after:
        print(f"{name}: audio of the old position at {old_after[0] / rate:.4f} s to {old_after[-1] / rate:.4f} s")
        failures += 1
    # One second, the pause, the 2 s from 4 s to the end (then mp3play waits 2 s at the end).
    if heard_s < 3.0 + pause_ms / 1000:
        print(f"{name}: the recording is too short")
        failures += 1
sys.exit(1 if failures else 0)
