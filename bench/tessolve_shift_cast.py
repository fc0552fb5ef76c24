#!/usr/bin/env python3
"""How much tessolve's result darkens with the number of shifted grids.

Each grid's block is added into the result with the editor's integer
weights and rounding, which the plug-in keeps bit for bit; every grid's
rounding takes a little off, so the result drifts down as grids are added.
This measures it on the benchmark's clean photographs (bench/quality_bench.py)
at strength 0, where the filter should change nothing: the mean change of R,
G and B in 8-bit levels and the PSNR against the clean picture; then the
PSNR at sigma 10 with the moderate preset's other settings.

  python3 bench/tessolve_shift_cast.py [--build DIR] [--shifts 16,32,64] [--set KEY=VALUE ...]

One process at a time; a few seconds.
"""

import argparse
import os
import sys
import tempfile

import numpy as np
import skimage.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_bench as qb  # noqa: E402


def filtered(ycfilter, source, target, settings):
    args = []
    for key, value in settings.items():
        args += ["--set", f"{key}={value}"]
    qb.run([ycfilter, "tessolve", "--threads", "1", "--quiet", "--overwrite", *args, source, target])
    return skimage.io.imread(target)[..., :3]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(qb.ROOT, "build"))
    parser.add_argument("--shifts", default="16,32,64")
    parser.add_argument("--set", action="append", default=[], help="the denoising settings at sigma 10")
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    shifts = [int(n) for n in options.shifts.split(",")]
    denoise = {"dct": 1, "fht": 0, "mode": 1, "strength": 400, "threshold": 1500}
    denoise.update(dict(pair.split("=", 1) for pair in options.set))
    pictures = qb.load_pictures(False)
    print(f"{'n-shift':>7} {'R':>6} {'G':>6} {'B':>6} {'PSNR clean':>10} {'PSNR sigma 10':>13}   (strength 0: mean "
          "change in 8-bit levels, PSNR against the clean picture; sigma 10: " +
          " ".join(f"{k}={v}" for k, v in denoise.items()) + ")")
    with tempfile.TemporaryDirectory() as work:
        sources = {}
        for index, (name, clean) in enumerate(pictures.items()):
            clean_path = os.path.join(work, f"{name}.png")
            noisy_path = os.path.join(work, f"{name}_10.png")
            skimage.io.imsave(clean_path, clean, check_contrast=False)
            skimage.io.imsave(noisy_path, qb.add_noise(clean, 10, qb.SEED + 200 + index), check_contrast=False)
            sources[name] = (clean_path, noisy_path)
        for n in shifts:
            change, clean_psnr, noisy_psnr = [], [], []
            for name, clean in pictures.items():
                clean_path, noisy_path = sources[name]
                out = filtered(ycfilter, clean_path, os.path.join(work, "out.png"),
                               {"n-shift": n, "strength": 0, "dct": 1, "fht": 0})
                change.append(np.mean(out.astype(np.float64) - clean, axis=(0, 1)))
                clean_psnr.append(qb.psnr(out, clean))
                out = filtered(ycfilter, noisy_path, os.path.join(work, "out.png"), {**denoise, "n-shift": n})
                noisy_psnr.append(qb.psnr(out, clean))
            r, g, b = np.mean(change, axis=0)
            print(f"{n:>7} {r:>+6.2f} {g:>+6.2f} {b:>+6.2f} {np.mean(clean_psnr):>10.2f} {np.mean(noisy_psnr):>13.2f}")


if __name__ == "__main__":
    main()
