"""The odds engine behind `brevant odds` and `brevant sweep`: the grid of amounts, one point's chain size and
figure (exact chain or estimate), the report of one run's odds, the CSV stores that let a sweep resume, Dask
execution, the inverse search and a sweep's orchestration in its folder. It computes and stores; it shows
nothing (brevant.render and the commands do).

Nothing heavy is imported here: Dask loads only when a sweep needs it.
"""
