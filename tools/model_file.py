"""The amp model file: the shipped WaveNet configuration and its JSON form.

The plug-in reads every weight written with a decimal point or an exponent and narrows it
to a 32-bit float, so weights are written as the exact double value of their float32: the
plug-in then gets back exactly the float the trainer used.
"""
import json
import math
import os

import numpy as np

FORMAT_VERSION = "0.5.3"
SAMPLE_RATE = 48000
HEAD_SCALE = 0.02
DILATIONS = [1, 2, 4, 8, 16, 32, 64, 128, 256, 512]
KERNEL_SIZE = 3

LAYER_ARRAYS = [
    dict(input_size=1, condition_size=1, head_size=8, channels=16, kernel_size=KERNEL_SIZE,
         dilations=DILATIONS, activation="Tanh", gated=False, head_bias=False),
    dict(input_size=16, condition_size=1, head_size=1, channels=8, kernel_size=KERNEL_SIZE,
         dilations=DILATIONS, activation="Tanh", gated=False, head_bias=True),
]

# Frames of past input one output sample depends on, current frame included.
RECEPTIVE_FIELD = 1 + sum((a["kernel_size"] - 1) * d for a in LAYER_ARRAYS for d in a["dilations"])

GAINS = [1.0 + 0.5 * i for i in range(19)]
AMPS = [1, 2]


def weight_count():
    total = 0
    for a in LAYER_ARRAYS:
        c, k = a["channels"], a["kernel_size"]
        total += a["input_size"] * c
        total += len(a["dilations"]) * (c * c * k + c + a["condition_size"] * c + c * c + c)
        total += c * a["head_size"] + (a["head_size"] if a["head_bias"] else 0)
    return total + 1                       # the head scale is the last weight


WEIGHT_COUNT = weight_count()
assert WEIGHT_COUNT == 13802


def model_file_name(amp, gain):
    return f"AMP{amp}-GAIN{gain:.1f}.wav.json"


def config():
    return {"layers": [dict(a) for a in LAYER_ARRAYS], "head": None, "head_scale": HEAD_SCALE}


def format_document(weights, loudness, gain, training, date):
    weights = np.asarray(weights, dtype=np.float32)
    if weights.shape != (WEIGHT_COUNT,):
        raise ValueError(f"expected {WEIGHT_COUNT} weights, got {weights.shape}")
    if not np.all(np.isfinite(weights)):
        raise ValueError("weights hold NaN or infinity")
    if not math.isfinite(loudness):
        raise ValueError("loudness is not finite")
    document = {
        "version": FORMAT_VERSION,
        "metadata": {"date": date, "loudness": round(float(loudness), 4), "gain": float(gain),
                     "training": training},
        "architecture": "WaveNet",
        "config": config(),
        # float() of a float32 is exact, and Python writes the shortest text that reads back
        # as that double: always with a "." or an exponent, so no weight is read as an integer.
        "weights": [float(w) for w in weights],
        "sample_rate": SAMPLE_RATE,
    }
    text = json.dumps(document, allow_nan=False)
    return text


def write_model(path, weights, loudness, gain, training, date):
    text = format_document(weights, loudness, gain, training, date)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def read_model(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    return document, np.asarray(document["weights"], dtype=np.float32)
