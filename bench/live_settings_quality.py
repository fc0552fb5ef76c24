#!/usr/bin/env python3
"""Quality of the live settings that bench_obs_filter times: tessolve with
`moderate`'s threshold, strength and mode at 2, 4, 8 and 12 shifted grids of
the DCT and of the Walsh-Hadamard transform, on the pictures and noise of
bench/quality_bench.py at sigma 10 (PSNR over 8-bit RGB, mean over the five
photographs; `moderate` itself is the DCT at 12 grids).

  python3 bench/live_settings_quality.py [--build DIR] [--jobs N]

Needs what quality_bench.py needs (bench/setup_quality.sh) and a built
ycfilter.
"""

import argparse
import concurrent.futures
import itertools
import os
import shutil
import sys
import tempfile

import numpy as np
import skimage.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_bench as qb  # noqa: E402

SIGMA = 10
GRIDS = [2, 4, 8, 12]
TRANSFORMS = {"DCT": "fht=0 dct=1", "WHT": "fht=1 dct=0"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(qb.ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=3)
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    pictures = qb.load_pictures(False)
    work = tempfile.mkdtemp(prefix="live_settings_quality.")
    try:
        noisy = {}
        for p_index, (name, clean) in enumerate(pictures.items()):
            picture = qb.add_noise(clean, SIGMA, qb.SEED + 100 * qb.SIGMAS.index(SIGMA) + p_index)
            noisy[name] = os.path.join(work, f"{name}.png")
            skimage.io.imsave(noisy[name], picture, check_contrast=False)
        counter = itertools.count()

        def score(command):
            values = []
            for name, clean in pictures.items():
                target = os.path.join(work, f"out{next(counter)}.png")
                qb.run([ycfilter, "tessolve", "--threads", "1", "--quiet", "--overwrite", "--preset", "moderate",
                        *qb.ycfilter_args(command), noisy[name], target])
                result = skimage.io.imread(target)[..., :3]
                os.remove(target)
                values.append(qb.psnr(result, clean))
            return float(np.mean(values))

        settings = [(transform, grids, f"n-shift={grids} {flags}") for transform, flags in TRANSFORMS.items()
                    for grids in GRIDS]
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            scores = list(pool.map(score, [command for _, _, command in settings]))
        noisy_psnr = np.mean([qb.psnr(skimage.io.imread(noisy[name])[..., :3], clean)
                              for name, clean in pictures.items()])
        print(f"sigma {SIGMA}, unfiltered {noisy_psnr:.2f} dB")
        for (transform, grids, command), value in zip(settings, scores):
            print(f"{transform} {grids:2d} grids: {value:.2f} dB  (--preset moderate {command})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
