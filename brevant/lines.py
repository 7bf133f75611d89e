"""The lines a run is measured against (its goal line, its loss floor, whether a stake fits above the floor),
in cents as the strategy compares them."""

# The strategy rounds the balance, the goal and the loss limit to cents at the start of a run, and compares a sum
# of amounts only once it is rounded to cents again (1.1 + 0.3 is 1.4000000000000001; the goal line is 1.4).


def goal_line(balance, goal):
    """The balance at which a run with these amounts has reached its goal."""
    return round(round(balance, 2) + round(goal, 2), 2)


def loss_floor(balance, max_loss):
    """The balance below which no stake of the run may take it."""
    return round(round(balance, 2) - round(max_loss, 2), 2)


def stake_fits(balance, max_loss, stake):
    """Whether a spin of this stake is played at the start of a run: the stake fits above the loss floor."""
    balance = round(balance, 2)
    return balance >= round((balance - round(max_loss, 2)) + round(stake, 2), 2)
