"""A live run at the virtual table as the `brevant live` command plays and shows it."""
