"""The sweep engine behind `brevant odds` and `brevant sweep`: the grid of amounts, the evaluation of one
point (exact chain or estimate), the CSV store that lets a sweep resume, Dask execution, the inverse search
and the plots.

Nothing heavy is imported here: Dask and matplotlib load only when a sweep or a plot needs them.
"""
