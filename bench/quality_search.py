"""Tuning with a fixed budget of evaluations, the same for every method.

A coarse grid (every combination of each parameter's coarse values) comes
first; then a coordinate search from its best: each parameter in turn is
moved one step each way (numbers by their step, ordered options to their
neighbours, unordered options to each other option) and the better
setting kept; a pass that improves nothing halves the numeric steps. It
stops when the budget is spent or no step is left. An evaluation is one
distinct command (a setting that builds the same command as another is
not counted twice), scored by the mean PSNR over the pictures.

After the search each parameter of the best setting is checked against
the values tried: inside them, at the tool's limit (a step further gives
the same command, or the option list ends), or on the edge of what was
tried, which means the search stopped short and the figure may be low.
"""

import concurrent.futures
import itertools
import math
import threading


def _clamp(p, value):
    if p.lo is not None:
        value = max(p.lo, value)
    if p.hi is not None:
        value = min(p.hi, value)
    if p.integer:
        value = int(round(value))
    elif isinstance(value, float):
        value = round(value, 4)
    return value


def _initial_step(p, sigma):
    coarse = sorted(p.coarse(sigma))
    if p.kind == "log":
        if len(coarse) > 1 and coarse[0] > 0:
            ratio = min(b / a for a, b in zip(coarse, coarse[1:]))
            return math.sqrt(ratio)
        return p.step or 1.5
    if p.kind == "lin":
        if len(coarse) > 1:
            return min(b - a for a, b in zip(coarse, coarse[1:])) / 2
        return p.step or 1.0
    return 1


def _moved(p, value, step, direction):
    """The value one step away, or None if there is none."""
    if p.kind == "log":
        return _clamp(p, value * step if direction > 0 else value / step)
    if p.kind == "lin":
        return _clamp(p, value + direction * step)
    if p.kind == "list":
        index = p.options.index(value) + direction
        return p.options[index] if 0 <= index < len(p.options) else None
    return None


def _step_exhausted(p, step):
    if p.kind == "log":
        return step < 1.02
    if p.kind == "lin":
        return step < (1 if p.integer else 0.02)
    return True  # list/choice steps do not shrink


class Tuner:
    """Tunes one method at one sigma. `score(command) -> mean PSNR` may be
    called from several threads at once."""

    def __init__(self, method, sigma, budget, score, pool):
        self.method, self.sigma, self.budget, self.score, self.pool = method, sigma, budget, score, pool
        self.results = {}  # command -> (psnr, values)
        self.lock = threading.Lock()

    def command(self, values):
        return self.method.build(values, self.sigma)

    def evaluate(self, settings):
        """Scores the settings not seen yet, within the budget; returns how many it ran."""
        fresh = []
        for values in settings:
            command = self.command(values)
            if command not in self.results and all(command != self.command(v) for v in fresh):
                fresh.append(values)
        fresh = fresh[: max(0, self.budget - len(self.results))]
        futures = [(v, self.pool.submit(self.score, self.command(v))) for v in fresh]
        for values, future in futures:
            self.results[self.command(values)] = (future.result(), dict(values))
        return len(fresh)

    def best(self):
        command = max(self.results, key=lambda c: self.results[c][0])
        return command, self.results[command][0], self.results[command][1]

    def run(self):
        params = self.method.params
        grid = [dict(zip([p.name for p in params], combo))
                for combo in itertools.product(*[p.coarse(self.sigma) for p in params])]
        self.coarse_size = self.evaluate(grid)
        steps = {p.name: _initial_step(p, self.sigma) for p in params}
        while len(self.results) < self.budget:
            improved = False
            for p in params:
                _, score, values = self.best()
                if p.kind == "choice":
                    candidates = [{**values, p.name: o} for o in p.options if o != values[p.name]]
                else:
                    candidates = []
                    for direction in (-1, 1):
                        moved = _moved(p, values[p.name], steps[p.name], direction)
                        if moved is not None and moved != values[p.name]:
                            candidates.append({**values, p.name: moved})
                self.evaluate(candidates)
                if self.best()[1] > score:
                    improved = True
                if len(self.results) >= self.budget:
                    break
            if not improved:
                shrinkable = [p for p in params if not _step_exhausted(p, steps[p.name])]
                if not shrinkable:
                    break  # every neighbour of the best tried, no step left to halve
                for p in shrinkable:
                    steps[p.name] = math.sqrt(steps[p.name]) if p.kind == "log" else steps[p.name] / 2
        return self.best()

    def edges(self):
        """Per numeric or ordered parameter of the best setting: 'inside',
        'tool limit' or 'EDGE' (the best is the lowest or highest value tried)."""
        command, _, values = self.best()
        report = {}
        for p in self.method.params:
            if p.kind == "choice":
                continue
            tried = [v[p.name] for _, v in self.results.values()]
            value = values[p.name]
            verdicts = []
            for direction, extreme in ((-1, min(tried)), (1, max(tried))):
                if value != extreme:
                    continue
                step = 1.5 if p.kind == "log" else (1 if p.kind == "list" else max(p.step or 0, 1e-3))
                moved = _moved(p, value, step, direction)
                if moved is None or moved == value or self.command({**values, p.name: moved}) == command:
                    verdicts.append("tool limit " + ("low" if direction < 0 else "high"))
                else:
                    verdicts.append("EDGE " + ("low" if direction < 0 else "high"))
            report[p.name] = ", ".join(verdicts) if verdicts else "inside"
        return report


def tune_all(methods, sigmas, budget, score, workers, progress=None):
    """Tunes every method at every sigma, the searches side by side sharing
    `workers` processes; returns {(method name, sigma): Tuner}."""
    pool = concurrent.futures.ThreadPoolExecutor(workers)
    tuners = {(m.name, s): Tuner(m, s, budget, lambda command, m=m, s=s: score(m, s, command), pool)
              for m in methods for s in sigmas}
    with concurrent.futures.ThreadPoolExecutor(len(tuners)) as searches:
        futures = {searches.submit(t.run): key for key, t in tuners.items()}
        for future in concurrent.futures.as_completed(futures):
            future.result()
            if progress:
                progress(futures[future], tuners[futures[future]])
    pool.shutdown()
    return tuners
