"""The virtual roulette table and the services around it, behind the stand-in host modules."""
