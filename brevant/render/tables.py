"""The rich tables and lines that `brevant odds` and `brevant sweep` print. Styles are Text styles: the
consoles read no markup, so amounts and paths always show as they are."""
from __future__ import annotations

from rich.table import Table
from rich.text import Text

from brevant.engine.grid import AXES, LABELS


def counted(count: int, noun: str, nouns: str | None = None) -> str:
    """ "1 state", "2 states", "1,000 runs"."""
    return f"{count:,} {noun if count == 1 else nouns or noun + 's'}"


def _percent(value, digits: int, sign: str = " %") -> str:
    return "—" if value is None else f"{value:.{digits}f}{sign}"


def _interval(low, high, digits: int) -> str:
    return f"{low:.{digits}f}–{high:.{digits}f}"


def _seconds(value) -> str:
    return f"{value:.2f} s" if value >= 0.01 else f"{value * 1000:.1f} ms"


def duration(seconds: float) -> str:
    """ "2 h 05 min", "14 min 30 s", "40 s": a time at the table, to the second below an hour."""
    whole = round(seconds)
    hours, rest = divmod(whole, 3600)
    minutes, secs = divmod(rest, 60)
    if hours:
        return f"{hours:,} h {minutes:02d} min"
    return f"{minutes} min {secs:02d} s" if minutes else f"{secs} s"


def _agrees(exact, low, high) -> str:
    if exact is None:
        return ""
    return "yes" if low <= exact["percentage"] <= high else "no"


def show_odds(console, report: dict) -> None:
    exact, ours, guess = report["exact"], report["brevant_percentage"], report["estimate"]
    start = report["initial_balance"]
    console.print(Text.assemble(("Brevant odds", "bold"), f": base unit {report['base_unit']}, balance {start}, "
                                f"goal {report['goal']}, loss limit {report['max_loss']}"))

    table = Table(title="Goal probability", title_justify="left")
    table.add_column("Method", no_wrap=True)
    table.add_column("Size", justify="right", no_wrap=True)
    table.add_column("Goal %", justify="right", no_wrap=True)
    table.add_column("95 % interval", justify="right", no_wrap=True)
    table.add_column("Exact in it", justify="center")
    table.add_column("Time", justify="right", no_wrap=True)
    if exact is not None:
        table.add_row("exact chain", counted(exact["states"], "state"), _percent(exact["percentage"], 4, ""), "", "",
                      _seconds(exact["seconds"]))
    else:
        table.add_row("exact chain", "too large", "—", "", "", "")
    table.add_row("Brevant_Percentage", counted(ours["runs"], "run"), _percent(ours["percentage"], 1, ""),
                  _interval(ours["low"], ours["high"], 1), _agrees(exact, ours["low"], ours["high"]),
                  _seconds(ours["seconds"]))
    table.add_row("native estimate", counted(guess["runs"], "run"), _percent(guess["percentage"], 3, ""),
                  _interval(guess["low"], guess["high"], 3), _agrees(exact, guess["low"], guess["high"]),
                  _seconds(guess["seconds"]))
    console.print(table)
    if exact is None:
        over = report["chain"]["over"]
        console.print(Text(f"{over[0].upper()}{over[1:]}: the estimates stand alone.", style="yellow"))
    console.print(f"Seed {report['seed']} (--seed {report['seed']} replays both estimates); the native estimate "
                  f"ran on {guess['threads']} thread{'' if guess['threads'] == 1 else 's'}")

    if exact is not None:
        stats = Table(title="One run, exactly", title_justify="left", show_header=False)
        stats.add_column("")
        stats.add_column("", justify="right")
        stats.add_row("Expected spins", f"{exact['expected_spins']:,.2f}")
        stats.add_row("Expected final balance", f"{exact['expected_final_balance']:,.2f}")
        stats.add_row("Expected loss", f"{exact['expected_loss']:,.2f}")
        stats.add_row("Final balance below the start", _percent(exact["below_start_probability"] * 100, 4))
        stats.add_row("Highest level a run can reach", str(exact["highest_level"]))
        stats.add_row("Final balances possible", f"{len(exact['distribution']):,}")
        console.print(stats)

    if "tables" in report:
        show_tables(console, report["tables"])

    chips = report.get("chips")
    if chips:
        best, picked = chips["best_exact"], chips["best_estimate"]
        table = Table(title="Base units", title_justify="left")
        table.add_column("Chip", justify="right")
        table.add_column("Eligible", justify="center")
        table.add_column("Goal %", justify="right")
        table.add_column("")
        for entry in chips["figures"]:
            notes = []
            if entry["chip"] == best["base_unit"]:
                notes.append("best by exact odds")
            if entry["chip"] == picked["base_unit"]:
                notes.append("Brevant_Optimal_Base_Unit's pick")
            figure = _percent(entry["percentage"], 4, "") if entry["eligible"] else "—"
            if entry["method"] == "estimate":
                figure = "~" + _percent(entry["percentage"], 3, "") + " (estimate)"
            table.add_row(str(entry["chip"]), "yes" if entry["eligible"] else "no", figure, ", ".join(notes))
        console.print(table)
        kind = "exact odds" if best["method"] == "exact" else "exact odds where the chain fits (~ estimated)"
        console.print(Text.assemble(f"Best base unit by {kind}: ", (str(best["base_unit"]), "bold"),
                                    f" ({_percent(best['percentage'], 4)})"))
        exact_of_pick = picked["exact_percentage"]
        console.print(Text.assemble(
            f"Brevant_Optimal_Base_Unit ({picked['runs']:,}-run estimates): ", (str(picked["base_unit"]), "bold"),
            f" ({_percent(picked['percentage'], 1)}"
            + (f"; exactly {_percent(exact_of_pick, 4)})" if exact_of_pick is not None else ")")))


def table_title(table: dict) -> str:
    scan = f"a scan of {table['scan_length']}" if table["scan_length"] > 0 else "no scan"
    casino = f" at {table['casino']}" if table.get("casino") is not None else ""
    return f"At a table with a limit of {table['table_limit']} ({scan}{casino})"


def show_tables(console, tables: list[dict]) -> None:
    """The odds at tables (brevant.engine.table.figures, one per limit) side by side: each outcome's chance, the
    spins bet and of the table, the time there, and how each figure was found."""
    first = tables[0]
    scan = f"a scan of {first['scan_length']}" if first["scan_length"] > 0 else "no scan"
    casino = f" at {first['casino']}" if first.get("casino") is not None else ""
    console.print(Text(f"At the table ({scan}{casino}, {first['spin_seconds']:g} s a spin)", style="italic"),
                  soft_wrap=True)
    grid = Table()
    grid.add_column("", no_wrap=True)
    for table in tables:
        grid.add_column(f"limit {table['table_limit']}", justify="right", no_wrap=True)

    def cells(figure):
        return [figure(table, table["method"] == "exact") for table in tables]

    for outcome in first["outcomes"]:
        grid.add_row(f"{outcome} %", *cells(lambda table, exact: _percent(table["outcomes"][outcome], 2, "")
                                            if exact else f"~{table['outcomes'][outcome]:.2f} "
                                            f"({_interval(*table['intervals'][outcome], 2)})"))
    approx = lambda exact: "" if exact else "~"  # noqa: E731
    grid.add_row("Spins bet", *cells(lambda table, exact: f"{approx(exact)}{table['expected_spins']:,.1f}"))
    grid.add_row("Spins of the table", *cells(lambda table, exact: f"{approx(exact)}"
                                                                  f"{table['expected_table_spins']:,.1f}"))
    grid.add_row("Time at the table", *cells(lambda table, exact: f"{approx(exact)}"
                                                                 f"{duration(table['expected_seconds'])}"))
    grid.add_row("Found", *cells(lambda table, exact: f"exact, {_seconds(table['seconds'])}" if exact
                                 else f"{counted(table['runs'], 'run')}"))
    console.print(grid)
    for table in tables:
        if table["method"] != "exact":
            console.print(Text(f"Limit {table['table_limit']} estimated: {table['over']}.", style="yellow"),
                          soft_wrap=True)


def _amount_cells(point) -> list[str]:
    return [str(value) for value in point]


def sweep_points_table(rows, title: str, names=AXES) -> Table:
    """The points of a sweep over the axes `names`; at a table (a fifth axis of limits) the figure is "Won"."""
    table = Table(title=title, title_justify="left")
    for name in names:
        table.add_column(LABELS[name].capitalize(), justify="right")
    table.add_column("Won %" if len(names) > len(AXES) else "Goal %", justify="right")
    table.add_column("95 % interval", justify="right")
    for row in rows:
        if row.exact:
            table.add_row(*_amount_cells(row.point), _percent(row.percentage, 4, ""), "exact")
        else:
            table.add_row(*_amount_cells(row.point), "~" + _percent(row.percentage, 3, ""),
                          _interval(row.low, row.high, 3))
    return table


def inverse_table(results, solve_for_label: str, target: float) -> Table:
    table = Table(title=f"Smallest {solve_for_label} reaching {target:g} %", title_justify="left")
    table.add_column("Base unit", justify="right")
    table.add_column("Goal", justify="right")
    if results and results[0].spec.solve_for == "max-loss":
        table.add_column("Balance", justify="right")
    table.add_column(solve_for_label.capitalize(), justify="right")
    table.add_column("Goal % there", justify="right")
    table.add_column("One cent less", justify="right")
    table.add_column("Exact figures", justify="right")
    for result in results:
        spec = result.spec
        cells = [str(spec.base_unit), str(spec.goal)]
        if spec.solve_for == "max-loss":
            cells.append(str(spec.initial_balance))
        if result.answer_cents is None:
            top = result.top_cents / 100
            reason = {"balance": "the balance", "chain bound": "the exact chain's bound",
                      "ceiling": "the search's ceiling"}[result.limited_by]
            cells += [f"not reached up to {top:g} ({reason})", _percent(result.percentage, 4, ""), "", ""]
        else:
            cells += [str(result.answer), _percent(result.percentage, 4, ""), _percent(result.below, 4, ""), ""]
        cells[-1] = Text(str(len(result.figures)))
        if result.violations:
            cells[-1].append(" not monotone", style="red")
        table.add_row(*cells)
    return table
