"""Synthesised guitar-like audio for training, validation and output calibration (48 kHz).

Plucked-string notes and strummed chords over a wide dynamic range, palm mutes, sine sweeps
and short noise bursts, all from fixed seeds, so every run trains on the same audio.
"""
import functools

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
TRAINING_SECONDS = 60.0
VALIDATION_SECONDS = 10.0
CALIBRATION_SECONDS = 6.0
TRAINING_SEED = 20261
VALIDATION_SEED = 20262
CALIBRATION_SEED = 20263

# Open strings of a guitar in standard tuning (Hz); frets 0..15 above each.
OPEN_STRINGS = [82.41, 110.0, 146.83, 196.0, 246.94, 329.63]
CHORD_SHAPES = [[0, 7, 12, 16, 19, 24], [0, 7, 12], [0, 5, 10, 15], [0, 4, 7, 12, 16],
                [0, 3, 7, 12, 15], [0, 7], [0, 5, 9, 12]]


def pluck(rng, frequency, seconds, brightness, decay):
    """One plucked string (Karplus-Strong with a fractional delay) through a pickup response."""
    n = int(seconds * SAMPLE_RATE)
    period = SAMPLE_RATE / frequency
    delay = int(period)
    frac = period - delay
    excitation = rng.uniform(-1, 1, delay)
    b, a = signal.butter(1, min(0.99, brightness * 8000 / (SAMPLE_RATE / 2)))
    excitation = signal.lfilter(b, a, excitation)
    out = np.zeros(n)
    buf = np.concatenate([excitation, np.zeros(n)])
    loss = decay ** (1.0 / frequency)
    # The loop: each period averages neighbouring samples (string damping) with a fractional tap.
    for start in range(delay, n + delay, delay):
        stop = min(start + delay, n + delay)
        prev = buf[start - delay:stop - delay]
        prev1 = buf[start - delay - 1:stop - delay - 1] if start - delay - 1 >= 0 else \
            np.concatenate([[0.0], buf[start - delay:stop - delay - 1]])
        buf[start:stop] = loss * ((1 - frac) * 0.5 * (prev + prev1) + frac * prev1)
    out[:] = buf[:n]
    # Pickup: a resonance around 3-5 kHz and a roll-off above.
    f0 = rng.uniform(2800, 5000)
    b, a = signal.iirpeak(f0, 1.5, fs=SAMPLE_RATE)
    out = out + 0.6 * signal.lfilter(b, a, out)
    out = signal.sosfilt(signal.butter(2, f0 * 1.6, fs=SAMPLE_RATE, output="sos"), out)
    env = np.ones(n)
    release = min(n, int(0.02 * SAMPLE_RATE))
    env[-release:] = np.linspace(1, 0, release)
    return out * env / (np.max(np.abs(out)) + 1e-12)


def sweep(rng, seconds, level):
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    f0, f1 = 40.0, rng.uniform(8000, 18000)
    x = signal.chirp(t, f0, seconds, f1, method="logarithmic")
    fade = int(0.01 * SAMPLE_RATE)
    x[:fade] *= np.linspace(0, 1, fade)
    x[-fade:] *= np.linspace(1, 0, fade)
    return level * x


def noise_burst(rng, seconds, level):
    n = int(seconds * SAMPLE_RATE)
    x = rng.standard_normal(n)
    if rng.random() < 0.5:                              # pinkish: more like a pick scrape
        x = signal.lfilter([1.0], [1.0, -0.95], x)
    x = x / (np.max(np.abs(x)) + 1e-12) * np.hanning(n)
    return level * x


def random_level(rng, low_db=-42.0, high_db=-2.0):
    """Peak level: uniform in dB, so quiet and loud playing are equally represented."""
    return 10 ** (rng.uniform(low_db, high_db) / 20)


def fret_frequency(rng, string):
    return OPEN_STRINGS[string] * 2 ** (rng.integers(0, 16) / 12)


def synthesise(seconds, seed):
    rng = np.random.default_rng(seed)
    n = int(seconds * SAMPLE_RATE)
    out = np.zeros(n + SAMPLE_RATE * 4)
    pos = int(0.05 * SAMPLE_RATE)
    while pos < n:
        kind = rng.choice(["note", "chord", "mute", "sweep", "noise", "rest"],
                          p=[0.36, 0.28, 0.14, 0.07, 0.07, 0.08])
        level = random_level(rng)
        if kind == "note":
            dur = rng.uniform(0.25, 1.8)
            x = pluck(rng, fret_frequency(rng, rng.integers(0, 6)), dur, rng.uniform(0.4, 1.0),
                      rng.uniform(0.05, 0.5))
            out[pos:pos + len(x)] += level * x
            pos += int(len(x) * rng.uniform(0.4, 1.0))
        elif kind == "chord":
            dur = rng.uniform(0.5, 2.2)
            root_string = rng.integers(0, 3)
            root = OPEN_STRINGS[root_string] * 2 ** (rng.integers(0, 10) / 12)
            shape = CHORD_SHAPES[rng.integers(0, len(CHORD_SHAPES))]
            strum = rng.uniform(0.004, 0.025) * (1 if rng.random() < 0.7 else -1)
            for i, semis in enumerate(shape):
                offset = int(abs(strum) * SAMPLE_RATE * (i if strum > 0 else len(shape) - i))
                x = pluck(rng, root * 2 ** (semis / 12), dur, rng.uniform(0.5, 1.0),
                          rng.uniform(0.05, 0.4))
                start = pos + offset
                out[start:start + len(x)] += level / np.sqrt(len(shape)) * 1.4 * x
            pos += int(dur * SAMPLE_RATE * rng.uniform(0.5, 1.0))
        elif kind == "mute":
            for _ in range(rng.integers(2, 8)):
                x = pluck(rng, fret_frequency(rng, rng.integers(0, 3)), rng.uniform(0.08, 0.2),
                          rng.uniform(0.3, 0.6), 0.001)
                out[pos:pos + len(x)] += level * x
                pos += int(rng.uniform(0.1, 0.22) * SAMPLE_RATE)
        elif kind == "sweep":
            x = sweep(rng, rng.uniform(0.8, 2.0), level)
            out[pos:pos + len(x)] += x
            pos += len(x)
        elif kind == "noise":
            x = noise_burst(rng, rng.uniform(0.03, 0.25), level)
            out[pos:pos + len(x)] += x
            pos += len(x)
        else:
            pos += int(rng.uniform(0.05, 0.4) * SAMPLE_RATE)
    out = out[:n]
    peak = np.max(np.abs(out))
    if peak > 0.98:
        out *= 0.98 / peak
    return out


@functools.lru_cache(maxsize=None)
def training_clip():
    return synthesise(TRAINING_SECONDS, TRAINING_SEED)


@functools.lru_cache(maxsize=None)
def validation_clip():
    return synthesise(VALIDATION_SECONDS, VALIDATION_SEED)


@functools.lru_cache(maxsize=None)
def calibration_clip():
    return synthesise(CALIBRATION_SECONDS, CALIBRATION_SEED)


# Steady tones for the low-level part of the loss: held notes across the guitar's fundamental
# range at soft to moderate peak levels. A played note spends little time this quiet and
# steady, so without them the models learn the quiet character (its harmonics) only loosely.
TONE_FREQUENCIES = [82.41, 110.0, 146.83, 196.0, 220.0, 246.94, 293.66, 329.63, 440.0]
TONE_LEVELS_DB = [-34.0, -30.0, -26.0, -22.0, -18.0, -14.0, -10.0]
TONE_SECONDS = 0.3


@functools.lru_cache(maxsize=None)
def tone_bank():
    """(frequency, peak, samples) of every steady tone, starting at zero phase."""
    t = np.arange(int(TONE_SECONDS * SAMPLE_RATE)) / SAMPLE_RATE
    return [(f, 10 ** (db / 20), 10 ** (db / 20) * np.sin(2 * np.pi * f * t))
            for f in TONE_FREQUENCIES for db in TONE_LEVELS_DB]
