"""Exit statuses of the `brevant` command, one per kind of ending."""

OK = 0
RUN_FAILED = 1  # an exception from the strategy or the host ended the run
USAGE = 2  # argparse's own status for bad options or arguments
BALANCE_DISAGREEMENT = 3  # a live run whose table balance differs from the strategy's account
INTERRUPTED = 130  # Ctrl+C, as a shell reports a SIGINT death
