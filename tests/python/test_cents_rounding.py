"""The native cents rounding (through the ctypes probe) against the runtime's own round(x, 2),
bit for bit, over millions of doubles."""

import ctypes
import math
import os
import random
import struct
import sys
from array import array
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

if sys.platform == "win32":
    LIBRARY_NAMES = ("brevant_cents_probe.dll", "libbrevant_cents_probe.dll")
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libbrevant_cents_probe.dylib",)
else:
    LIBRARY_NAMES = ("libbrevant_cents_probe.so",)


def probe_candidates():
    configured = os.environ.get("BREVANT_PROBES_DIR")
    if configured:
        return [Path(configured) / name for name in LIBRARY_NAMES]
    folders = sorted((ROOT / "build").glob("*/probes")) + [ROOT / "build" / "probes"]
    return [folder / name for folder in folders for name in LIBRARY_NAMES]


@pytest.fixture(scope="module")
def probe():
    candidates = probe_candidates()
    found = [path for path in candidates if path.is_file()]
    if not found:
        looked = ", ".join(str(path) for path in candidates)
        pytest.skip(f"the cents probe is not built (configure with BREVANT_BUILD_TESTING=ON and build "
                    f"target brevant_cents_probe, or set BREVANT_PROBES_DIR); looked for {looked}")
    library = ctypes.CDLL(str(found[0]))
    for name in ("brevant_round_cents", "brevant_round_cents_reference"):
        function = getattr(library, name)
        function.argtypes = [ctypes.c_double]
        function.restype = ctypes.c_double
    for name in ("brevant_round_cents_many", "brevant_round_cents_reference_many"):
        function = getattr(library, name)
        function.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        function.restype = None
    return library


def bits(x):
    return struct.pack("<d", x)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or bits(a) == bits(b)


def with_neighbours(xs, ulps=3):
    """Each x and -x with the doubles up to `ulps` steps below and above them."""
    out = array("d")
    nextafter, inf = math.nextafter, math.inf
    for x in xs:
        below = above = x
        out.append(x)
        out.append(-x)
        for _ in range(ulps):
            below, above = nextafter(below, -inf), nextafter(above, inf)
            out.extend((below, above, -below, -above))
    return out


def random_bit_patterns(count=1_000_000):
    # Magnitudes 2^-12 to 2^54 (67 exponents, near enough equally likely), random mantissa and sign.
    rng = random.Random(20240601)
    words = array("Q", rng.randbytes(8 * count))
    sign_and_mantissa = 0x800F_FFFF_FFFF_FFFF
    patterns = array("Q", [(w & sign_and_mantissa) | ((1023 - 12 + b % 67) << 52)
                           for w, b in zip(words, rng.randbytes(count))])
    return array("d", patterns.tobytes())


def thousandths_and_half_cents():
    # Where multiplying by 100 and rounding goes wrong: third decimals and half cents.
    return with_neighbours([k / 1000 for k in range(60_000)] + [k / 200 for k in range(60_000)])


def half_cents_at_every_magnitude():
    rng = random.Random(7)
    ks = [math.floor(2.0 ** rng.uniform(-8.0, 46.0) * 200) for _ in range(60_000)]
    return with_neighbours([k / 200 for k in ks] + [(k + 0.5) / 100 for k in ks])


def exact_binary_ties():
    # (2j + 1) / 8 holds a half cent exactly: the runtime rounds it to the even cent (0.125 -> 0.12).
    rng = random.Random(11)
    wholes = [float(rng.getrandbits(1 + i % 50)) for i in range(10_000)]
    return with_neighbours([(2 * j + 1) / 8 for j in range(60_000)]
                           + [w + 0.125 for w in wholes] + [w + 0.375 for w in wholes])


def edges():
    values = with_neighbours([0.0, 5e-324, 2.2250738585072014e-308, 0.001, 0.0025, 0.004, 0.005,
                              2.0**44, 2.0**45, 2.0**51, 2.0**52, 2.0**53, 1e300, sys.float_info.max])
    values.extend([math.inf, -math.inf, math.nan, -math.nan])
    return values


FAMILIES = {
    "random bit patterns": random_bit_patterns,
    "thousandths and half cents": thousandths_and_half_cents,
    "half cents at every magnitude": half_cents_at_every_magnitude,
    "exact binary ties": exact_binary_ties,
    "edges": edges,
}


@pytest.fixture(scope="module", params=list(FAMILIES))
def family(request):
    values = FAMILIES[request.param]()
    expected = array("d", [round(x, 2) for x in values])
    return request.param, values, expected


@pytest.mark.parametrize("function", ["brevant_round_cents_many", "brevant_round_cents_reference_many"])
def test_agrees_with_the_runtime_bit_for_bit(probe, family, function):
    name, values, expected = family
    out = array("d", bytes(8 * len(values)))
    getattr(probe, function)(values.buffer_info()[0], out.buffer_info()[0], len(values))
    if out.tobytes() == expected.tobytes():
        return
    wrong = [(x, got, want) for x, got, want in zip(values, out, expected) if not same(got, want)]
    shown = "\n".join(f"  x={x!r} ({x.hex()}): native {got!r}, round(x, 2) {want!r}" for x, got, want in wrong[:10])
    assert not wrong, f"{function} on {name}: {len(wrong)} of {len(values)} values differ:\n{shown}"


@pytest.mark.parametrize("x, rounded", [
    (2.675, 2.67), (0.125, 0.12), (0.375, 0.38), (1.005, 1.0), (0.005, 0.01), (0.015, 0.01),
    (-0.001, -0.0), (-0.0, -0.0), (0.004, 0.0), (-2.675, -2.67), (17592186044416.125, 17592186044416.12),
    (math.inf, math.inf), (-math.inf, -math.inf), (math.nan, math.nan),
])
def test_single_value_entry_points(probe, x, rounded):
    assert same(round(x, 2), rounded)  # the runtime itself, as the table claims
    assert same(probe.brevant_round_cents(x), rounded)
    assert same(probe.brevant_round_cents_reference(x), rounded)
