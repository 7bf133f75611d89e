"""`python -m brevant`: the same as the `brevant` command."""
from brevant.cli import main

raise SystemExit(main())
