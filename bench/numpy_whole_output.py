#!/usr/bin/python3
"""The whole-output recompute of response_bench.cpp (BM_WholeOutputArraySum),
done independently in numpy, for a side-by-side figure: the analog high-pass
(24 dB Linkwitz-Riley at index 60), low-pass (48 dB Butterworth at index
380) and eight PEQ bands of TypicalOutput(), one column each in dB on the
420-point grid, and their total.

Run: /usr/bin/python3 bench/numpy_whole_output.py
Prints the best of several timing runs in microseconds per recompute.
"""
import math
import timeit

import numpy as np

F = 7.8125 * 2.0 ** ((np.arange(420) + 12) / 36.0)


def hz(index):
    return 7.8125 * 2.0 ** (index / 36.0)


def q_of(width):
    return 0.25 * 2.0 ** ((108 - width) / 12.0)


def section_db(b2, b1, b0, a2, a1, a0, fc):
    s = 1j * F / fc
    return 20.0 * np.log10(np.abs((b2 * s * s + b1 * s + b0) / (a2 * s * s + a1 * s + a0)))


def band_db(kind, index, width, gain):
    fc, q = hz(index), q_of(width)
    a = 10.0 ** (gain / 400.0)
    r = math.sqrt(a)
    if kind == "peq":
        return section_db(1, a / q, 1, 1, 1 / (a * q), 1, fc)
    if kind == "lowshelf":
        return section_db(a, a * r / q, a * a, a, r / q, 1, fc)
    if kind == "highshelf":
        return section_db(a * a, a * r / q, a, 1, r / q, a, fc)
    if kind == "notch":
        return section_db(1, 0, 1, 1, 1 / q, 1, fc)
    if kind == "bandpass":
        return section_db(0, 1 / q, 0, 1, 1 / q, 1, fc)
    raise ValueError(kind)


KINDS = ["peq", "lowshelf", "peq", "notch", "peq", "highshelf", "bandpass", "peq"]
BW48 = [2.0 * math.cos((2 * i + 1) * math.pi / 16) for i in range(4)]


def whole_output():
    high = section_db(1, 0, 0, 1, math.sqrt(2), 1, hz(60)) * 2.0
    low = sum(section_db(0, 0, 1, 1, d, 1, hz(380)) for d in BW48)
    columns = [high, low]
    for b in range(8):
        columns.append(band_db(KINDS[b], 80 + 40 * b, 90 if b in (1, 5) else 65, -60 if b % 2 else 45))
    return np.sum(np.array(columns, dtype=np.float32), axis=0)


if __name__ == "__main__":
    np.seterr(divide="ignore")  # the notch of band 4 sits on a grid point: minus infinity there
    runs = timeit.repeat(whole_output, number=200, repeat=7)
    print("numpy whole output: %.1f us per recompute (best of 7 x 200)" % (min(runs) / 200 * 1e6))
