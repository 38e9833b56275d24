"""The reference amplifier the amp models are trained on: two characters, gain 1.0 to 10.0.

Amp 1, clean to crunch: input high-pass, one triode-like asymmetric soft-clipping stage,
a scooped passive three-band tone-stack response, a soft-clipping power stage.
Amp 2, crunch to high gain: a tighter input high-pass, two cascaded clipping stages with an
interstage high-pass and treble roll-off, a scooped tone stack with a tight low end and a
presence lift, the same power stage.

Everything is causal (the models are causal), and every non-linear stage runs at four times
the sample rate between steep elliptic filters so its harmonics above 24 kHz do not fold back.
Each amp's output is scaled so that the fixed calibration clip comes out at CALIBRATION_LEVEL_DB
(RMS), whatever the gain: turning the gain knob changes the character, not the volume.
"""
import functools

import numpy as np
from scipy import signal

SAMPLE_RATE = 48000
OVERSAMPLING = 4
CALIBRATION_LEVEL_DB = -18.0
GAIN_MIN, GAIN_MAX = 1.0, 10.0


@functools.lru_cache(maxsize=None)
def _anti_alias_sos():
    # Passes the audio band, 90 dB down well before the base rate's Nyquist frequency.
    fs = SAMPLE_RATE * OVERSAMPLING
    return signal.ellip(10, 0.05, 90, 20500, "low", fs=fs, output="sos")


def _upsample(x):
    up = np.zeros(len(x) * OVERSAMPLING)
    up[::OVERSAMPLING] = x * OVERSAMPLING
    return signal.sosfilt(_anti_alias_sos(), up)


def _downsample(x):
    return signal.sosfilt(_anti_alias_sos(), x)[::OVERSAMPLING]


def _sos(kind, *args, fs=SAMPLE_RATE):
    return signal.butter(*args, btype=kind, fs=fs, output="sos")


def _peaking_sos(f0, gain_db, q, fs=SAMPLE_RATE):
    """A peaking band (the usual biquad form): the tone stack's bumps and dips."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / fs
    alpha = np.sin(w0) / (2 * q)
    b = [1 + alpha * a, -2 * np.cos(w0), 1 - alpha * a]
    den = [1 + alpha / a, -2 * np.cos(w0), 1 - alpha / a]
    return np.concatenate([np.array(b) / den[0], np.array(den) / den[0]])[None, :]


def _shelf_sos(f0, gain_db, kind, fs=SAMPLE_RATE):
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / fs
    alpha = np.sin(w0) / 2 * np.sqrt(2)
    c, sa = np.cos(w0), 2 * np.sqrt(a) * alpha
    if kind == "low":
        b = [a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
             a * ((a + 1) - (a - 1) * c - sa)]
        den = [(a + 1) + (a - 1) * c + sa, -2 * ((a - 1) + (a + 1) * c),
               (a + 1) + (a - 1) * c - sa]
    else:
        b = [a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c),
             a * ((a + 1) + (a - 1) * c - sa)]
        den = [(a + 1) - (a - 1) * c + sa, 2 * ((a - 1) - (a + 1) * c),
               (a + 1) - (a - 1) * c - sa]
    return np.concatenate([np.array(b) / den[0], np.array(den) / den[0]])[None, :]


def triode(x, bias):
    """Asymmetric soft clip: the grid side saturates earlier than the cut-off side.

    Zero in, zero out, so silence stays silent; the bias sets how uneven the two halves are
    (even harmonics)."""
    return np.tanh(x + bias) - np.tanh(bias)


def power_stage(x):
    """Symmetric soft clip of a push-pull output stage: linear while quiet, round at the top."""
    return x / (1.0 + np.abs(x) ** 2.5) ** (1 / 2.5)


def drive_db(amp, gain):
    """Pre-gain in dB for the gain knob. Amp 2's range is spread so its drive keeps growing
    audibly all the way up instead of flattening out at mid gain."""
    t = (gain - GAIN_MIN) / (GAIN_MAX - GAIN_MIN)
    if amp == 1:
        return 0.0 + 24.0 * t
    return 8.0 + 22.0 * t


class ReferenceAmp:
    def __init__(self, amp, gain):
        if amp not in (1, 2):
            raise ValueError("amp must be 1 or 2")
        if not GAIN_MIN <= gain <= GAIN_MAX:
            raise ValueError("gain must lie within 1 and 10")
        self.amp = amp
        self.gain = float(gain)
        self._scale = None

    # Stages before normalisation -----------------------------------------------------------
    def _amp1(self, x):
        x = signal.sosfilt(_sos("high", 1, 40), x)
        drive = 10 ** (drive_db(1, self.gain) / 20)
        os_x = _upsample(x)
        # The triode's Miller capacitance softens the top before it clips.
        os_x = signal.sosfilt(_sos("low", 1, 12000, fs=SAMPLE_RATE * OVERSAMPLING), os_x)
        os_y = triode(drive * 2.0 * os_x, 0.35) / 1.5
        y = _downsample(os_y)
        # Passive tone stack, scooped: bass and treble up, mids down.
        for sos in (_shelf_sos(120, 3.0, "low"), _peaking_sos(550, -6.0, 0.7),
                    _shelf_sos(2800, 3.0, "high")):
            y = signal.sosfilt(sos, y)
        return self._power(y, 1.2)

    def _amp2(self, x):
        # Tight low end: cut the lows before they reach the first clipper.
        x = signal.sosfilt(_sos("high", 2, 90), x)
        total = drive_db(2, self.gain)
        first = 10 ** (0.6 * total / 20)
        second = 10 ** (0.4 * total / 20)
        fs_os = SAMPLE_RATE * OVERSAMPLING
        os_x = _upsample(x)
        os_x = signal.sosfilt(_sos("low", 1, 10000, fs=fs_os), os_x)
        os_y = triode(first * 2.0 * os_x, 0.25)
        # Interstage coupling: a high-pass that keeps the second stage from farting out
        # on low notes, and a treble roll-off that takes the fizz off.
        os_y = signal.sosfilt(_sos("high", 1, 220, fs=fs_os), os_y)
        os_y = signal.sosfilt(_sos("low", 1, 7000, fs=fs_os), os_y)
        os_y = triode(second * 1.5 * os_y, -0.15)
        y = _downsample(os_y)
        for sos in (_sos("high", 2, 70), _peaking_sos(110, 2.5, 1.0),
                    _peaking_sos(650, -7.0, 0.8), _peaking_sos(3200, 4.0, 1.0),
                    _sos("low", 2, 9000)):
            y = signal.sosfilt(sos, y)
        return self._power(y, 1.0)

    @staticmethod
    def _power(y, level):
        return _downsample(power_stage(level * _upsample(y)))

    def _raw(self, x):
        x = np.asarray(x, dtype=np.float64)
        return self._amp1(x) if self.amp == 1 else self._amp2(x)

    # Public -------------------------------------------------------------------------------
    def output_scale(self):
        if self._scale is None:
            import training_audio
            y = self._raw(training_audio.calibration_clip())
            rms = np.sqrt(np.mean(y ** 2))
            self._scale = 10 ** (CALIBRATION_LEVEL_DB / 20) / rms
        return self._scale

    def process(self, x):
        """The amp's output for a mono 48 kHz signal, starting from silence."""
        return self._raw(x) * self.output_scale()


def thd(y, frequency, sample_rate=SAMPLE_RATE):
    """Total harmonic distortion of a steady sine response, as a fraction of the fundamental.

    Uses the last whole number of periods, Blackman-Harris windowed, and every harmonic below
    the Nyquist frequency."""
    period = sample_rate / frequency
    cycles = int((len(y) // 2) / period)
    n = int(round(cycles * period))
    seg = y[-n:] * signal.windows.blackmanharris(n)
    spectrum = np.abs(np.fft.rfft(seg, 8 * n))
    freqs = np.fft.rfftfreq(8 * n, 1 / sample_rate)

    def power_at(f):
        i = int(round(f / freqs[1]))
        lo, hi = max(i - 40, 0), i + 41
        return np.sum(spectrum[lo:hi] ** 2)

    fundamental = power_at(frequency)
    harmonics = sum(power_at(k * frequency) for k in range(2, int((sample_rate / 2 - 200) // frequency) + 1))
    return np.sqrt(harmonics / fundamental)


THD_FREQUENCY = 220.0
THD_LEVELS = {"low": 0.05, "moderate": 0.25}     # sine peaks: -26 dBFS and -12 dBFS


def thd_sine(level, seconds=0.6):
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    return level * np.sin(2 * np.pi * THD_FREQUENCY * t)


def thd_table(process_factory, gains):
    """THD (fraction) per amp, gain and level. process_factory(amp, gain) -> callable."""
    table = {}
    for amp in (1, 2):
        for g in gains:
            f = process_factory(amp, g)
            for name, level in THD_LEVELS.items():
                table[(amp, g, name)] = thd(f(thd_sine(level)), THD_FREQUENCY)
    return table
