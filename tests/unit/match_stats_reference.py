#!/usr/bin/env python3
"""Reference figures for tests/unit/match_stats_test.cpp, worked out apart
from the engine's code: the generalized SPRT's log-likelihood ratio on
pentanomial counts and the Elo estimate with its 95 % interval, by the
published formulas (Van den Bergh's GSPRT as the fishtest statistics use
it), at 50 digits with mpmath.

    python3 tests/unit/match_stats_reference.py
"""
import mpmath as mp

mp.mp.dps = 50
UNSEEN = mp.mpf("0.001")  # a pair score never seen counts as this much of a pair
VALUES = [mp.mpf(k) / 4 for k in range(5)]


def regularised(counts):
    counts = [mp.mpf(c) if c > 0 else UNSEEN for c in counts]
    n = sum(counts)
    return n, [c / n for c in counts]


def score(elo):
    return 1 / (1 + mp.power(10, -mp.mpf(elo) / 400))


def elo(s):
    s = min(max(s, mp.mpf("0.001")), 1 - mp.mpf("0.001"))
    return -400 * mp.log10(1 / s - 1)


def mle_multiplier(p, s):
    """x with sum p_i (a_i - s) / (1 + x (a_i - s)) = 0, a_i the pair scores halved."""
    a = [v - s for v in VALUES]
    f = lambda x: sum(pi * ai / (1 + x * ai) for pi, ai in zip(p, a))
    low, high = -1 / max(a), -1 / min(a)
    return mp.findroot(f, (low + (high - low) * mp.mpf("1e-30"), high - (high - low) * mp.mpf("1e-30")),
                       solver="anderson")


def llr(counts, elo0, elo1):
    n, p = regularised(counts)
    s0, s1 = score(elo0), score(elo1)
    x0, x1 = mle_multiplier(p, s0), mle_multiplier(p, s1)
    # log of the MLE probabilities under H1 over those under H0, weighed by p
    return n * sum(pi * (mp.log(pi / (1 + x1 * (v - s1))) - mp.log(pi / (1 + x0 * (v - s0))))
                   for pi, v in zip(p, VALUES))


def elo_interval(counts):
    n, p = regularised(counts)
    mu = sum(pi * v for pi, v in zip(p, VALUES))
    var = sum(pi * (v - mu) ** 2 for pi, v in zip(p, VALUES))
    z = mp.sqrt(2) * mp.erfinv(mp.mpf("0.95"))
    half = z * mp.sqrt(var / n)
    return elo(mu), elo(mu - half), elo(mu + half)


LLR_CASES = [
    ([10789, 19328, 33806, 19402, 10543], -3, 1),
    ([1, 3, 10, 4, 2], 0, 10),
    ([5, 20, 30, 25, 10], -5, 5),
    ([30, 25, 30, 20, 5], 0, 5),
    ([0, 0, 102, 0, 0], 0, 10),
    ([0, 0, 1, 0, 11], 0, 100),
    ([0, 0, 0, 0, 1], 0, 10),
]
ELO_CASES = [
    [6, 0, 3, 0, 1],
    [10, 100, 300, 120, 20],
    [0, 0, 20, 0, 0],
    [1, 3, 10, 4, 2],
]

for counts, e0, e1 in LLR_CASES:
    print("LLR", counts, [e0, e1], mp.nstr(llr(counts, e0, e1), 15))
for counts in ELO_CASES:
    print("Elo", counts, [mp.nstr(v, 15) for v in elo_interval(counts)])
for alpha, beta in [(0.05, 0.05), (0.01, 0.1), (0.1, 0.02)]:
    a, b = mp.mpf(alpha), mp.mpf(beta)
    print("bounds", alpha, beta, mp.nstr(mp.log(b / (1 - a)), 15), mp.nstr(mp.log((1 - b) / a), 15))
