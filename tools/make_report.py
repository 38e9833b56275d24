#!/usr/bin/python3
"""Measures the sound resources and draws them for a person to look at (tools/out/*.png).

- THD of a 220 Hz sine at a low and a moderate level against gain, for the reference amp
  and, where trained, for the shipped models (run in PyTorch exactly as the plug-in runs them);
- the frequency response of each factory impulse response (first 8192 taps, 1/6 octave);
- tables for the README (THD at gains 1, 3, 5, 7.5, 10; the impulse responses).

Exits non-zero when THD does not rise strictly with gain at every 0.5 step, at either level,
for the reference amp or for any shipped model: a player turning the knob up expects more
grit at every step, soft playing included.
"""
import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_impulse_responses as irs   # noqa: E402
import model_file as mf                # noqa: E402
import reference_amp as ra             # noqa: E402

OUT = os.path.join(HERE, "out")
ROOT = os.path.normpath(os.path.join(HERE, ".."))
TABLE_GAINS = [1.0, 3.0, 5.0, 7.5, 10.0]


def reference_thd(gains):
    return ra.thd_table(lambda a, g: ra.ReferenceAmp(a, g).process, gains)


def model_thd(gains):
    import torch
    import wavenet_torch as wt
    torch.set_num_threads(2)
    manifest = os.path.join(HERE, "models-manifest.json")
    trained = set()
    if os.path.exists(manifest):
        import json
        trained = {k for k, v in json.load(open(manifest))["models"].items()
                   if v["esr"] <= 0.01}
    table = {}
    for amp in (1, 2):
        for g in gains:
            name = mf.model_file_name(amp, g)
            if name not in trained:
                continue
            net = wt.WaveNet()
            net.import_weights(mf.read_model(os.path.join(ROOT, "resources", "models", name))[1])
            for level_name, level in ra.THD_LEVELS.items():
                table[(amp, g, level_name)] = ra.thd(net.run(ra.thd_sine(level)), ra.THD_FREQUENCY)
    return table


def plot_thd(ref, model, gains):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    for amp in (1, 2):
        fig, ax = plt.subplots(figsize=(7, 4.5))
        for level, colour in (("low", "tab:blue"), ("moderate", "tab:red")):
            ax.plot(gains, [100 * ref[(amp, g, level)] for g in gains], "-o", color=colour,
                    ms=3, label=f"reference amp, {level} level")
            pts = [(g, 100 * model[(amp, g, level)]) for g in gains if (amp, g, level) in model]
            if pts:
                ax.plot(*zip(*pts), "x", color=colour, label=f"trained model, {level} level")
        ax.set_xlabel("gain")
        ax.set_ylabel("THD of a 220 Hz sine (%)")
        ax.set_title(f"Amp {amp}: THD against gain")
        ax.grid(alpha=0.3)
        ax.legend()
        fig.tight_layout()
        fig.savefig(os.path.join(OUT, f"thd-amp{amp}.png"), dpi=90)
        plt.close(fig)


def plot_impulse_responses():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(6, 3, figsize=(15, 18), sharex=True, sharey=True)
    rows = []
    for i in range(18):
        _, h = irs.read_factory_file(os.path.join(ROOT, "resources", "impulse_responses",
                                                  f"Vantrel_{i + 1}.bin"))
        f, db = irs.smoothed_db(h)
        d = irs.describe(h)
        ref = np.mean(db[(f > 300) & (f < 3000)])
        ax = axes.flat[i]
        ax.semilogx(f, db - ref)
        ax.axvline(d["resonance"], color="grey", lw=0.6)
        ax.axvline(d["cutoff"], color="red", lw=0.6)
        ax.set_title(f"Vantrel {i + 1}: {irs.CABINETS[i]['desc']}", fontsize=8)
        ax.set_xlim(30, 20000)
        ax.set_ylim(-40, 15)
        ax.grid(alpha=0.3, which="both")
        rows.append((i + 1, d))
    fig.supxlabel("Hz")
    fig.supylabel("dB relative to the 300 Hz-3 kHz average")
    fig.tight_layout()
    fig.savefig(os.path.join(OUT, "impulse-responses.png"), dpi=70)
    plt.close(fig)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-models", action="store_true", help="reference amp only")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    gains = [1.0 + 0.5 * i for i in range(19)]
    ref = reference_thd(gains)
    model = {} if args.no_models else model_thd(gains)
    plot_thd(ref, model, gains)
    rows = plot_impulse_responses()

    ok = True
    for source, table in (("reference amp", ref), ("shipped models", model)):
        for amp in (1, 2):
            for level, peak in ra.THD_LEVELS.items():
                points = [(g, table[(amp, g, level)]) for g in gains if (amp, g, level) in table]
                if not points:
                    continue
                dips = [f"{g0:g}->{g1:g} ({100 * t0:.2f}% -> {100 * t1:.2f}%)"
                        for (g0, t0), (g1, t1) in zip(points, points[1:]) if t1 <= t0]
                # A missing model would hide a step, so it counts as a failure too.
                complete = len(points) == len(gains)
                ok &= complete and not dips
                verdict = ("rises strictly" if not dips else "DOES NOT RISE at " + ", ".join(dips))
                print(f"{source}, amp {amp}, {20 * np.log10(peak):.0f} dBFS: THD {verdict} with gain"
                      + ("" if complete else f" (only {len(points)} of {len(gains)} gains)"))
    if model:
        print("\nTHD of a 220 Hz sine, shipped models, percent:\n")
        print("| Amp | Sine peak | " + " | ".join(f"{g:g}" for g in gains) + " |")
        print("|---|---|" + "---|" * len(gains))
        for amp in (1, 2):
            for level, peak in ra.THD_LEVELS.items():
                cells = [f"{100 * model[(amp, g, level)]:.2f}" if (amp, g, level) in model else "-"
                         for g in gains]
                print(f"| {amp} | {20 * np.log10(peak):.0f} dBFS | " + " | ".join(cells) + " |")
    print("\nTHD of a 220 Hz sine, reference amp (trained model in brackets), percent:\n")
    print("| Amp | Level | " + " | ".join(f"gain {g:g}" for g in TABLE_GAINS) + " |")
    print("|---|---|" + "---|" * len(TABLE_GAINS))
    for amp in (1, 2):
        for level, peak in ra.THD_LEVELS.items():
            cells = []
            for g in TABLE_GAINS:
                cell = f"{100 * ref[(amp, g, level)]:.1f}"
                if (amp, g, level) in model:
                    cell += f" ({100 * model[(amp, g, level)]:.1f})"
                cells.append(cell)
            print(f"| {amp} | {level} ({20 * np.log10(peak):.0f} dBFS) | " + " | ".join(cells) + " |")
    print("\n| IR | Speakers | Back | Microphone | Bass resonance | -12 dB high cut-off |")
    print("|---|---|---|---|---|---|")
    for index, d in rows:
        cab = irs.CABINETS[index - 1]
        n, size = cab["speakers"]
        print(f"| {index} | {n}x{size} | {cab['back']} | {cab['mic']} | {d['resonance']:.0f} Hz | "
              f"{d['cutoff'] / 1000:.1f} kHz |")
    print(f"\nplots in {OUT}")
    if not ok:
        print("FAILED: THD does not rise strictly with gain everywhere (see above)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
