"""How the `brevant` command shows figures: the rich tables of odds and sweeps, and the PNG charts."""
