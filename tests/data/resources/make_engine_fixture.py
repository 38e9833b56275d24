#!/usr/bin/python3
"""Writes the engine-agreement fixture: one trained model, an input clip and the trainer's
(PyTorch) output for it, so the C++ test can check the engine without PyTorch.

    tests/data/resources/make_engine_fixture.py [model file]

input.f32 / expected.f32: little-endian 32-bit floats, 48 kHz mono; the expected output is
what the model gives when it has heard silence before the clip (as after the engine's warm-up).
"""
import os
import shutil
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import model_file as mf      # noqa: E402
import training_audio as ta  # noqa: E402
import wavenet_torch as wt   # noqa: E402

CLIP_FRAMES = 12000
CLIP_START = 48000 * 2       # a stretch of the validation audio with loud and quiet playing


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        ROOT, "resources", "models", mf.model_file_name(2, 10.0))
    shutil.copyfile(source, os.path.join(HERE, "model.json"))
    _, weights = mf.read_model(source)
    net = wt.WaveNet()
    net.import_weights(weights)
    clip = ta.validation_clip()[CLIP_START:CLIP_START + CLIP_FRAMES]
    # The engine runs float32 samples widened to double: give PyTorch exactly those.
    clip = clip.astype("<f4")
    out = net.run(clip.astype(np.float64)).astype("<f4")
    clip.tofile(os.path.join(HERE, "input.f32"))
    out.tofile(os.path.join(HERE, "expected.f32"))
    print(f"{os.path.basename(source)}: {CLIP_FRAMES} frames, output peak {np.max(np.abs(out)):.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
