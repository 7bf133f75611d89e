"""How a `brevant` command ends when it does not simply succeed: one exception type per kind of ending, each
carrying the one line that says what happened. `cli.main` turns each into its message and exit status, in one
place; a command raises them after it has shown everything it computed."""


class CommandError(Exception):
    """An ending with a message of one line (the exception's text)."""


class UsageError(CommandError):
    """Options or arguments that make no sense together: shown with the subcommand's usage."""


class Refused(CommandError):
    """Something outside the options that the command cannot use as it stands (a folder, a store, an output
    path), found before any work: one line, no usage."""


class Failed(CommandError):
    """The work itself failed: the strategy, the host or the cluster raised, or a store could not be written."""


class NotWritten(Failed):
    """The work was done and its figures shown, but an output file could not be written."""


class BalancesDiffer(CommandError):
    """A live run whose table balance differs from the strategy's account."""


class MailKept(CommandError):
    """A live run played and stored whose result mail SMTP did not take: it waits in the outbox."""
