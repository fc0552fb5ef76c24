#!/usr/bin/env python3
"""Denoising quality against time, every method tuned alike: velmar and
tessolve (and drovane, once ycfilter has it) through ycfilter, FFmpeg's
dctdnoiz, fftdnoiz, nlmeans, hqdn3d, vaguedenoiser and bm3d.

Clean photographs (those scikit-image's Debian package ships) get Gaussian
noise of sigma 2.5, 5, 10, 20 and 30 8-bit levels added to each of R, G and B
(fixed seed, rounded and clipped to 0..255). Each method is tuned at each
sigma with the same budget of evaluations (bench/quality_search.py: a coarse
grid, then a coordinate search), each evaluation being one setting run on
every noisy picture, PNG in and PNG out, single-threaded, several processes
side by side. Quality is measured against the clean picture: PSNR over the
8-bit RGB samples, SSIM on BT.601 luma (data range 255); each figure is the
mean over the pictures. The methods and their parameters are the table in
bench/quality_methods.py.

Time per frame is measured after all quality runs: each tuned setting on a
1920x1080 4:4:4 clip as its users run it, default threads, over interleaved
rounds (median and spread).

Writes docs/quality.md, docs/quality.csv (every setting tried) and
docs/quality_sigma10.png, docs/quality_sigma20.png (PSNR against ms/frame),
and prints the tuned settings, from which tools/filter_presets.cpp takes its
presets.

  python3 bench/quality_bench.py [--quick] [--jobs N] [--budget N] [--methods a,b] [--build DIR] [--out DIR]

--quick: two pictures cut to 256x256, sigma 10 only, 8 evaluations per
method, a 720p timing clip; about a minute. Needs python3-numpy,
python3-matplotlib and python3-skimage (bench/setup_quality.sh) and ffmpeg.
"""

import argparse
import concurrent.futures
import itertools
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import skimage.data
import skimage.io
from skimage.metrics import structural_similarity

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quality_methods as qm  # noqa: E402
import quality_report as qr  # noqa: E402
import quality_search as qs  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIGMAS = [2.5, 5, 10, 20, 30]
SEED = 20261215
PICTURES = ["astronaut", "camera", "coffee", "chelsea", "rocket"]


def load_pictures(quick):
    pictures = {}
    for name in PICTURES[:2] if quick else PICTURES:
        image = getattr(skimage.data, name)()
        if image.ndim == 2:
            image = np.stack([image] * 3, axis=-1)
        image = image[..., :3]
        if quick:
            h, w = image.shape[:2]
            image = image[(h - 256) // 2:(h - 256) // 2 + 256, (w - 256) // 2:(w - 256) // 2 + 256]
        pictures[name] = np.ascontiguousarray(image)
    return pictures


def add_noise(clean, sigma, seed):
    rng = np.random.default_rng(seed)
    noisy = clean.astype(np.float64) + rng.normal(0.0, sigma, clean.shape)
    return np.clip(np.round(noisy), 0, 255).astype(np.uint8)


def luma(rgb):
    rgb = rgb.astype(np.float64)
    return 0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]


def psnr(result, clean):
    mse = np.mean((result.astype(np.float64) - clean.astype(np.float64)) ** 2)
    return 10 * math.log10(255.0**2 / max(mse, 1e-12))


def ssim(result, clean):
    return structural_similarity(luma(result), luma(clean), data_range=255.0)


# ---------------------------------------------------------------- running


def run(command, stdout=subprocess.PIPE):
    result = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit(f"quality_bench: {' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
    return result



def ycfilter_args(command):
    args = []
    for pair in command.split():
        args += ["--set", pair]
    return args


def filter_picture(ycfilter, method, command, source, target):
    if method.runner == "ycfilter":
        run([ycfilter, method.name, "--threads", "1", "--quiet", "--overwrite", *ycfilter_args(command), source,
             target])
    else:
        # Back to RGB in the filter's own format, then to the PNG's rgb24 losslessly.
        last = command.split(",", 1)[0]
        run(["ffmpeg", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1", "-i", source, "-vf",
             f"{command},{last}", "-pix_fmt", "rgb24", target])
    return skimage.io.imread(target)[..., :3]


def timing_command(ycfilter, method, command, clip, count):
    if method.runner == "ycfilter":
        return [ycfilter, method.name, "--quiet", *ycfilter_args(command), "--frames", f"0:{count}", clip, "-"]
    return ["ffmpeg", "-v", "error", "-i", clip, "-frames:v", str(count), "-vf", command, "-f", "null", "-"]


def seconds(command):
    start = time.perf_counter()
    run(command, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def time_settings(ycfilter, entries, clip, max_frames, rounds):
    """ms per frame of each entry {key: (method, command)}, as (median, lowest, highest)
    over `rounds` interleaved rounds: in each round every entry runs once
    over 1 frame and once over N, and (time(N) - time(1)) / (N - 1) counts
    the frame beyond start-up, decoding and conversions. N gives about two
    seconds of filtering (2 to max_frames frames)."""
    frames = {}
    for key, (method, command) in entries.items():
        seconds(timing_command(ycfilter, method, command, clip, 1))  # page cache, start-up
        one = seconds(timing_command(ycfilter, method, command, clip, 1))
        two = seconds(timing_command(ycfilter, method, command, clip, 2))
        estimate = max(two - one, 1e-3)
        frames[key] = int(min(max_frames, max(2, 1 + round(2.0 / estimate))))
        print(f"quality_bench: {method.name} {command}: about {estimate * 1000:.0f} ms a frame, "
              f"timed over {frames[key]}", file=sys.stderr)
    samples = {key: [] for key in entries}
    keys = list(entries)
    for r in range(rounds):
        for key in keys[r % len(keys):] + keys[: r % len(keys)]:
            method, command = entries[key]
            one = seconds(timing_command(ycfilter, method, command, clip, 1))
            many = seconds(timing_command(ycfilter, method, command, clip, frames[key]))
            samples[key].append(max(0.0, (many - one) / (frames[key] - 1) * 1000.0))
    return {key: (statistics.median(v), min(v), max(v)) for key, v in samples.items()}


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=3, help="processes for the quality runs (default 3)")
    parser.add_argument("--budget", type=int, help="evaluations per method and sigma (default 40, quick 8)")
    parser.add_argument("--methods", help="comma-separated subset of the methods")
    parser.add_argument("--rounds", type=int, help="timing rounds (default 3, quick 2)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    if not os.access(ycfilter, os.X_OK):
        sys.exit(f"quality_bench: no {ycfilter}: build first")
    if not shutil.which("ffmpeg"):
        sys.exit("quality_bench: ffmpeg not found (scripts/setup.sh installs it)")
    sigmas = [10] if options.quick else SIGMAS
    budget = options.budget or (8 if options.quick else 40)
    rounds = options.rounds or (2 if options.quick else 3)
    methods = qm.available_methods(ycfilter, options.methods.split(",") if options.methods else None)
    work = tempfile.mkdtemp(prefix="quality_bench.")
    started = time.perf_counter()
    load_start = load_average()
    try:
        pictures = load_pictures(options.quick)
        noisy_paths, noisy_quality = {}, {}
        for s_index, sigma in enumerate(sigmas):
            for p_index, (name, clean) in enumerate(pictures.items()):
                noisy = add_noise(clean, sigma, SEED + 100 * s_index + p_index)
                path = os.path.join(work, f"{name}_{sigma:g}.png")
                skimage.io.imsave(path, noisy, check_contrast=False)
                noisy_paths[(sigma, name)] = path
                noisy_quality[(sigma, name)] = (psnr(noisy, clean), ssim(noisy, clean))

        ssims = {}
        counter = itertools.count()

        def score(method, sigma, command):
            """Mean PSNR of `command` over the pictures, one process at a time."""
            values = []
            for name, clean in pictures.items():
                target = os.path.join(work, f"out{next(counter)}.png")
                result = filter_picture(ycfilter, method, command, noisy_paths[(sigma, name)], target)
                os.remove(target)
                values.append((psnr(result, clean), ssim(result, clean)))
            ssims[(method.name, sigma, command)] = float(np.mean([v[1] for v in values]))
            return float(np.mean([v[0] for v in values]))

        def progress(key, tuner):
            command, value, _ = tuner.best()
            print(f"quality_bench: {key[0]} sigma {key[1]:g}: {value:.2f} dB after {len(tuner.results)} "
                  f"evaluations ({time.perf_counter() - started:.0f} s): {command}", file=sys.stderr)

        print(f"quality_bench: {len(methods)} methods x {len(sigmas)} sigmas x {budget} evaluations x "
              f"{len(pictures)} pictures on {options.jobs} processes", file=sys.stderr)
        tuners = qs.tune_all(methods, sigmas, budget, score, options.jobs, progress)

        # Presets of ours: the best within 16 shifts, and at 4 shifts.
        variants = preset_variants(tuners, methods, sigmas)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            futures = {key: pool.submit(score, method, sigma, command)
                       for key, (method, sigma, command, _) in variants.items()}
            variant_psnr = {key: f.result() for key, f in futures.items()}
        quality_seconds = time.perf_counter() - started
        load_quality = load_average()
        print(f"quality_bench: quality measured in {quality_seconds:.0f} s", file=sys.stderr)

        # Time per frame, after every quality run, one setting at a time.
        width, height, frames = (1280, 720, 6) if options.quick else (1920, 1080, 12)
        clip = os.path.join(work, "clip.y4m")
        run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", noisy_paths[(10, next(iter(pictures)))], "-vf",
             f"scale={width}:{height}:flags=bicubic,format=yuv444p", "-frames:v", str(frames), clip])
        timing_keys = {}

        def timing_key(method, sigma, values, command):
            key = (method.name,) + tuple(values[w] for w in method.work)
            if key not in timing_keys:
                timing_keys[key] = (method, command)
            return key

        tuned = {}
        for (name, sigma), tuner in tuners.items():
            command, value, values = tuner.best()
            tuned[(name, sigma)] = dict(command=command, psnr=value, ssim=ssims[(name, sigma, command)],
                                        values=values, edges=tuner.edges(), used=len(tuner.results),
                                        coarse=tuner.coarse_size,
                                        timing=timing_key(tuner.method, sigma, values, command))
        for key, (method, sigma, command, values) in variants.items():
            variants[key] = dict(command=command, psnr=variant_psnr[key], ssim=ssims[(method.name, sigma, command)],
                                 values=values, timing=timing_key(method, sigma, values, command))
        load_before_timing = load_average()
        timing_started = time.perf_counter()
        times = time_settings(ycfilter, timing_keys, clip, frames, rounds)
        timing_seconds = time.perf_counter() - timing_started
        load_after_timing = load_average()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    run_info = dict(quick=options.quick, budget=budget, jobs=options.jobs, rounds=rounds, width=width,
                    height=height, frames=frames, pictures=list(pictures), sigmas=sigmas,
                    quality_seconds=quality_seconds, timing_seconds=timing_seconds,
                    loads=dict(start=load_start, quality_end=load_quality, timing_start=load_before_timing,
                               timing_end=load_after_timing),
                    noisy={s: (float(np.mean([noisy_quality[(s, n)][0] for n in pictures])),
                               float(np.mean([noisy_quality[(s, n)][1] for n in pictures]))) for s in sigmas})
    all_rows = []
    for (name, sigma), tuner in tuners.items():
        for command, (value, _) in tuner.results.items():
            all_rows.append(dict(sigma=sigma, tool=name, setting=command, psnr=value,
                                 ssim=ssims[(name, sigma, command)], role=""))
    qr.write_outputs(options.out, run_info, methods, tuned, variants, times, all_rows)


def preset_variants(tuners, methods, sigmas):
    """Settings our presets may take beyond the tuned ones: tessolve's best
    within 16 shifts (more darkens the picture, see docs/quality.md) and
    the same at 4 shifts, the -fast presets."""
    variants = {}
    for method in methods:
        if method.name != "tessolve":
            continue
        for sigma in sigmas:
            tuner = tuners[(method.name, sigma)]
            within = {c: r for c, r in tuner.results.items() if r[1]["n-shift"] <= 16}
            command = max(within, key=lambda c: within[c][0])
            values = within[command][1]
            fast = {**values, "n-shift": 4}
            variants[("tessolve", sigma, "preset")] = (method, sigma, command, values)
            variants[("tessolve", sigma, "fast")] = (method, sigma, method.build(fast, sigma), fast)
    return variants


if __name__ == "__main__":
    main()
