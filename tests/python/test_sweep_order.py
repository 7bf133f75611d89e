"""The inverse search's order check: a real fall is reported, a difference in the last bits is not."""
import pytest

from brevant.engine.inverse import order_violations


@pytest.mark.parametrize("figures, expected", [
    ({600: 10.0, 700: 20.0, 800: 20.0}, []),
    # Equal in truth, apart in the last bits of a floating-point sum.
    ({3450: 73.08163144770936, 3500: 73.08163144770934}, []),
    ({600: 10.0, 700: 9.5, 800: 30.0}, [(600, 10.0, 700, 9.5)]),
    ({600: 10.0, 700: None, 800: 9.0}, [(600, 10.0, 800, 9.0)]),
])
def test_order_violations(figures, expected):
    assert order_violations(figures) == expected
