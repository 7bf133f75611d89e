"""How `brevant live` shows a run through rich: the opening line, a line per settled spin, the live panel
(progress toward the goal and the loss floor, the betting window's countdown on the wall clock) and the
closing table."""
from __future__ import annotations

from decimal import Decimal

from rich.console import Group
from rich.panel import Panel
from rich.progress_bar import ProgressBar
from rich.table import Table
from rich.text import Text

from brevant.lines import goal_line, loss_floor
from .play import LiveSettings
from .watch import RunWatch, SpinView


def money(value) -> str:
    """An amount in cents as the strategy rounds it: round(2.675, 2) is 2.67, the double 2.675 lying below."""
    if value is None:
        return "-"
    return f"{Decimal(str(round(value, 2))):,.2f}"


def opening(settings: LiveSettings, seed_given: bool) -> Text:
    floor = loss_floor(settings.balance, settings.max_loss)
    scan = f"scan length {settings.number}" if settings.number != 0 else f"scan length from the settings file ({settings.wait!r})"
    clock = "wall clock" if settings.wall_clock else "virtual clock"
    text = Text()
    text.append("Brevant", style="bold")
    text.append(f" at {settings.casino} / {settings.table} ({settings.currency}), {clock}\n")
    text.append(f"Base unit {settings.base_unit}, balance {money(settings.balance)}, goal +{money(settings.goal)} "
                f"(at {money(goal_line(settings.balance, settings.goal))}), loss limit {money(settings.max_loss)} "
                f"(floor {money(floor)}), {scan}\n")
    text.append(f"Seed {settings.seed}")
    text.append(" (given)" if seed_given else " (fresh)", style="dim")
    text.append(f"\nReplay: {settings.replay()}", style="dim")
    return text


def odds_before(odds: dict) -> Text:
    """The odds of the run at its own table (brevant.engine.table), shown before its first spin."""
    from brevant.render.tables import duration, table_title

    text = Text()
    text.append("Odds", style="bold")
    text.append(f" {table_title(odds)[0].lower()}{table_title(odds)[1:]}")
    if odds["method"] is None:
        text.append(f": not computed, {odds['why']}", style="yellow")
        return text
    approx = "" if odds["method"] == "exact" else "~"
    text.append(": " + ", ".join(f"{outcome} {approx}{percentage:.2f} %"
                                 for outcome, percentage in odds["outcomes"].items()))
    text.append(f"\nExpected {approx}{odds['expected_spins']:,.1f} spins bet, {approx}{odds['expected_table_spins']:,.1f} "
                f"spins of the table, about {duration(odds['expected_seconds'])} at {odds['spin_seconds']:g} s a round")
    if odds["method"] == "exact":
        text.append(f" (exact, {odds['states']:,} states)", style="dim")
    else:
        text.append(f" (estimated from {odds['runs']:,} runs: {odds['over']})", style="dim")
    return text


def against_odds(odds: dict | None, outcome, table_spins: int) -> Text | str:
    """The run's outcome and its spins of the table against the odds shown before it."""
    if odds is None or odds["method"] is None:
        return "-" if odds is None else f"not computed ({odds['why']})"
    approx = "" if odds["method"] == "exact" else "~"
    chance = odds["outcomes"].get(outcome)
    said = f"{outcome} had a chance of {approx}{chance:.2f} %; " if chance is not None else ""
    return f"{said}{table_spins} spins of the table against {approx}{odds['expected_table_spins']:,.1f} expected"


# The width of a bet's part of a spin line, "level  1  stake    6.00  street   +12.00": a spin without a bet
# fills it, so that the balances stand in one column.
BET_WIDTH = len(f"level {1:>2}  stake {'':>7}  {'':<6} {'':>8}")


def spin_line(view: SpinView) -> Text:
    """spin   12  result 29  level  1  stake    6.00  street   +12.00  balance  1105.00"""
    text = Text(f"spin {view.spin:>4}  result {view.number:>2}  ")
    if not view.bet:
        text.append(f"{'no bet':<{BET_WIDTH}}", style="dim")
    else:
        level = "-" if view.level is None else str(view.level)
        outcome, style = {"street": ("street", "green"), "corner": ("corner", "green")}.get(view.hit, ("miss", "red"))
        text.append(f"level {level:>2}  stake {plain(view.staked):>7}  ")
        text.append(f"{outcome:<6}", style=style)
        text.append(f" {'+' + plain(view.returned) if view.returned else '':>8}")
    text.append(f"  balance {plain(view.balance):>8}")
    return text


def plain(value) -> str:
    return f"{Decimal(str(value)):.2f}"


def table_light(text: str) -> Text:
    """A message the table speaks (its light), shown as it is."""
    return Text.assemble(("table light:", "yellow"), f" {text}")


def chips_left(state) -> Text:
    """The chips a run left on the layout, and whether betting is still open for them."""
    return Text.assemble(("Chips left on the layout:", "bold red"),
                         f" {money(sum(state.layout.values()))} ({'betting open' if state.betting_open else 'in play'})")


class LivePanel:
    """Rendered afresh at every refresh of rich's Live display, so the countdown runs between events."""

    def __init__(self, watch: RunWatch, settings: LiveSettings, clock):
        self.watch, self.settings, self.clock = watch, settings, clock

    def __rich__(self):
        s, watch = self.settings, self.watch
        start = Decimal(str(round(s.balance, 2)))
        # The balance as of the last settled spin: chips on the layout are still the player's until the result.
        balance = watch.spins[-1].balance if watch.spins else start
        won = max(Decimal(0), balance - start)
        lost = max(Decimal(0), start - balance)
        grid = Table.grid(padding=(0, 1))
        grid.add_column(justify="right")
        grid.add_column()
        grid.add_column()
        grid.add_row("goal", ProgressBar(total=float(s.goal), completed=float(min(won, Decimal(str(s.goal)))),
                                        width=40, complete_style="green"),
                     f"{money(won)} of +{money(s.goal)}")
        grid.add_row("loss", ProgressBar(total=float(s.max_loss), completed=float(min(lost, Decimal(str(s.max_loss)))),
                                        width=40, complete_style="red"),
                     f"{money(lost)} of {money(s.max_loss)} (floor {money(loss_floor(s.balance, s.max_loss))})")
        last = watch.spins[-1] if watch.spins else None
        status = Text(f"balance {money(balance)}   spins {len(watch.spins)} ({watch.spins_bet} bet)")
        if last is not None and last.level is not None:
            status.append(f"   last level {last.level}")
        if watch.on_layout:
            status.append(f"   on the layout {money(watch.on_layout)}")
        parts = [grid, status]
        if s.wall_clock:
            parts.append(self._countdown())
        # A Text title: a str one would be read as markup, whatever the console says.
        return Panel(Group(*parts), title=Text(f"Brevant at {s.casino} / {s.table}"), title_align="left")

    def _countdown(self) -> Text:
        now = self.clock.time()
        watch = self.watch
        if watch.record is not None:
            # Stored: the strategy bets no more, whatever the table does next (or the window still shows).
            return Text("the run has ended", style="dim")
        if watch.betting_open and watch.closes_at is not None:
            return Text(f"betting open: closes in {max(0.0, watch.closes_at - now):4.1f} s", style="bold green")
        if watch.betting_open is False and watch.result_at is not None:
            if watch.result_at <= now:
                return Text("betting closed: the result is out", style="yellow")
            return Text(f"betting closed: result in {watch.result_at - now:4.1f} s", style="yellow")
        return Text("waiting for the table", style="dim")


def closing(settings: LiveSettings, watch: RunWatch, *, table_balance, real_seconds: float, error=None,
            database=None, agree: bool | None = None, odds: dict | None = None) -> Text:
    """The summary of the run: one labelled line each, never wrapped (paths stay whole for copying)."""
    rows: list[tuple[str, Text | str]] = []
    record = watch.record
    if error is not None:
        what = "interrupted" if isinstance(error, KeyboardInterrupt) else f"run failed: {type(error).__name__}: {error}"
        rows.append(("Outcome", Text(what, style="bold red")))
    else:
        outcome = record[7] if record else "-"
        rows.append(("Outcome", Text(str(outcome), style={"Won": "bold green", "Lost": "bold red"}.get(
            outcome, "bold yellow"))))
    rows.append(("Spins", f"{len(watch.spins)} of the table, {watch.spins_bet} bet"))
    if odds is not None:
        rows.append(("Against odds", against_odds(odds, record[7] if record and error is None else None,
                                                  len(watch.spins))))
    clock = "wall" if settings.wall_clock else "virtual"
    duration = f"{record[8]} on the table's {clock} clock" if record else "-"
    rows.append(("Duration", f"{duration}, {real_seconds:.1f} s real time"))
    line = Text(f"{money(watch.strategy_balance)} by the strategy, {money(table_balance)} at the table")
    if agree is True:
        line.append(": they agree", style="green")
    elif agree is False:
        line.append(": they DIFFER", style="bold red")
    rows.append(("Final balance", line))
    rows.append(("Started", f"{money(settings.balance)}, goal +{money(settings.goal)}, "
                            f"loss limit {money(settings.max_loss)}"))
    rows.append(("Records", f"run {watch.run_id} in {database}" if watch.run_id is not None else "not stored"))
    rows.append(("Mail", watch.mail or "not sent"))
    rows.append(("Seed", str(settings.seed)))
    text = Text("Run summary\n", style="bold")
    for label, value in rows:
        text.append(f"  {label:<15}")
        text.append(value)
        text.append("\n")
    text.rstrip()
    return text
