#!/usr/bin/env python3
"""Tunes drovane (Tirsel): PSNR on 8-bit RGB over the quality benchmark's five
photographs with its noise (same pictures, seeds and rounding as
bench/quality_bench.py), for a grid of sigma factors, thresholds, shift
counts and the Wiener pass, through ycfilter and the plug-in library.

  python3 bench/drovane_tune.py [--build DIR] [--jobs N] [--sigmas 10,20]
      [--factors 1.0] [--thresholds 27] [--shifts 16] [--wiener 1]

Prints one line per setting and sigma: the mean PSNR and each picture's.
"""

import argparse
import concurrent.futures
import itertools
import os
import subprocess
import sys
import tempfile

import skimage.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_bench as qb  # noqa: E402  (the benchmark's pictures, noise and PSNR)


def numbers(text, kind):
    return [kind(v) for v in text.split(",")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(qb.ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--sigmas", default="10,20")
    parser.add_argument("--factors", default="1.0", help="control sigma = factor * noise sigma")
    parser.add_argument("--thresholds", default="27")
    parser.add_argument("--shifts", default="16")
    parser.add_argument("--wiener", default="1")
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    plugin = os.path.join(options.build, "bin", "drovane.so")
    pictures = qb.load_pictures(False)
    work = tempfile.mkdtemp(prefix="drovane_tune.")
    noisy = {}
    for sigma in numbers(options.sigmas, float):
        s_index = qb.SIGMAS.index(sigma)
        for p_index, (name, clean) in enumerate(pictures.items()):
            path = os.path.join(work, f"{name}_{sigma:g}.png")
            skimage.io.imsave(path, qb.add_noise(clean, sigma, qb.SEED + 100 * s_index + p_index), check_contrast=False)
            noisy[(sigma, name)] = path

    grid = list(
        itertools.product(
            numbers(options.sigmas, float),
            numbers(options.factors, float),
            numbers(options.thresholds, int),
            numbers(options.shifts, int),
            numbers(options.wiener, int),
        )
    )

    def measure(job):
        index, (sigma, factor, threshold, shifts, wiener, name) = job
        target = os.path.join(work, f"out{index}.png")
        control = min(500, round(10 * factor * sigma))
        qb.run([ycfilter, plugin, "--threads", "1", "--quiet", "--overwrite",
                "--set", f"track:0={control}", "--set", f"track:1={shifts}",
                "--set", f"track:2={threshold}", "--set", f"check:0={wiener}", noisy[(sigma, name)], target])
        result = skimage.io.imread(target)[..., :3]
        os.remove(target)
        return qb.psnr(result, pictures[name])

    jobs = [(s, f, t, n, w, name) for (s, f, t, n, w) in grid for name in pictures]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        values = list(pool.map(measure, enumerate(jobs)))
    for i, (sigma, factor, threshold, shifts, wiener) in enumerate(grid):
        each = values[i * len(pictures):(i + 1) * len(pictures)]
        print(f"sigma {sigma:g} factor {factor:g} threshold {threshold} shifts {shifts} wiener {wiener}: "
              f"{sum(each) / len(each):.3f} dB ({' '.join(f'{v:.2f}' for v in each)})")


if __name__ == "__main__":
    main()
