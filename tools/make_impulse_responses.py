#!/usr/bin/python3
"""Synthesises the 18 factory cabinet impulse responses.

Each cabinet is described by a few physical traits (speaker size and count, open or closed
back, microphone position, room) that shape a magnitude response; the response is turned
into a minimum-phase impulse response, a little room is added from a fixed seed, and the
result is written in the plug-in's factory form: an 8-byte little-endian double holding the
sample rate, then little-endian 32-bit floats, each one a 24-bit integer sample / 2^23.

Deterministic: the same script always writes the same bytes.
"""
import argparse
import os
import struct
import sys

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
FFT_SIZE = 1 << 16
USED_TAPS = 8192                      # the convolver only ever runs this many
LONG_INDICES = {3, 8, 12, 13}         # these carry one extra sample
FULL_SCALE = 1 << 23

# name, speakers, back, mic, bass resonance (Hz), resonance Q, presence (Hz, dB),
# high cut (Hz, order), mid scoop (Hz, dB), room (tail level dB, RT60 s), seed
CABINETS = [
    dict(desc="1x12 open back, close mic on the cap", speakers=(1, 12), back="open",
         mic="close, on-axis", res=(100, 1.1), presence=(3200, 5.0), cut=(6200, 8),
         scoop=(550, -2.5), room=(-38, 0.25), seed=101),
    dict(desc="1x12 open back, close mic off-axis", speakers=(1, 12), back="open",
         mic="close, 30 deg off-axis", res=(108, 1.0), presence=(2600, 3.0), cut=(5200, 8),
         scoop=(650, -1.5), room=(-36, 0.25), seed=102),
    dict(desc="2x12 open back, mic at the cone edge", speakers=(2, 12), back="open",
         mic="close, cone edge", res=(96, 1.1), presence=(2900, 3.5), cut=(5600, 10),
         scoop=(500, -2.0), room=(-36, 0.3), seed=103),
    dict(desc="2x12 closed back, balanced cap-edge mic (default)", speakers=(2, 12),
         back="closed", mic="close, cap edge", res=(105, 1.2), presence=(3000, 3.0),
         cut=(5800, 10), scoop=(600, -1.0), room=(-40, 0.25), seed=104),
    dict(desc="4x12 closed back, close mic on the cap", speakers=(4, 12), back="closed",
         mic="close, on-axis", res=(86, 1.6), presence=(3500, 5.5), cut=(6000, 10),
         scoop=(700, -3.0), room=(-40, 0.3), seed=105),
    dict(desc="4x12 closed back, close mic 45 deg off-axis", speakers=(4, 12),
         back="closed", mic="close, 45 deg off-axis", res=(88, 1.5), presence=(2400, 2.5),
         cut=(4800, 10), scoop=(750, -2.0), room=(-38, 0.3), seed=106),
    dict(desc="4x12 closed back, mic at one metre", speakers=(4, 12), back="closed",
         mic="distant, 1 m", res=(82, 1.4), presence=(2800, 3.0), cut=(5000, 8),
         scoop=(600, -2.0), room=(-22, 0.45), seed=107),
    dict(desc="1x10 open back, close mic", speakers=(1, 10), back="open",
         mic="close, on-axis", res=(106, 1.1), presence=(3600, 4.0), cut=(6500, 8),
         scoop=(900, -1.0), room=(-36, 0.2), seed=108),
    dict(desc="2x10 open back, close mic", speakers=(2, 10), back="open",
         mic="close, cap edge", res=(112, 1.1), presence=(3300, 4.0), cut=(6200, 8),
         scoop=(800, -1.5), room=(-36, 0.25), seed=109),
    dict(desc="4x10 open back, close mic", speakers=(4, 10), back="open",
         mic="close, on-axis", res=(110, 1.2), presence=(3000, 4.5), cut=(6000, 10),
         scoop=(650, -2.0), room=(-36, 0.3), seed=110),
    dict(desc="1x12 closed back, close mic", speakers=(1, 12), back="closed",
         mic="close, on-axis", res=(110, 1.4), presence=(3100, 4.0), cut=(5900, 10),
         scoop=(550, -1.5), room=(-40, 0.2), seed=111),
    dict(desc="2x12 closed back, close mic off-axis", speakers=(2, 12), back="closed",
         mic="close, 30 deg off-axis", res=(98, 1.4), presence=(2500, 2.0), cut=(5000, 10),
         scoop=(600, -1.5), room=(-38, 0.25), seed=112),
    dict(desc="4x12 closed back, vintage speakers, close mic", speakers=(4, 12),
         back="closed", mic="close, on-axis", res=(90, 1.5), presence=(2300, 6.0),
         cut=(5200, 12), scoop=(800, -1.5), room=(-40, 0.3), seed=113),
    dict(desc="2x12 open back, mic at one metre", speakers=(2, 12), back="open",
         mic="distant, 1 m", res=(100, 1.0), presence=(2800, 2.5), cut=(5200, 8),
         scoop=(550, -1.5), room=(-20, 0.4), seed=114),
    dict(desc="1x12 open back, dark mic at 30 cm", speakers=(1, 12), back="open",
         mic="30 cm, dark capsule", res=(104, 1.1), presence=(2200, 1.5), cut=(4500, 8),
         scoop=(700, -1.0), room=(-30, 0.3), seed=115),
    dict(desc="4x12 closed back, modern tight low end", speakers=(4, 12), back="closed",
         mic="close, cap edge", res=(95, 1.7), presence=(4500, 4.0), cut=(6800, 12),
         scoop=(600, -4.0), room=(-40, 0.25), seed=116),
    dict(desc="1x10 closed back, close mic", speakers=(1, 10), back="closed",
         mic="close, on-axis", res=(108, 1.3), presence=(3800, 3.5), cut=(6400, 10),
         scoop=(1000, -0.5), room=(-38, 0.2), seed=117),
    dict(desc="4x12 closed back, room mic at two metres", speakers=(4, 12), back="closed",
         mic="room, 2 m", res=(80, 1.3), presence=(3000, 2.0), cut=(4600, 8),
         scoop=(600, -1.5), room=(-14, 0.6), seed=118),
]

SAMPLE_COUNT = 24000


def frequency_grid():
    return np.fft.rfftfreq(FFT_SIZE, 1.0 / SAMPLE_RATE)


def analog_response_db(b, a, freqs):
    _, h = signal.freqs(b, a, worN=2 * np.pi * np.maximum(freqs, 1e-3))
    return 20 * np.log10(np.maximum(np.abs(h), 1e-9))


def bell_db(freqs, centre, gain_db, octaves):
    """A peaking band on a log-frequency axis; width in octaves at half gain."""
    x = np.log2(np.maximum(freqs, 1.0) / centre) / (octaves / 2)
    return gain_db * np.exp(-np.log(2) * x * x)


def magnitude_db(cab, rng, freqs):
    f_res, q_res = cab["res"]
    wr = 2 * np.pi * f_res
    # The speaker's mechanical resonance in its box: a second-order high-pass.
    db = analog_response_db([1, 0, 0], [1, wr / q_res, wr * wr], freqs)
    if cab["back"] == "open":
        # Front and back waves cancel below the baffle's size: an extra roll-off under the
        # resonance, and a looser, less pronounced thump.
        wo = 2 * np.pi * f_res * 0.7
        db += analog_response_db([1, 0], [1, wo], freqs)
        db += bell_db(freqs, f_res, 2.0, 0.7)
        # Reflections off the wall behind the open back colour the low mids.
        db += bell_db(freqs, 300 + 60 * rng.random(), 0.8, 0.6)
    else:
        # The sealed box stiffens the cone: a firmer thump just above resonance.
        db += bell_db(freqs, f_res * 1.1, 1.0, 0.8)
    # Roll-off below the pick-up range of a real guitar.
    db += analog_response_db(*signal.butter(2, 2 * np.pi * 40, "high", analog=True), freqs)

    scoop_f, scoop_db = cab["scoop"]
    db += bell_db(freqs, scoop_f, scoop_db, 1.5)
    pres_f, pres_db = cab["presence"]
    db += bell_db(freqs, pres_f, pres_db, 1.2)
    # Cone break-up: a few narrow seeded peaks and dips between 1 and 5 kHz.
    size = cab["speakers"][1]
    for _ in range(4):
        f = np.exp(rng.uniform(np.log(1000), np.log(5000)))
        db += bell_db(freqs, f, rng.uniform(-3.0, 3.0), rng.uniform(0.15, 0.35))
    if size == 10:
        db += bell_db(freqs, 1800, 1.5, 1.0)   # smaller cones push the upper mids

    cut_f, cut_order = cab["cut"]
    db += analog_response_db(*signal.butter(cut_order, 2 * np.pi * cut_f, "low", analog=True),
                             freqs)
    # Above the cut the cone no longer moves as a piston: extra loss toward the top octave.
    db -= 12.0 * np.clip(np.log2(np.maximum(freqs, 1.0) / (cut_f * 1.6)), 0.0, None)

    mic = cab["mic"]
    if "off-axis" in mic:
        angle = 30.0 if "30" in mic else 45.0
        # Beaming: an off-axis microphone loses the top first.
        db += analog_response_db(*signal.butter(2, 2 * np.pi * (9000 - 60 * angle), "low",
                                                analog=True), freqs)
    if "dark" in mic:
        db += analog_response_db(*signal.butter(1, 2 * np.pi * 3500, "low", analog=True),
                                 freqs)
    return db


def comb_factor(cab, rng, freqs):
    """Path differences between several speakers and the microphone, as a complex factor."""
    count = cab["speakers"][0]
    h = np.ones_like(freqs, dtype=complex)
    if count == 1:
        return h
    for _ in range(count - 1):
        delay = rng.uniform(0.05e-3, 0.25e-3)
        gain = rng.uniform(0.15, 0.35) if "close" in cab["mic"] else rng.uniform(0.5, 0.8)
        h += gain * np.exp(-2j * np.pi * freqs * delay)
    return h / np.abs(h[np.argmin(np.abs(freqs - 1000))])


def minimum_phase(db):
    """Minimum-phase impulse response of a magnitude given on the rfft grid (folded cepstrum)."""
    log_mag = np.log(10 ** (np.maximum(db, -120.0) / 20.0))
    cepstrum = np.fft.irfft(log_mag, FFT_SIZE)
    folded = np.zeros(FFT_SIZE)
    folded[0] = cepstrum[0]
    folded[1:FFT_SIZE // 2] = 2 * cepstrum[1:FFT_SIZE // 2]
    folded[FFT_SIZE // 2] = cepstrum[FFT_SIZE // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(folded)), FFT_SIZE)


def add_room(direct, cab, rng, length):
    """Early reflections and a short diffuse tail from the cabinet's own radiation."""
    tail_db, rt60 = cab["room"]
    out = np.zeros(length)
    out[:len(direct)] += direct[:length]
    direct_energy = np.sum(direct ** 2)
    # A few early reflections (floor, walls), each darker than the direct sound.
    refl = np.zeros(length)
    for i in range(6):
        delay = int(SAMPLE_RATE * rng.uniform(1.5e-3, 14e-3) * (1.0 + 0.3 * i))
        if delay >= length:
            continue
        gain = rng.uniform(0.4, 1.0) * (0.7 ** i) * (rng.choice([-1.0, 1.0]))
        refl[delay] += gain
    b, a = signal.butter(1, 3500 / (SAMPLE_RATE / 2))
    refl = signal.lfilter(b, a, refl)
    # Diffuse tail: decaying noise, darker as it decays.
    t = np.arange(length) / SAMPLE_RATE
    noise = rng.standard_normal(length) * np.exp(-6.91 * t / rt60)
    noise[: int(0.004 * SAMPLE_RATE)] = 0.0
    b, a = signal.butter(2, 4000 / (SAMPLE_RATE / 2))
    noise = signal.lfilter(b, a, noise)
    room = refl * 0.35 + noise
    room = signal.fftconvolve(room, direct[:4096])[:length]
    room *= np.sqrt(direct_energy * 10 ** (tail_db / 10) / max(np.sum(room ** 2), 1e-30))
    out += room
    # Fade so the response ends exactly at zero.
    fade = 2048
    out[-fade:] *= 0.5 * (1 + np.cos(np.linspace(0, np.pi, fade)))
    return out


def loudness_weight(freqs):
    """Guitar-band weighting that compares cabinets by how loud they sound."""
    return ((freqs > 100) & (freqs < 5000)).astype(float) / np.maximum(freqs, 1.0)


def build_all():
    freqs = frequency_grid()
    responses = []
    for index, cab in enumerate(CABINETS, start=1):
        rng = np.random.default_rng(cab["seed"])
        db = magnitude_db(cab, rng, freqs)
        comb = comb_factor(cab, rng, freqs)
        db += 20 * np.log10(np.maximum(np.abs(comb), 1e-6))
        direct = minimum_phase(db)[:USED_TAPS]
        if "distant" in cab["mic"] or "room" in cab["mic"]:
            # The direct sound travels a little before it reaches the microphone.
            delay = int(SAMPLE_RATE * (0.0008 if "distant" in cab["mic"] else 0.0015))
            direct = np.concatenate([np.zeros(delay), direct[:USED_TAPS - delay]])
        length = SAMPLE_COUNT + (1 if index in LONG_INDICES else 0)
        responses.append(add_room(direct, cab, rng, length))
    # One common scale: equal loudness in the guitar band, the loudest peak just below full scale.
    w = loudness_weight(freqs)
    levels = []
    for h in responses:
        spectrum = np.abs(np.fft.rfft(h[:USED_TAPS], FFT_SIZE)) ** 2
        levels.append(np.sqrt(np.sum(spectrum * w) / np.sum(w)))
    scaled = [h / lv for h, lv in zip(responses, levels)]
    peak = max(np.max(np.abs(h)) for h in scaled)
    return [h * (0.89 / peak) for h in scaled]


def quantise(h):
    ints = np.clip(np.round(h * FULL_SCALE), -FULL_SCALE, FULL_SCALE - 1)
    return (ints / FULL_SCALE).astype("<f4")


def write_factory_file(path, samples):
    with open(path, "wb") as f:
        f.write(struct.pack("<d", float(SAMPLE_RATE)))
        f.write(samples.astype("<f4").tobytes())


def read_factory_file(path):
    data = open(path, "rb").read()
    rate = struct.unpack("<d", data[:8])[0]
    return rate, np.frombuffer(data[8:], dtype="<f4").astype(np.float64)


def smoothed_db(h, fraction=6):
    """Response of the first 8192 taps in dB, smoothed over 1/fraction octave."""
    spectrum = np.abs(np.fft.rfft(h[:USED_TAPS], FFT_SIZE)) ** 2
    freqs = frequency_grid()
    centres = np.geomspace(20, 20000, 600)
    out = np.empty_like(centres)
    c = np.concatenate([[0.0], np.cumsum(spectrum)])
    for i, fc in enumerate(centres):
        lo = np.searchsorted(freqs, fc * 2 ** (-0.5 / fraction))
        hi = max(np.searchsorted(freqs, fc * 2 ** (0.5 / fraction)), lo + 1)
        out[i] = 10 * np.log10((c[hi] - c[lo]) / (hi - lo) + 1e-30)
    return centres, out


def describe(h):
    """Bass resonance and the -12 dB high cut-off (relative to the 300 Hz-3 kHz average)."""
    f, db = smoothed_db(h)
    low = (f > 50) & (f < 300)
    resonance = f[low][np.argmax(db[low])]
    band = (f > 300) & (f < 3000)
    reference = np.mean(db[band])
    peak_region = (f > 1500) & (f < 8000)
    presence = f[peak_region][np.argmax(db[peak_region])]
    above = np.where((f > presence) & (db <= reference - 12.0))[0]
    cutoff = f[above[0]] if len(above) else float("nan")
    energy = np.sum(h[:USED_TAPS] ** 2) / np.sum(h ** 2)
    return dict(resonance=resonance, presence=presence, cutoff=cutoff, energy=energy)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser.add_argument("--out", default=os.path.join(root, "resources", "impulse_responses"))
    parser.add_argument("--table", action="store_true", help="print the README table")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for index, h in enumerate(build_all(), start=1):
        samples = quantise(h)
        path = os.path.join(args.out, f"Vantrel_{index}.bin")
        write_factory_file(path, samples)
        d = describe(samples.astype(np.float64))
        cab = CABINETS[index - 1]
        if args.table:
            n, size = cab["speakers"]
            print(f"| {index} | {n}x{size} | {cab['back']} | {cab['mic']} | "
                  f"{d['resonance']:.0f} Hz | {d['cutoff'] / 1000:.1f} kHz | {cab['desc']} |")
        else:
            print(f"Vantrel_{index}.bin: {len(samples)} samples, peak {np.max(np.abs(samples)):.3f}, "
                  f"resonance {d['resonance']:.0f} Hz, presence {d['presence']:.0f} Hz, "
                  f"-12 dB at {d['cutoff']:.0f} Hz, energy in 8192 taps {100 * d['energy']:.2f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
