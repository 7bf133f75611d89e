"""Exit statuses of the `brevant` command, one per kind of ending; `cli.main` maps each ending to its status."""

OK = 0
RUN_FAILED = 1  # the work failed (an error of the strategy, the host or the cluster), or an output not written
USAGE = 2  # bad options or arguments, or a file, folder or store refused before any work
BALANCE_DISAGREEMENT = 3  # a live run whose table balance differs from the strategy's account
MAIL_KEPT = 4  # a live run played and stored whose result mail SMTP did not take: it waits in the outbox
INTERRUPTED = 130  # Ctrl+C, as a shell reports a SIGINT death
