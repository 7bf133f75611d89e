# The exact figure against sampling: the native estimate and the mean of many
# Brevant_Percentage calls agree with it within four standard errors, over the table of
# cases that tools/odds_table.py prints for the README (a smaller version here; the full one,
# 10**7 runs per case, with BREVANT_SLOW_TESTS=1).
import os
import random
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

import odds_table  # noqa: E402

pytest.importorskip("Brevant_Odds")

# The cases whose exact solve takes a fraction of a second.
QUICK = [case for case in odds_table.CASES if case[2] / case[0] <= 70 and case[3] / case[0] <= 200]


@pytest.mark.parametrize("case", QUICK)
def test_exact_figures_agree_with_sampling(brevant, case):
    row = odds_table.row(case, runs=400_000, calls=300, seed=11)
    assert abs(row["z_estimate"]) <= 4, row
    assert abs(row["z_mean"]) <= 4, row


@pytest.mark.skipif(os.environ.get("BREVANT_SLOW_TESTS") != "1", reason="minutes long: BREVANT_SLOW_TESTS=1")
def test_the_whole_table_agrees_with_ten_million_runs_per_case(brevant):
    assert odds_table.main(["--runs", str(10 ** 7), "--calls", "1000"]) == 0
