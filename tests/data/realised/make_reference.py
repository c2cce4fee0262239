#!/usr/bin/python3
"""Reference responses of the unit's realised 96 kHz sections, for the dsp tests.

Designs each case from the published formulas on its own (RBJ audio-EQ
cookbook biquads, first-order bilinear sections with the corner prewarped),
rounds every coefficient to the unit's word (x * 2^23 truncated toward zero;
the unit holds -a1 and -a2), and evaluates the cascade at the grid
frequencies f = 7.8125 * 2^(n / 36) Hz, n = 12 + point: the magnitude with
scipy.signal.freqz, the group delay as Re(sum k c_k z^-k / sum c_k z^-k) for
numerator and denominator in extended precision (numpy.longdouble).
scipy.signal.group_delay loses three digits near z = 1, where the poles and
zeros of low high-pass corners sit, so it is not used.

Run with Debian's python3-scipy:  /usr/bin/python3 make_reference.py
It writes reference.csv beside itself: one row per third grid point, with
the magnitude in dB and the group delay in samples of every case.
"""
import math
import os

import numpy as np
from scipy import signal

FS = 96000.0
POINTS = range(0, 420, 3)


def grid_hz(point):
    return 7.8125 * 2.0 ** ((point + 12) / 36.0)


def width_q(w):
    return 0.25 * 2.0 ** ((108 - w) / 12.0)


def cookbook(kind, f0, q, gain_db=0.0):
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * f0 / FS
    cs, alpha = math.cos(w0), math.sin(w0) / (2.0 * q)
    if kind == "peq":
        b = [1 + alpha * a, -2 * cs, 1 - alpha * a]
        d = [1 + alpha / a, -2 * cs, 1 - alpha / a]
    elif kind == "highshelf":
        ra = 2 * math.sqrt(a) * alpha
        b = [a * ((a + 1) + (a - 1) * cs + ra), -2 * a * ((a - 1) + (a + 1) * cs), a * ((a + 1) + (a - 1) * cs - ra)]
        d = [(a + 1) - (a - 1) * cs + ra, 2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - ra]
    elif kind == "notch":
        b = [1, -2 * cs, 1]
        d = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == "lowpass":
        b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
        d = [1 + alpha, -2 * cs, 1 - alpha]
    elif kind == "highpass":
        b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
        d = [1 + alpha, -2 * cs, 1 - alpha]
    else:
        raise ValueError(kind)
    return [x / d[0] for x in b], [1.0, d[1] / d[0], d[2] / d[0]]


def first_order(kind, f0):
    k = math.tan(math.pi * f0 / FS)
    c = (1 - k) / (1 + k)
    if kind == "lowpass":
        return [(1 - c) / 2, (1 - c) / 2, 0.0], [1.0, -c, 0.0]
    return [(1 + c) / 2, -(1 + c) / 2, 0.0], [1.0, -c, 0.0]


def word(x):
    return math.trunc(x * 2.0 ** 23) / 2.0 ** 23


def realise(section):
    b, a = section
    return [word(x) for x in b], [1.0, -word(-a[1]), -word(-a[2])]


def polynomial_delay(c, w):
    """Group delay in samples of the polynomial sum c_k z^-k at w."""
    c = np.array(c, dtype=np.longdouble)
    k = np.arange(len(c), dtype=np.longdouble)
    z = np.exp(-1j * np.array(w, dtype=np.longdouble)[:, None] * k[None, :])
    return np.real((z * (k * c)).sum(axis=1) / (z * c).sum(axis=1)).astype(float)


def butterworth_dampings(order):
    return [2.0 * math.cos((2 * i + 1) * math.pi / (2 * order)) for i in range(order // 2)]


# name -> list of sections; each case names its settings as the tests build them.
CASES = {
    # PEQ band: index 252 (1 kHz), +6.0 dB, width index 65
    "peq_1k": [cookbook("peq", grid_hz(240), width_q(65), 6.0)],
    # PEQ band: index 402 (about 18.2 kHz), -9.0 dB, width index 84 (Q 1): cramped near Nyquist
    "peq_18k": [cookbook("peq", grid_hz(390), width_q(84), -9.0)],
    # PEQ band: High Shelf at index 372 (8 kHz), +4.5 dB, width index 90
    "shelf_8k": [cookbook("highshelf", grid_hz(360), width_q(90), 4.5)],
    # PEQ band: Notch at index 108 (125 Hz), width index 60
    "notch_125": [cookbook("notch", grid_hz(96), width_q(60))],
    # High-pass stage: index 13 (10.03 Hz), 12 dB Butterworth (the stop-band floor)
    "hp_bw12_10": [cookbook("highpass", grid_hz(1), 1 / math.sqrt(2.0))],
    # High-pass stage: index 60 (20 Hz), 24 dB Linkwitz-Riley
    "hp_lr24_20": [cookbook("highpass", grid_hz(48), 1 / math.sqrt(2.0))] * 2,
    # Low-pass stage: index 396 (16 kHz), 24 dB Butterworth
    "lp_bw24_16k": [cookbook("lowpass", grid_hz(384), 1 / d) for d in butterworth_dampings(4)],
    # Low-pass stage: index 252 (1 kHz), 6 dB first order
    "lp_first_1k": [first_order("lowpass", grid_hz(240))],
}


def main():
    w = [2.0 * math.pi * grid_hz(p) / FS for p in POINTS]
    columns = {}
    for name, sections in CASES.items():
        h = np.ones(len(w), dtype=complex)
        gd = np.zeros(len(w))
        for section in sections:
            b, a = realise(section)
            h *= signal.freqz(b, a, worN=w)[1]
            gd += polynomial_delay(b, w) - polynomial_delay(a, w)
        columns[name + "_db"] = 20.0 * np.log10(np.abs(h))
        columns[name + "_gd"] = gd
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference.csv")
    with open(path, "w") as out:
        out.write("point," + ",".join(columns) + "\n")
        for row, p in enumerate(POINTS):
            out.write(str(p) + "," + ",".join("%.9g" % columns[c][row] for c in columns) + "\n")


if __name__ == "__main__":
    main()
