"""docs/quality.md, docs/quality.csv and the plots from a run of
bench/quality_bench.py."""

import csv
import os


def fmt_ms(t):
    median, low, high = t
    return f"{median:.0f} ({low:.0f}–{high:.0f})" if median >= 10 else f"{median:.1f} ({low:.1f}–{high:.1f})"


def leaders(names, tuned, times, sigma):
    """Who leads at `sigma` on quality, on speed, and which methods no other
    beats on both (the quality-per-time front)."""
    rows = [(n, tuned[(n, sigma)]["psnr"], times[tuned[(n, sigma)]["timing"]][0]) for n in names]
    best_quality = max(rows, key=lambda r: r[1])
    fastest = min(rows, key=lambda r: r[2])
    front = [r for r in rows if not any(o[1] >= r[1] and o[2] <= r[2] and (o[1], o[2]) != (r[1], r[2]) for o in rows)]
    return best_quality, fastest, sorted(front, key=lambda r: r[2])


def write_outputs(out, info, methods, tuned, variants, times, all_rows):
    os.makedirs(out, exist_ok=True)
    suffix = "_quick" if info["quick"] else ""
    names = [m.name for m in methods]
    sigmas = info["sigmas"]

    tuned_commands = {(k[0], k[1], v["command"]): v for k, v in tuned.items()}
    with open(os.path.join(out, f"quality{suffix}.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["sigma", "tool", "setting", "psnr", "ssim", "tuned", "ms_per_frame", "ms_low", "ms_high"])
        for row in sorted(all_rows, key=lambda r: (r["sigma"], r["tool"], -r["psnr"])):
            t = tuned_commands.get((row["tool"], row["sigma"], row["setting"]))
            timing = times[t["timing"]] if t else None
            writer.writerow([f"{row['sigma']:g}", row["tool"], row["setting"], f"{row['psnr']:.3f}",
                             f"{row['ssim']:.4f}", "yes" if t else "",
                             *([f"{x:.1f}" for x in timing] if timing else ["", "", ""])])

    loads = info["loads"]
    md = [f"# Denoising quality and time{' (quick run)' if info['quick'] else ''}", ""]
    md.append(
        f"Made by `python3 bench/quality_bench.py{' --quick' if info['quick'] else ''}`. Pictures: "
        f"{', '.join(info['pictures'])} (scikit-image); Gaussian noise of sigma 8-bit levels added to each of R, G "
        "and B (fixed seed, rounded, clipped). PSNR on 8-bit RGB, SSIM on BT.601 luma, means over the pictures.")
    md.append("")
    md.append(
        f"**Tuning, the same for every method.** {info['budget']} evaluations per method and sigma (one evaluation: "
        "one distinct setting on every picture): a coarse grid of each method's parameters, scaled with sigma, "
        "then a coordinate search from its best (each parameter one step each way, steps halved after a pass "
        "without gain) until the budget is spent or no step is left. FFmpeg's filters run in each pixel format "
        "they take without a converter in front (gbrp, yuv444p, yuvj444p), the format being one more parameter "
        "of the search; each picture goes in as 8-bit RGB and comes back as 8-bit RGB. Quality runs are "
        f"single-threaded, {info['jobs']} processes side by side; they took {info['quality_seconds'] / 60:.0f} "
        f"minutes (load average {' '.join(loads['start'])} at the start, {' '.join(loads['quality_end'])} at the "
        "end; the quality figures do not depend on load).")
    md.append("")
    md.append(
        f"**Time**, measured after all quality runs with nothing else of the benchmark running: each method's "
        f"tuned setting per sigma (settings that differ only in strength share one measurement) on a "
        f"{info['width']}x{info['height']} 4:4:4 clip, run as its users run it (ycfilter to raw frames on a pipe, "
        "ffmpeg to its null muxer, default threads, 8 cores), (time of N frames - time of 1) / (N - 1), N giving "
        f"about two seconds of filtering; {info['rounds']} interleaved rounds, median (lowest–highest). The "
        "machine was shared with other builds: load average "
        f"{' '.join(loads['timing_start'])} before timing, {' '.join(loads['timing_end'])} after; "
        f"timing took {info['timing_seconds'] / 60:.0f} minutes. Times are rough: a factor of two is real, "
        "a quarter is not.")
    md.append("")
    md.append("## Best PSNR dB / SSIM per method")
    md.append("")
    md.append("| sigma | noisy | " + " | ".join(names) + " |")
    md.append("|---|---|" + "---|" * len(names))
    for s in sigmas:
        cells = [f"{tuned[(n, s)]['psnr']:.2f} / {tuned[(n, s)]['ssim']:.3f}" for n in names]
        md.append(f"| {s:g} | {info['noisy'][s][0]:.2f} / {info['noisy'][s][1]:.3f} | " + " | ".join(cells) + " |")
    md.append("")
    md.append(f"## ms per {info['width']}x{info['height']} frame at the tuned setting, median (lowest–highest)")
    md.append("")
    md.append("| sigma | " + " | ".join(names) + " |")
    md.append("|---|" + "---|" * len(names))
    for s in sigmas:
        md.append(f"| {s:g} | " + " | ".join(fmt_ms(times[tuned[(n, s)]["timing"]]) for n in names) + " |")
    md.append("")
    md.append("## Who leads")
    md.append("")
    for s in sigmas:
        quality, fastest, front = leaders(names, tuned, times, s)
        md.append(
            f"- sigma {s:g}: best quality **{quality[0]}** {quality[1]:.2f} dB ({quality[2]:.0f} ms); fastest "
            f"**{fastest[0]}** {fastest[2]:.1f} ms ({fastest[1]:.2f} dB); not beaten on both quality and time by "
            "another: " + ", ".join(f"{n} ({p:.2f} dB, {t:.0f} ms)" for n, p, t in front) + ".")
    md.append("")
    md.append("## Tuned settings, budget used and edges")
    md.append("")
    md.append(
        "Evaluations: the coarse grid's size + the search's. Edges: for each numeric or ordered parameter of the "
        "best setting, `inside` what was tried, at the tool's own limit (a step further gives the same command or "
        "the option list ends), or **EDGE**: the lowest or highest value tried, a grid too narrow.")
    md.append("")
    md.append("| sigma | method | best setting | PSNR | SSIM | evaluations | edges |")
    md.append("|---|---|---|---|---|---|---|")
    edge_count = 0
    for s in sigmas:
        for n in names:
            t = tuned[(n, s)]
            edges = "; ".join(f"{p}: {v}" for p, v in t["edges"].items())
            edge_count += "EDGE" in edges
            md.append(f"| {s:g} | {n} | `{t['command']}` | {t['psnr']:.2f} | {t['ssim']:.3f} | "
                      f"{t['coarse']} + {t['used'] - t['coarse']} | {edges} |")
    md.append("")
    md.append(f"Optima on an edge of what was tried: {edge_count}.")
    notes = [f"- {m.name}: {m.note}" for m in methods if m.note]
    if notes:
        md += ["", "Notes:", ""] + notes
    if variants:
        md += ["", "## Settings for the presets of tessolve", "",
               "The best setting tried within 16 shifts (more shifts darken the picture, see the README), and the "
               "same at 4 shifts (the `-fast` presets).", "",
               "| sigma | kind | setting | PSNR | SSIM | ms/frame |", "|---|---|---|---|---|---|"]
        for (name, s, kind), v in sorted(variants.items(), key=lambda kv: (kv[0][1], kv[0][2])):
            md.append(f"| {s:g} | {kind} | `{v['command']}` | {v['psnr']:.2f} | {v['ssim']:.3f} | "
                      f"{fmt_ms(times[v['timing']])} |")
    md.append("")
    for s in (10, 20):
        if s in sigmas:
            md.append(f"![PSNR against time per frame at sigma {s:g}](quality_sigma{s}{suffix}.png)")
            md.append("")
    with open(os.path.join(out, f"quality{suffix}.md"), "w") as f:
        f.write("\n".join(md))

    for s in (10, 20):
        if s in sigmas:
            plot(os.path.join(out, f"quality_sigma{s}{suffix}.png"), names, tuned, times, info, s)

    print("Tuned per method and sigma:")
    for s in sigmas:
        for n in names:
            t = tuned[(n, s)]
            print(f"  sigma {s:g} {n}: {t['psnr']:.2f} dB  {fmt_ms(times[t['timing']])} ms  {t['command']}  "
                  f"[{t['coarse']}+{t['used'] - t['coarse']} evals; "
                  f"{'; '.join(f'{p}: {v}' for p, v in t['edges'].items())}]")
    for (name, s, kind), v in sorted(variants.items(), key=lambda kv: (kv[0][1], kv[0][2])):
        print(f"  preset candidate {name} sigma {s:g} {kind}: {v['psnr']:.2f} dB  {fmt_ms(times[v['timing']])} ms  "
              f"{v['command']}")


def plot(path, names, tuned, times, info, sigma):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(9, 5.5), dpi=110)
    colours = plt.get_cmap("tab10")
    for i, n in enumerate(names):
        t = tuned[(n, sigma)]
        median, low, high = times[t["timing"]]
        axes.errorbar([max(median, 0.1)], [t["psnr"]], xerr=[[median - low], [high - median]], fmt="o", ms=7,
                      color=colours(i), capsize=3, label=n)
        axes.annotate(f"{n} {t['psnr']:.2f}", (max(median, 0.1), t["psnr"]), textcoords="offset points",
                      xytext=(6, 4), fontsize=8)
    noisy = info["noisy"][sigma][0]
    axes.axhline(noisy, color="black", linestyle=":", linewidth=1)
    axes.annotate(f"noisy {noisy:.2f}", (0.02, noisy), xycoords=("axes fraction", "data"), textcoords="offset points",
                  xytext=(2, 3), fontsize=8)
    axes.set_xscale("log")
    axes.set_xlabel(f"ms per {info['width']}x{info['height']} frame, all cores (log scale; bars: lowest–highest)")
    axes.set_ylabel("PSNR dB (8-bit RGB, mean over the pictures)")
    axes.set_title(f"Gaussian noise sigma {sigma:g} on R, G, B: each method at its tuned setting")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(fontsize=8, loc="lower right")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)
