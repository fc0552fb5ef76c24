#!/usr/bin/env python3
"""How well `--preset auto` chooses: for each benchmark photograph (those of
bench/quality_bench.py) and each sigma of 0 (clean), 2.5, 5, 10, 20 and 30,
every automatic preset of velmar and tessolve and the untouched picture are
measured, and the one `--preset auto` chose is compared with the best.

  python3 bench/auto_preset_check.py [--jobs N] [--build DIR] [--filters velmar,tessolve]

Prints a table: picture, sigma, filter, the estimate, the chosen and the best
choice with their PSNR and the loss. Exits 1 if any loss exceeds 0.2 dB or a
clean picture is not left untouched.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import skimage.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_bench as qb  # noqa: E402

SIGMAS = [0, 2.5, 5, 10, 20, 30]
PRESETS = ["faint", "light", "moderate", "strong", "heavy"]
UNTOUCHED = "untouched"


def auto_choice(ycfilter, filter_name, source, target):
    result = subprocess.run([ycfilter, filter_name, "--threads", "1", "--overwrite", "--preset", "auto", source,
                             target], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"auto_preset_check: ycfilter failed:\n{result.stderr}")
    line = next(l for l in result.stderr.splitlines() if "noise of the" in l)
    sigma = float(re.search(r"about sigma ([0-9.]+)", line).group(1))
    chosen = UNTOUCHED if "left untouched" in line else re.search(r": preset (\S+)", line).group(1)
    return chosen, sigma, skimage.io.imread(target)[..., :3]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(qb.ROOT, "build"))
    parser.add_argument("--filters", default="velmar,tessolve")
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    filters = options.filters.split(",")
    pictures = qb.load_pictures(False)
    with tempfile.TemporaryDirectory() as work:
        jobs = []
        for index, (name, clean) in enumerate(pictures.items()):
            for sigma in SIGMAS:
                noisy = clean if sigma == 0 else qb.add_noise(clean, sigma, qb.SEED + 1000 * index + int(sigma * 10))
                source = os.path.join(work, f"{name}_{sigma}.png")
                skimage.io.imsave(source, noisy, check_contrast=False)
                for filter_name in filters:
                    jobs.append((name, sigma, filter_name, source, clean, noisy))

        def measure(job):
            name, sigma, filter_name, source, clean, noisy = job
            stem = os.path.join(work, f"{name}_{sigma}_{filter_name}")
            scores = {UNTOUCHED: qb.psnr(noisy, clean)}
            for preset in PRESETS:
                target = f"{stem}_{preset}.png"
                qb.run([ycfilter, filter_name, "--threads", "1", "--quiet", "--overwrite", "--preset", preset,
                        source, target])
                scores[preset] = qb.psnr(skimage.io.imread(target)[..., :3], clean)
            chosen, estimate, result = auto_choice(ycfilter, filter_name, source, f"{stem}_auto.png")
            if chosen == UNTOUCHED and not np.array_equal(result, noisy):
                chosen = "untouched-but-changed"
                scores[chosen] = qb.psnr(result, clean)
            return name, sigma, filter_name, estimate, chosen, scores

        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            rows = list(pool.map(measure, jobs))

    failures = 0
    print(f"{'picture':<10} {'sigma':>5} {'filter':<9} {'est.':>5} {'chosen':<10} {'PSNR':>6} "
          f"{'best':<10} {'PSNR':>6} {'loss':>5}")
    for name, sigma, filter_name, estimate, chosen, scores in rows:
        best = max(scores, key=scores.get)
        loss = scores[best] - scores[chosen]
        bad = loss > 0.2 or (sigma == 0 and chosen != UNTOUCHED)
        failures += bad
        print(f"{name:<10} {sigma:>5} {filter_name:<9} {estimate:>5.1f} {chosen:<10} {scores[chosen]:>6.2f} "
              f"{best:<10} {scores[best]:>6.2f} {loss:>5.2f}{'  !' if bad else ''}")
    print(f"{len(rows) - failures} within 0.2 dB of the best (clean left untouched), {failures} not")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
