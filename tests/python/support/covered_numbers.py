"""The numbers the strategy covers, as the tests spell them out: written down once, from the betting scheme."""

STREETS = [3, 6, 7, 10]  # the host's street numbers: street k holds 3k - 2, 3k - 1 and 3k
CORNERS = [11, 23]  # named by their lowest number
STREET_NUMBERS = [7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30]
CORNER_NUMBERS = [11, 12, 14, 15, 23, 24, 26, 27]
WINNING_NUMBERS = STREET_NUMBERS + CORNER_NUMBERS
UNCOVERED_NUMBERS = [n for n in range(37) if n not in WINNING_NUMBERS]
