#!/usr/bin/python3
"""Writes 38 untrained model files of the shipped shape (seeded small random weights).

They let the plug-in be built and run before the trainer has produced the real models;
train_models.py replaces them one by one. Existing files are left alone unless --force.
"""
import argparse
import os
import sys

import numpy as np

import model_file as mf


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    parser.add_argument("--out", default=os.path.join(root, "resources", "models"))
    parser.add_argument("--force", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for amp in mf.AMPS:
        for step, gain in enumerate(mf.GAINS):
            path = os.path.join(args.out, mf.model_file_name(amp, gain))
            if os.path.exists(path) and not args.force:
                continue
            rng = np.random.default_rng(1000 * amp + step)
            weights = (rng.standard_normal(mf.WEIGHT_COUNT) * 0.05).astype(np.float32)
            weights[-1] = mf.HEAD_SCALE
            mf.write_model(path, weights, loudness=-18.0, gain=gain,
                           training="untrained placeholder", date="")
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
