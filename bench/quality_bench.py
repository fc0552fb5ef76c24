#!/usr/bin/env python3
"""Denoising quality against time: velmar and tessolve through ycfilter, and
FFmpeg's dctdnoiz, fftdnoiz, nlmeans, hqdn3d and vaguedenoiser.

Clean photographs (those scikit-image's Debian package ships) get Gaussian
noise of sigma 2.5, 5, 10, 20 and 30 8-bit levels added to each of R, G and B
(fixed seed, rounded and clipped to 0..255). Every tool filters every noisy
picture over a grid of settings, PNG in and PNG out. Quality is measured
against the clean picture: PSNR over the 8-bit RGB samples, SSIM on BT.601
luma computed from them (data range 255); each figure is the mean over the
pictures. The bundled samples/coffee_noisy.png already holds noise and has
no clean original here, so it is not among them.

Time per frame: each tool filters a 1920x1080 4:4:4 clip (a noisy picture
scaled up) of N frames and of 1 frame, as its users run it (ycfilter to raw
frames on /dev/null; ffmpeg to its null muxer), with its default threads on
all cores; (time(N) - time(1)) / (N - 1) is the cost of a frame beyond the
start-up, decoding and conversions included (N = 12, or 3 for filters
slower than about 0.4 s a frame; the faster of two runs). A setting's time depends only
on the parameters that set the amount of work (tessolve: n-shift, transform
and mode; velmar: iterations, radius and its two switches; FFmpeg: block
size or search window), so each such combination is timed once.

Writes docs/quality.md (tables), docs/quality.csv (every setting) and
docs/quality_sigma10.png (PSNR against ms/frame at sigma 10), and prints the
best settings per filter and sigma, from which tools/filter_presets.cpp takes
its presets.

  python3 bench/quality_bench.py [--quick] [--jobs N] [--build DIR] [--out DIR]

--quick: two pictures cut to 256x256, sigma 10 only, a small grid, a 720p
timing clip of 8 frames; about a minute. The full run takes about 15 minutes
on 8 cores. Needs python3-numpy, python3-matplotlib and python3-skimage
(bench/setup_quality.sh) and ffmpeg.
"""

import argparse
import concurrent.futures
import csv
import itertools
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import skimage.data
import skimage.io
from skimage.metrics import structural_similarity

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


# ---------------------------------------------------------------- settings
# A setting is (tool, label, arguments, timing key). For ycfilter the
# arguments are --set options, for FFmpeg the filter expression.


def ycfilter_setting(filter_name, values, timing_keys):
    label = " ".join(f"{k}={v}" for k, v in values.items())
    args = []
    for key, value in values.items():
        args += ["--set", f"{key}={value}"]
    timing = tuple((k, values.get(k)) for k in timing_keys)
    return (filter_name, label, args, timing)


def tessolve_grid(sigma, quick):
    settings = [ycfilter_setting("tessolve", {}, ())]  # the defaults
    shifts = [4] if quick else [1, 2, 4, 8, 16]
    transforms = [{"fht": 0, "dct": 1}] if quick else [{"fht": 1, "dct": 0}, {"fht": 0, "dct": 1}]
    for shift, transform in itertools.product(shifts, transforms):
        base = {"n-shift": shift, **transform}
        # Non-negative garrote: lambda^2 = 100 strength grows with sigma^2.
        for factor, threshold in itertools.product([2, 4, 8], [0, 1500]):
            strength = min(1500, max(1, round(factor * sigma * sigma)))
            settings.append(
                ycfilter_setting(
                    "tessolve",
                    {**base, "mode": 1, "strength": strength, "threshold": threshold},
                    ("n-shift", "fht", "dct", "mode"),
                )
            )
        # Soft thresholding: lambda = strength grows with sigma.
        for factor in [] if quick else [13, 27, 54]:
            strength = min(1500, max(1, round(factor * sigma)))
            settings.append(
                ycfilter_setting(
                    "tessolve",
                    {**base, "mode": 0, "strength": strength, "threshold": 1500},
                    ("n-shift", "fht", "dct", "mode"),
                )
            )
    return settings


def velmar_grid(sigma, quick):
    settings = [ycfilter_setting("velmar", {}, ())]
    iterations = [1, 2] if quick else [1, 2, 3, 5]
    radii = [2] if quick else [2, 3]
    guided = [0] if quick else [0, 1]
    for factor, it, radius, modified in itertools.product([8, 16, 24], iterations, radii, guided):
        threshold = min(240, max(1, round(factor * sigma)))
        settings.append(
            ycfilter_setting(
                "velmar",
                {"threshold": threshold, "iterations": it, "radius": radius, "modified": modified},
                ("iterations", "radius", "modified"),
            )
        )
    return settings


def ffmpeg_grid(sigma, quick):
    s = sigma
    grids = {
        "dctdnoiz": [(f"dctdnoiz=sigma={f * s:g}:n={n}", ("n", n)) for f in (1.5, 2.5, 3.5) for n in (3, 4)],
        "fftdnoiz": [(f"fftdnoiz=sigma={min(100, f * s):g}", ()) for f in (0.25, 0.5, 1, 2)],
        "nlmeans": [(f"nlmeans=s={min(30, max(1, f * s)):g}", ()) for f in (0.5, 0.75, 1, 1.5)],
        "hqdn3d": [(f"hqdn3d={f * s:g}", ()) for f in (0.5, 1, 2, 4)],
        "vaguedenoiser": [(f"vaguedenoiser=threshold={f * s:g}", ()) for f in (0.5, 1, 1.5, 2.5)],
    }
    settings = []
    for tool, entries in grids.items():
        for expression, timing in entries[1:3] if quick else entries:
            settings.append((tool, expression, expression, (tool,) + timing))
    return settings


# ---------------------------------------------------------------- running


def run(command, stdout=subprocess.PIPE):
    result = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit(f"quality_bench: {' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
    return result


def filter_picture(ycfilter, setting, source, target):
    tool, _, args, _ = setting
    if tool in ("velmar", "tessolve"):
        run([ycfilter, tool, "--threads", "1", "--quiet", "--overwrite", *args, source, target])
    else:
        # 4:4:4 throughout: RGB, or full-resolution YCbCr for filters without RGB.
        chain = f"format=pix_fmts=gbrp|rgb24|yuv444p,{args}"
        run(["ffmpeg", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1", "-i", source,
             "-vf", chain, "-pix_fmt", "rgb24", target])
    return skimage.io.imread(target)[..., :3]


def time_setting(ycfilter, setting, clip, frames):
    tool, _, args, _ = setting

    def seconds(count):
        if tool in ("velmar", "tessolve"):
            command = [ycfilter, tool, "--quiet", *args, "--frames", f"0:{count}", clip, "-"]
        else:
            command = ["ffmpeg", "-v", "error", "-i", clip, "-frames:v", str(count), "-vf", args, "-f", "null", "-"]
        start = time.perf_counter()
        run(command, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    seconds(1)  # warm the caches and the page cache
    # The fastest of two runs each: other work on the machine only adds time.
    one = min(seconds(1) for _ in range(2))
    # Slow filters (a second a frame and more) are timed over 3 frames.
    estimate = (seconds(3) - one) / 2
    if estimate * (frames - 1) > 4.0:
        return max(0.0, estimate * 1000.0)
    many = min(seconds(frames) for _ in range(2))
    return max(0.0, (many - one) / (frames - 1) * 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    options = parser.parse_args()
    ycfilter = os.path.join(options.build, "bin", "ycfilter")
    if not os.access(ycfilter, os.X_OK):
        sys.exit(f"quality_bench: no {ycfilter}: build first")
    if not shutil.which("ffmpeg"):
        sys.exit("quality_bench: ffmpeg not found (scripts/setup.sh installs it)")
    sigmas = [10] if options.quick else SIGMAS
    work = tempfile.mkdtemp(prefix="quality_bench.")
    started = time.perf_counter()
    try:
        pictures = load_pictures(options.quick)
        noisy_paths = {}
        noisy_quality = {}
        for s_index, sigma in enumerate(sigmas):
            for p_index, (name, clean) in enumerate(pictures.items()):
                noisy = add_noise(clean, sigma, SEED + 100 * s_index + p_index)
                path = os.path.join(work, f"{name}_{sigma:g}.png")
                skimage.io.imsave(path, noisy, check_contrast=False)
                noisy_paths[(sigma, name)] = path
                noisy_quality[(sigma, name)] = (psnr(noisy, clean), ssim(noisy, clean))

        # Quality: every setting on every noisy picture, one process per run.
        jobs = []
        for sigma in sigmas:
            for setting in tessolve_grid(sigma, options.quick) + velmar_grid(sigma, options.quick) + ffmpeg_grid(
                sigma, options.quick
            ):
                for name in pictures:
                    jobs.append((sigma, setting, name))

        def measure(index_job):
            index, (sigma, setting, name) = index_job
            target = os.path.join(work, f"out{index}.png")
            result = filter_picture(ycfilter, setting, noisy_paths[(sigma, name)], target)
            os.remove(target)
            clean = pictures[name]
            return (sigma, setting, name, psnr(result, clean), ssim(result, clean))

        print(f"quality_bench: {len(jobs)} runs on {options.jobs} workers", file=sys.stderr)
        measured = []
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            for result in pool.map(measure, enumerate(jobs)):
                measured.append(result)
                if len(measured) % 200 == 0:
                    print(f"quality_bench: {len(measured)} of {len(jobs)} runs", file=sys.stderr)
        print(f"quality_bench: quality measured in {time.perf_counter() - started:.0f} s", file=sys.stderr)

        # Time per frame, once per timing key.
        width, height, frames = (1280, 720, 8) if options.quick else (1920, 1080, 12)
        clip = os.path.join(work, "clip.y4m")
        run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", noisy_paths[(sigmas[len(sigmas) // 2], "astronaut")],
             "-vf", f"scale={width}:{height}:flags=bicubic,format=yuv444p", "-frames:v", str(frames),
             clip])
        timings = {}
        for _, setting, _, _, _ in measured:
            key = (setting[0], setting[3]) if setting[3] else (setting[0], setting[1])
            if key not in timings:
                timings[key] = time_setting(ycfilter, setting, clip, frames)
        print(f"quality_bench: timed in {time.perf_counter() - started:.0f} s in all", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # Means over the pictures.
    rows = {}
    for sigma, setting, name, p, s in measured:
        key = (sigma, setting[0], setting[1])
        entry = rows.setdefault(key, {"setting": setting, "psnr": [], "ssim": []})
        entry["psnr"].append(p)
        entry["ssim"].append(s)
    table = []
    for (sigma, tool, label), entry in rows.items():
        setting = entry["setting"]
        key = (tool, setting[3]) if setting[3] else (tool, label)
        table.append(
            {
                "sigma": sigma,
                "tool": tool,
                "setting": label if label else "(defaults)",
                "psnr": float(np.mean(entry["psnr"])),
                "ssim": float(np.mean(entry["ssim"])),
                "ms_per_frame": timings[key],
            }
        )
    noisy_rows = {
        sigma: (
            float(np.mean([noisy_quality[(sigma, n)][0] for n in pictures])),
            float(np.mean([noisy_quality[(sigma, n)][1] for n in pictures])),
        )
        for sigma in sigmas
    }
    write_outputs(options, table, noisy_rows, sigmas, list(pictures), width, height)


def write_outputs(options, table, noisy_rows, sigmas, picture_names, width, height):
    os.makedirs(options.out, exist_ok=True)
    suffix = "_quick" if options.quick else ""
    csv_path = os.path.join(options.out, f"quality{suffix}.csv")
    with open(csv_path, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=["sigma", "tool", "setting", "psnr", "ssim", "ms_per_frame"])
        writer.writeheader()
        for row in sorted(table, key=lambda r: (r["sigma"], r["tool"], -r["psnr"])):
            writer.writerow({**row, "psnr": f"{row['psnr']:.3f}", "ssim": f"{row['ssim']:.4f}",
                             "ms_per_frame": f"{row['ms_per_frame']:.1f}"})
    tools = ["tessolve", "velmar", "dctdnoiz", "fftdnoiz", "nlmeans", "hqdn3d", "vaguedenoiser"]
    best = {}
    for row in table:
        key = (row["sigma"], row["tool"])
        if key not in best or row["psnr"] > best[key]["psnr"]:
            best[key] = row
    defaults = {(r["sigma"], r["tool"]): r for r in table if r["setting"] == "(defaults)"}

    md = [f"# Denoising quality and time{' (quick run)' if options.quick else ''}", ""]
    md.append(f"Made by `python3 bench/quality_bench.py{' --quick' if options.quick else ''}`. Pictures: "
              f"{', '.join(picture_names)} (scikit-image); Gaussian noise of sigma 8-bit levels on each of R, G, B. "
              "PSNR on 8-bit RGB, SSIM on BT.601 luma, means over the pictures. ms/frame: one "
              f"{width}x{height} 4:4:4 frame, default threads on all cores, (time of N frames - time of 1) / (N - 1), N = 12 (3 for filters slower than about 0.4 s a frame). "
              "Best setting per tool and sigma by PSNR; every setting is in the CSV.")
    md.append("")
    md.append("| sigma | noisy | " + " | ".join(tools) + " |")
    md.append("|---|---|" + "---|" * len(tools))
    for sigma in sigmas:
        cells = [f"{best[(sigma, t)]['psnr']:.2f} / {best[(sigma, t)]['ssim']:.3f}" if (sigma, t) in best else "-"
                 for t in tools]
        md.append(f"| {sigma:g} | {noisy_rows[sigma][0]:.2f} / {noisy_rows[sigma][1]:.3f} | " + " | ".join(cells) +
                  " |")
    md.append("")
    md.append("PSNR dB / SSIM. The settings and their time:")
    md.append("")
    md.append("| sigma | tool | best setting | PSNR | SSIM | ms/frame |")
    md.append("|---|---|---|---|---|---|")
    for sigma in sigmas:
        for tool in tools:
            row = best.get((sigma, tool))
            if row:
                md.append(f"| {sigma:g} | {tool} | `{row['setting']}` | {row['psnr']:.2f} | {row['ssim']:.3f} | "
                          f"{row['ms_per_frame']:.1f} |")
    md.append("")
    md.append("At their defaults: " + "; ".join(
        f"sigma {s:g}: tessolve {defaults[(s, 'tessolve')]['psnr']:.2f}, velmar {defaults[(s, 'velmar')]['psnr']:.2f}"
        for s in sigmas if (s, "tessolve") in defaults and (s, "velmar") in defaults) + " dB.")
    md.append("")
    md.append(f"![PSNR against time per frame at sigma 10](quality_sigma10{suffix}.png)")
    md.append("")
    with open(os.path.join(options.out, f"quality{suffix}.md"), "w") as out:
        out.write("\n".join(md))

    plot(options, table, best, noisy_rows, tools, suffix, width, height)

    print("Best per filter and sigma (for tools/filter_presets.cpp):")
    for tool in ("velmar", "tessolve"):
        for sigma in sigmas:
            row = best[(sigma, tool)]
            faster = [r for r in table if r["sigma"] == sigma and r["tool"] == tool and
                      r["ms_per_frame"] <= row["ms_per_frame"] / 3]
            line = (f"  {tool} sigma {sigma:g}: {row['setting']}  {row['psnr']:.2f} dB (noisy "
                    f"{noisy_rows[sigma][0]:.2f})  {row['ms_per_frame']:.1f} ms")
            if faster:
                fast = max(faster, key=lambda r: r["psnr"])
                line += f"  | fast: {fast['setting']}  {fast['psnr']:.2f} dB  {fast['ms_per_frame']:.1f} ms"
            print(line)


def plot(options, table, best, noisy_rows, tools, suffix, width, height):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    sigma = 10
    colours = dict(zip(tools, ["tab:red", "tab:blue", "tab:green", "tab:orange", "tab:purple", "tab:brown", "tab:gray"]))
    figure, axes = plt.subplots(figsize=(9, 5.5), dpi=110)
    for tool in tools:
        rows = [r for r in table if r["sigma"] == sigma and r["tool"] == tool]
        if not rows:
            continue
        axes.scatter([max(r["ms_per_frame"], 0.1) for r in rows], [r["psnr"] for r in rows], s=14, alpha=0.5,
                     color=colours[tool], label=tool)
        top = best[(sigma, tool)]
        axes.scatter([max(top["ms_per_frame"], 0.1)], [top["psnr"]], s=60, color=colours[tool], edgecolors="black")
        axes.annotate(f"{tool} {top['psnr']:.2f}", (max(top["ms_per_frame"], 0.1), top["psnr"]),
                      textcoords="offset points", xytext=(6, 4), fontsize=8)
    axes.axhline(noisy_rows[sigma][0], color="black", linestyle=":", linewidth=1)
    axes.annotate(f"noisy {noisy_rows[sigma][0]:.2f}", (0.11, noisy_rows[sigma][0]), textcoords="offset points",
                  xytext=(2, 3), fontsize=8)
    axes.set_xscale("log")
    axes.set_xlabel(f"ms per {width}x{height} frame (all cores, log scale)")
    axes.set_ylabel("PSNR dB (8-bit RGB, mean over the pictures)")
    axes.set_title(f"Gaussian noise sigma {sigma} on R, G, B: one dot per setting, the best of each tool ringed")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(fontsize=8, loc="lower right")
    figure.tight_layout()
    figure.savefig(os.path.join(options.out, f"quality_sigma10{suffix}.png"))


if __name__ == "__main__":
    main()
