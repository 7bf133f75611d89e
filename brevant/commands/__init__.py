"""The subcommands of `brevant`: each module exposes `register(subparsers)`, which adds its parser and sets
`func` to its `main(args) -> int` (the exit status)."""
