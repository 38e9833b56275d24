#!/usr/bin/python3
"""Writes the 24 factory preset documents and their table.

Output: resources/presets/1.preset ... 24.preset and resources/presets/README.md.
Run from anywhere: python3 tools/presets/make_factory_presets.py
"""

import os

# The order and the names are fixed (processor/FactoryPresets.h); preset N is "N.preset".
# amp: 1 (clean to crunch) or 2 (crunch to high gain); gain on a captured 0.5 step so the preset
# plays exactly one model; cab: factory cabinet "Vantrel N" (the "ir selection" value is N - 1).
# eq1 drives 120 Hz and 800 Hz (twice as much), eq2 drives 2 kHz and the 5 kHz shelf.
# delay is the one delay knob ("delay mix"): note length, level and repeats rise together.
# dial_fx: which effect the effects page's dial shows ("is fx 1": reverb, else delay).
PRESETS = [
    # name,               amp, gain, in,  out,  eq1,  eq2,  reverb, delay, gate,  cab, dial_fx, purpose
    ("The Rocker",          2,  4.0, 0.0,  0.0,  1.0,  1.0, 0.18, 0.00, -70.0, 13, "reverb",
     "classic rock rhythm: open chords and power chords with bite"),
    ("Capt. Crunch",        1,  8.5, 1.0, -1.0,  1.5,  0.5, 0.15, 0.00, -68.0,  3, "reverb",
     "amp 1 at its crunchiest: chunky chords, riffs that still ring"),
    ("Blue Haze",           1,  7.0, 0.0,  0.0,  1.5, -1.5, 0.40, 0.32, -72.0, 15, "reverb",
     "smoky slow-blues lead: warm, dark, with a soft echo"),
    ("Soaring Lead",        2,  7.5, 2.0, -1.5,  2.5,  0.5, 0.30, 0.45, -62.0,  5, "delay",
     "singing sustained lead with mid push and half-beat echoes"),
    ("Cleaning Up",         1,  1.5, 0.0,  1.0,  0.5,  1.5, 0.30, 0.00, -80.0,  4, "reverb",
     "all-round clean on the neutral default cabinet"),
    ("Sweet Tea Blues",     1,  5.5, 0.0,  0.0,  1.0, -0.5, 0.28, 0.00, -74.0,  1, "reverb",
     "edge-of-breakup blues that cleans up with the volume knob"),
    ("Rokk",                2,  5.5, 0.0, -0.5,  0.5,  1.5, 0.20, 0.00, -66.0,  7, "reverb",
     "big rock rhythm, a 4x12 heard from a metre away"),
    ("Crisp & Clear",       1,  1.0, 0.0,  1.5, -0.5,  3.0, 0.22, 0.00, -82.0,  9, "reverb",
     "bright, sparkling clean for arpeggios and chord melodies"),
    ("Modern Singles",      1,  4.0, 0.0,  0.0,  1.0,  1.0, 0.25, 0.25, -74.0, 11, "delay",
     "single-note lines with light grit and a quarter-beat echo"),
    ("Modern Rhythms",      2,  6.5, 1.0, -1.0, -1.0,  1.0, 0.08, 0.00, -60.0, 16, "reverb",
     "tight modern rhythm: slightly scooped, gated, dry"),
    ("Anger Management",    2, 10.0, 4.0, -3.0, -2.5,  1.5, 0.05, 0.00, -54.0, 16, "reverb",
     "the most gain there is: scooped, hard-gated metal rhythm"),
    ("Psychedlica",         2,  6.0, 1.0, -1.0,  2.0, -1.0, 0.55, 0.70, -66.0, 14, "delay",
     "fuzzy, swirling psychedelic lead in long echoes and a big room"),
    ("Flying Solo",         2,  8.5, 2.0, -2.0,  3.0,  0.0, 0.32, 0.38, -60.0, 12, "delay",
     "smooth, fat high-gain solo tone with echo"),
    ("Texas Blooze",        1,  7.5, 2.0, -1.0,  2.0,  0.5, 0.20, 0.00, -70.0, 10, "reverb",
     "pushed blues through a 4x10: mids forward, stinging"),
    ("Vibin'",              1,  3.0, 0.0,  0.0,  0.5,  1.0, 0.30, 0.12, -76.0,  8, "delay",
     "light grit with a slapback: funk, rockabilly, country"),
    ("Dreamscape",          1,  2.0, 0.0,  1.0,  0.0,  1.5, 0.85, 0.92, -90.0, 18, "reverb",
     "ambient clean pads: long echoes washing into a large reverb"),
    ("Thrasher",            2,  9.0, 3.0, -2.5, -3.0,  2.5, 0.04, 0.00, -52.0,  5, "reverb",
     "fast palm-muted thrash riffs: deep scoop, sharp attack"),
    ("Down Under",          2,  7.0, 2.0, -1.5,  0.5, -1.5, 0.10, 0.00, -56.0,  6, "reverb",
     "dark, heavy riffs for low tunings, off-axis 4x12"),
    ("Golden Overdrive",    1,  9.0, 1.0, -1.5,  2.0, -0.5, 0.22, 0.00, -68.0,  2, "reverb",
     "warm, round overdrive for rhythm and lead alike"),
    ("Neon Drive",          2,  4.5, 0.0,  0.0,  0.0,  2.5, 0.35, 0.40, -66.0, 17, "delay",
     "bright eighties drive with echo and shine"),
    ("Sugar & Fire",        1, 10.0, 2.0, -1.5,  2.5,  0.5, 0.30, 0.30, -66.0, 13, "delay",
     "amp 1 flat out: sweet, vocal classic-rock lead"),
    ("Static Motion",       2,  8.0, 1.0,  0.0,  0.5,  0.0, 0.70, 0.82, -62.0, 18, "reverb",
     "ambient high gain: swells and drones in a wide room"),
    ("Echo Canyon",         1,  2.5, 0.0,  1.0,  0.5,  1.0, 0.45, 0.95, -84.0, 14, "delay",
     "clean with long, repeating dotted echoes"),
    ("Sunset Rebel",        2,  5.0, 0.0,  0.0,  1.0,  0.5, 0.25, 0.18, -68.0,  3, "reverb",
     "southern rock crunch with a short slap"),
]

CABINETS = {
    1: "1x12 open, close on the cap", 2: "1x12 open, off-axis", 3: "2x12 open, cone edge",
    4: "2x12 closed (default)", 5: "4x12 closed, on the cap", 6: "4x12 closed, 45° off-axis",
    7: "4x12 closed, 1 m", 8: "1x10 open", 9: "2x10 open", 10: "4x10 open",
    11: "1x12 closed", 12: "2x12 closed, off-axis", 13: "4x12 closed, vintage speakers",
    14: "2x12 open, 1 m", 15: "1x12 open, dark mic", 16: "4x12 closed, modern tight",
    17: "1x10 closed", 18: "4x12 closed, room at 2 m",
}


def delay_settings(m):
    """Note length (beats), level and feedback of the one delay knob."""
    beats = 0.125 if m <= 0.2 else 0.25 if m <= 0.4 else 0.5 if m <= 0.6 else 0.75 if m <= 0.8 else 1.5
    mix = 0.9 * m if m <= 0.2 else 0.4 * m + 0.1 if m <= 0.5 else 0.2 * m + 0.2
    feedback = (0.8 * m if m <= 0.25 else 0.5714285714285715 * m + 0.05714285714 if m <= 0.6
                else m - 0.2 if m <= 0.8 else 0.75 * m)
    return beats, mix, feedback


def fmt(value):
    return f"{value:.2f}".rstrip("0").rstrip(".") if value != int(value) else f"{value:.1f}"


def document(p):
    name, amp, gain, inp, out, eq1, eq2, reverb, delay, gate, cab, dial_fx, _ = p
    # Every parameter that shapes the sound, the effects-page dial choice and the stored-only
    # values at their defaults. The editor's page and slot button states are left out, so a
    # preset load never disturbs the buttons.
    params = [
        ("input gain", fmt(inp)), ("output gain", fmt(out)), ("eq2", fmt(eq2)), ("eq1", fmt(eq1)),
        ("reverb", fmt(reverb)), ("delay mix", fmt(delay)), ("delay feedback", "0.3"),
        ("delay timing", "10"), ("amp gain", fmt(gain)), ("boost gain", "1.0"),
        ("is amp 1", "1" if amp == 1 else "0"), ("is eq 1", "1"),
        ("is fx 1", "1" if dial_fx == "reverb" else "0"), ("ir selection", str(cab - 1)),
        ("custom ir selection", "1"), ("model id", "0"), ("noise gate", fmt(gate)),
    ]
    lines = ["<?xml version='1.0' encoding='utf-8'?>",
             '<Gravelund version="1.0.0" lastTouchedDropdown="1">']
    lines += [f'  <PARAM id="{pid}" value="{value}"/>' for pid, value in params]
    lines += ["</Gravelund>", ""]
    return "\n".join(lines)


def check(p):
    name, amp, gain, inp, out, eq1, eq2, reverb, delay, gate, cab, dial_fx, _ = p
    assert amp in (1, 2) and 1.0 <= gain <= 10.0 and (gain * 2) == int(gain * 2), name
    assert -20 <= inp <= 20 and -20 <= out <= 20 and -6 <= eq1 <= 6 and -6 <= eq2 <= 6, name
    assert 0 <= reverb <= 1 and 0 <= delay <= 1 and -100 <= gate <= 0 and 1 <= cab <= 18, name


def readme():
    rows = ["# Factory presets", "",
            "`N.preset` is factory preset N (embedded as `_N_preset`), installed into the preset folder",
            "under its name at every processor construction. Each document sets every parameter that",
            "shapes the sound; the editor's page and slot buttons are left alone. Made by",
            "`tools/presets/make_factory_presets.py`: edit the table there, not these files.", "",
            "Gain is the amp gain (amp 1: clean to crunch, amp 2: crunch to high gain). EQ is eq1 / eq2",
            "(eq1: 120 Hz and twice as much at 800 Hz; eq2: 2 kHz and the 5 kHz shelf). Delay is the",
            "delay knob with the note length in beats, level and feedback it gives.", "",
            "| # | Name | Amp | Gain | Cabinet | In / out dB | EQ | Gate dB | Reverb | Delay | For |",
            "|---|---|---|---|---|---|---|---|---|---|---|"]
    for n, p in enumerate(PRESETS, start=1):
        name, amp, gain, inp, out, eq1, eq2, reverb, delay, gate, cab, _, purpose = p
        if delay > 0:
            beats, mix, fb = delay_settings(delay)
            delay_text = f"{fmt(delay)} ({beats:g} beat, level {mix:.2f}, fb {fb:.2f})"
        else:
            delay_text = "off"
        rows.append(f"| {n} | {name} | {amp} | {fmt(gain)} | Vantrel {cab}: {CABINETS[cab]} | "
                    f"{fmt(inp)} / {fmt(out)} | {fmt(eq1)} / {fmt(eq2)} | {fmt(gate)} | {fmt(reverb)} | "
                    f"{delay_text} | {purpose} |")
    rows.append("")
    return "\n".join(rows)


def main():
    assert len(PRESETS) == 24
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "presets")
    os.makedirs(out_dir, exist_ok=True)
    for n, p in enumerate(PRESETS, start=1):
        check(p)
        with open(os.path.join(out_dir, f"{n}.preset"), "w", encoding="utf-8", newline="\n") as f:
            f.write(document(p))
    with open(os.path.join(out_dir, "README.md"), "w", encoding="utf-8", newline="\n") as f:
        f.write(readme())


if __name__ == "__main__":
    main()
