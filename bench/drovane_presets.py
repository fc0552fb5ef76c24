#!/usr/bin/env python3
"""drovane's presets: its quality and time over a grid of settings, on the
pictures and noise of bench/quality_bench.py.

For each sigma of 2.5, 5, 10, 20 and 30 levels the five photographs get the
same noise as in quality_bench.py (same seeds, so the noisy PSNR is the
same), and ycfilter drovane filters each over a grid: the sigma control at
a few multiples of the true noise, n-shift, threshold and the Wiener pass.
Quality is PSNR on 8-bit RGB, the mean over the pictures. The best setting
at each sigma, and the best of those with the sigma control set to the true
noise (what --preset auto sets), are timed on a 1920x1080 4:4:4 clip as
quality_bench.py times its settings.

  python3 bench/drovane_presets.py [--jobs N] [--build DIR] [--quick]

Prints, per sigma, the noisy PSNR, the best setting and the best with the
sigma control at the true noise, each with PSNR, SSIM and ms per frame;
--csv FILE also writes every setting's means.
"""

import argparse
import concurrent.futures
import csv
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import skimage.io

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_bench as qb  # noqa: E402

# Multiples of the true noise for the sigma control: the filter's noise
# level may not be the deviation of the noise it removes best.
SIGMA_FACTORS = [0.8, 1.0, 1.2, 1.5]
SHIFTS = [4, 16, 64]
THRESHOLDS = [22, 27, 32]  # tenths of sigma
WIENER = [0, 1]


def grid(sigma, quick):
    settings = []
    factors = [1.0, 1.2] if quick else SIGMA_FACTORS
    shifts = [16] if quick else SHIFTS
    thresholds = [27] if quick else THRESHOLDS
    for factor, shift, threshold, wiener in itertools.product(factors, shifts, thresholds, WIENER):
        values = {"sigma": round(10 * factor * sigma), "n-shift": shift, "threshold": threshold, "wiener": wiener}
        settings.append(qb.ycfilter_setting("drovane", values, ("n-shift", "wiener")))
    return settings


def filter_picture(ycfilter, setting, source, target):
    qb.run([ycfilter, "drovane", "--threads", "1", "--quiet", "--overwrite", *setting[2], source, target])
    return skimage.io.imread(target)[..., :3]


def time_setting(ycfilter, setting, clip, frames):
    """ms per frame beyond the first, as quality_bench.py times ycfilter:
    (time of N frames - time of 1) / (N - 1), the faster of two runs each."""

    def seconds(count):
        command = [ycfilter, "drovane", "--quiet", *setting[2], "--frames", f"0:{count}", clip, "-"]
        start = time.perf_counter()
        qb.run(command, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    seconds(1)
    one = min(seconds(1) for _ in range(2))
    many = min(seconds(frames) for _ in range(2))
    return max(0.0, (many - one) / (frames - 1) * 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(qb.ROOT, "build"))
    parser.add_argument("--csv", help="write every setting's mean PSNR and SSIM here")
    parser.add_argument("--no-timing", action="store_true")
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    if not os.access(ycfilter, os.X_OK):
        sys.exit(f"drovane_presets: no {ycfilter}: build first")
    pictures = qb.load_pictures(options.quick)
    sigmas = [10] if options.quick else qb.SIGMAS
    work = tempfile.mkdtemp(prefix="drovane_presets.")
    try:
        noisy_paths, noisy_psnr = {}, {}
        for s_index, sigma in enumerate(qb.SIGMAS):
            if sigma not in sigmas:
                continue
            for p_index, (name, clean) in enumerate(pictures.items()):
                noisy = qb.add_noise(clean, sigma, qb.SEED + 100 * s_index + p_index)
                path = os.path.join(work, f"{name}_{sigma:g}.png")
                skimage.io.imsave(path, noisy, check_contrast=False)
                noisy_paths[(sigma, name)] = path
                noisy_psnr[(sigma, name)] = qb.psnr(noisy, clean)
        jobs = [(sigma, setting, name) for sigma in sigmas for setting in grid(sigma, options.quick)
                for name in pictures]

        def measure(index_job):
            index, (sigma, setting, name) = index_job
            target = os.path.join(work, f"out{index}.png")
            result = filter_picture(ycfilter, setting, noisy_paths[(sigma, name)], target)
            os.remove(target)
            return sigma, setting, qb.psnr(result, pictures[name]), qb.ssim(result, pictures[name])

        print(f"drovane_presets: {len(jobs)} runs on {options.jobs} workers", file=sys.stderr)
        rows = {}
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            for sigma, setting, p, s in pool.map(measure, enumerate(jobs)):
                entry = rows.setdefault((sigma, setting[1]), {"setting": setting, "psnr": [], "ssim": []})
                entry["psnr"].append(p)
                entry["ssim"].append(s)
        table = [{"sigma": sigma, "setting": entry["setting"], "label": label,
                  "psnr": float(np.mean(entry["psnr"])), "ssim": float(np.mean(entry["ssim"]))}
                 for (sigma, label), entry in rows.items()]

        if options.csv:
            with open(options.csv, "w", newline="") as out:
                writer = csv.writer(out)
                writer.writerow(["sigma", "setting", "psnr", "ssim"])
                for row in sorted(table, key=lambda r: (r["sigma"], -r["psnr"])):
                    writer.writerow([row["sigma"], row["label"], f"{row['psnr']:.3f}", f"{row['ssim']:.4f}"])

        clip = None
        if not options.no_timing:
            width, height, frames = (1280, 720, 8) if options.quick else (1920, 1080, 12)
            clip = os.path.join(work, "clip.y4m")
            qb.run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-i",
                    noisy_paths[(sigmas[len(sigmas) // 2], next(iter(pictures)))], "-vf",
                    f"scale={width}:{height}:flags=bicubic,format=yuv444p", "-frames:v", str(frames), clip])
        timings = {}

        def timed(setting):
            if clip is None:
                return float("nan")
            key = setting[3]
            if key not in timings:
                timings[key] = time_setting(ycfilter, setting, clip, frames)
            return timings[key]

        print("sigma  noisy  | best setting: PSNR SSIM ms | sigma control at the noise: PSNR SSIM ms")
        for sigma in sigmas:
            at_sigma = [r for r in table if r["sigma"] == sigma]
            best = max(at_sigma, key=lambda r: r["psnr"])
            exact = max((r for r in at_sigma if r["setting"][1].startswith(f"sigma={round(10 * sigma)} ")),
                        key=lambda r: r["psnr"])
            noisy = float(np.mean([noisy_psnr[(sigma, n)] for n in pictures]))
            print(f"{sigma:5g} {noisy:6.2f}  | {best['label']}: {best['psnr']:.2f} {best['ssim']:.4f} "
                  f"{timed(best['setting']):.1f} | {exact['label']}: {exact['psnr']:.2f} {exact['ssim']:.4f} "
                  f"{timed(exact['setting']):.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
