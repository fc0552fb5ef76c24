#!/usr/bin/env python3
"""Prints every speed goal of ycfilter and its filters as a ratio with its spread, measured on this machine.

    python3 bench/speed_goals.py [--quick] [--rounds N] [--build DIR]

    --quick    fewer frames and two rounds: a few minutes instead of a quarter hour
    --rounds   how many rounds (default 5, or 2 with --quick)
    --build    the build directory holding bin/ (default: build/)

Every command of every goal runs once per round, one after another, so a
change in the machine's load falls on all of them alike; a goal's figure is
the median over the rounds and its spread the smallest and largest round.
Ratios are taken within a round (the two commands ran one right after the
other) and then summarised. A goal counts as "met" only when every round
meets it; "median only" means the median does but some round does not (a
noisy run: repeat it before believing either). The load average is printed
before, after every round and at the end.

The goals and their commands (IN is a testsrc2 clip with light noise, H.264
4:2:0 with AAC sound, made once into build/bench-goals/):
  processor time   ycfilter tessolve --set strength=0 IN out.mp4
                   against ffmpeg -i IN -c:v libx264 -crf 18 -c:a copy out.mp4;
                   wall time <= 1.05x, user+system time <= 1.10x (1080p, 4K)
  throughput       ycfilter velmar|tessolve --codec utvideo IN out.mkv at the
                   defaults: >= 100 frames/s at 1080p, >= 25 at 4K
  frame threads    heavy settings into utvideo with --frame-threads auto
                   against --frame-threads 1 (the default): never slower
                   (auto chooses two frame threads on the way where the
                   first pictures show the filter as the slowest stage)
  scaling          bench_time_frames (the frame call alone, frames in memory),
                   one thread against eight, defaults and heavy settings: >= 7x
  memory           peak resident memory of ycfilter tessolve --lossless IN
                   out.mkv against ffmpeg -i IN -c:v ffv1 -c:a copy: <= 1.1x
  peers            FFmpeg's dctdnoiz=n=3:overlap=7 against tessolve n-shift 64
                   with the DCT (>= 10x), dctdnoiz=n=3:overlap=4 against
                   tessolve's defaults (>= 15x): per-frame times, FFmpeg's from
                   -benchmark on raw planar RGB into the null muxer
  conversion       the lines `conversion <fmt> <to-host|from-host>: ...` that
                   build/bin/bench_conversion prints, as it prints them
Heavy settings: tessolve n-shift=64 dct=1; velmar modified=1 iterations=10.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
THREADS = 8  # the scaling goal: eight threads against one

HEAVY = {
    "tessolve": ["--set", "n-shift=64", "--set", "dct=1"],
    "velmar": ["--set", "modified=1", "--set", "iterations=10"],
}
# The same settings as bench_time_frames reads them (track:N / check:N).
HEAVY_INDEXED = {
    "tessolve": ["track:0=64", "check:1=1"],
    "velmar": ["check:1=1", "track:2=10"],
}


class CommandFailed(Exception):
    pass


def timed(command, stdout=subprocess.DEVNULL):
    """Runs `command`; returns wall seconds, user+system seconds and peak resident MiB of it alone."""
    start = time.perf_counter()
    with subprocess.Popen(command, stdout=stdout, stderr=subprocess.PIPE) as process:
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        error = process.stderr.read().decode(errors="replace")
    if process.returncode != 0:
        raise CommandFailed(f"this command failed ({process.returncode}):\n  {' '.join(command)}\n{error}")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss / 1024.0, "stderr": error}


def median(values):
    return statistics.median(values)


def load():
    return "%.1f %.1f %.1f" % os.getloadavg()


class Goal:
    """One line of the report: a figure per round, its goal and how it is read."""

    def __init__(self, group, name, goal_op, goal, unit="x"):
        self.group, self.name, self.op, self.goal, self.unit = group, name, goal_op, goal, unit
        self.values = []

    def meets(self, value):
        return value <= self.goal + 1e-9 if self.op == "<=" else value >= self.goal - 1e-9

    def line(self):
        if not self.values:
            return f"{self.name:50} {'(not measured)':>10}"
        mid, low, high = median(self.values), min(self.values), max(self.values)
        if all(self.meets(v) for v in self.values):
            verdict = "met"
        elif self.meets(mid):
            verdict = "median only"
        else:
            verdict = "missed"
        figure = f"{mid:.2f}{self.unit}"
        spread = f"{low:.2f}..{high:.2f}"
        return f"{self.name:50} {figure:>10} {spread:>13}   {self.op} {self.goal:g}{self.unit}: {verdict}"


def make_clip(path, size, frames):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    print(f"making {path} ...", file=sys.stderr, flush=True)
    seconds = frames / 25
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25,noise=alls=4:allf=t",
                    "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
                    "-frames:v", str(frames), "-c:v", "libx264", "-crf", "18", "-preset", "fast", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-f", "mp4", path + ".part"], check=True)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    rounds = args.rounds or (2 if args.quick else 5)
    if rounds < 1:
        parser.error("--rounds must be at least 1")
    hd_frames, uhd_frames, memory_frames = (100, 24, 50) if args.quick else (250, 60, 125)
    peer_frames, slow_frames = (4, 2) if args.quick else (8, 2)

    # Copies of what is timed, so that a rebuild during the run cannot change it half-way.
    work = os.path.join(args.build, "bench-goals")
    bin_dir, out = os.path.join(work, "bin"), os.path.join(work, "out")
    os.makedirs(bin_dir, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    built = os.path.join(args.build, "bin")
    for name in ("ycfilter", "velmar.so", "tessolve.so", "bench_time_frames"):
        if not os.path.exists(os.path.join(built, name)):
            sys.exit(f"speed_goals: no {os.path.join(built, name)}; build first")
        shutil.copy2(os.path.join(built, name), bin_dir)
    if os.path.exists(os.path.join(built, "bench_conversion")):  # not built without FFmpeg
        shutil.copy2(os.path.join(built, "bench_conversion"), bin_dir)
    ycfilter = os.path.join(bin_dir, "ycfilter")
    time_frames = os.path.join(bin_dir, "bench_time_frames")
    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            sys.exit(f"speed_goals: needs {tool}")

    hd = os.path.join(work, f"testsrc2_1920x1080_{hd_frames}f.mp4")
    uhd = os.path.join(work, f"testsrc2_3840x2160_{uhd_frames}f.mp4")
    make_clip(hd, "1920x1080", hd_frames)
    make_clip(uhd, "3840x2160", uhd_frames)
    # The frames held in memory for the frame-call timings: the host's image
    # (ycfilter's raw frames) for ours, planar RGB for FFmpeg's filter.
    held = os.path.join(work, f"frames_{peer_frames}.yc")
    held_rgb = os.path.join(work, f"frames_{peer_frames}.gbrp")
    held_slow = os.path.join(work, f"frames_{slow_frames}.yc")
    if not os.path.exists(held):
        subprocess.run([ycfilter, "velmar", "--quiet", "--overwrite", "--set", "strength=0", "--frames",
                        f"0:{peer_frames}", hd, held], check=True)
    if not os.path.exists(held_slow):
        subprocess.run([ycfilter, "velmar", "--quiet", "--overwrite", "--set", "strength=0", "--frames",
                        f"0:{slow_frames}", hd, held_slow], check=True)
    if not os.path.exists(held_rgb):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", hd, "-frames:v", str(peer_frames), "-pix_fmt", "gbrp",
                        "-f", "rawvideo", held_rgb], check=True)

    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for row in info:
            if row.startswith("model name"):
                cpu = row.split(":", 1)[1].strip()
                break
    head = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    print("ycfilter speed goals")
    print(f"date:        {time.strftime('%Y-%m-%d %H:%M:%S %Z')}")
    print(f"processor:   {cpu}, {os.cpu_count()} logical cores")
    print(f"tree:        {head.stdout.strip() or '?'} ({built})")
    print(f"FFmpeg:      {subprocess.run(['ffmpeg', '-version'], capture_output=True, text=True).stdout.splitlines()[0]}")
    print(f"rounds:      {rounds}{' (--quick)' if args.quick else ''}; 1080p {hd_frames} frames, "
          f"4K {uhd_frames} frames, memory runs {memory_frames} frames")
    print(f"load before: {load()} (1, 5, 15 min)", flush=True)

    goals = []

    def goal(*a, **k):
        goals.append(Goal(*a, **k))
        return goals[-1]

    clips = {"1080p": (hd, hd_frames), "4K": (uhd, uhd_frames)}
    ours_x264, theirs_x264 = {}, {}
    x264_wall, x264_cpu = {}, {}
    throughput = {}
    for size in clips:
        x264_wall[size] = goal("processor time", f"strength 0 into x264, {size}: wall time", "<=", 1.05)
        x264_cpu[size] = goal("processor time", f"strength 0 into x264, {size}: user+system", "<=", 1.10)
    for size, floor in (("1080p", 100), ("4K", 25)):
        for filt in ("velmar", "tessolve"):
            throughput[size, filt] = goal("throughput", f"{filt} defaults into utvideo, {size}", ">=", floor,
                                          " fps")
    auto_threads = {f: goal("frame threads", f"{f} heavy: auto / one frame thread", ">=", 1.0)
                    for f in ("tessolve", "velmar")}
    scaling = {(f, s): goal("scaling", f"{f} {s}: {THREADS} threads against 1", ">=", 7.0)
               for f in ("velmar", "tessolve") for s in ("defaults", "heavy")}
    memory = {size: goal("memory", f"peak memory into FFV1, {size}: ycfilter / ffmpeg", "<=", 1.1)
              for size in clips}
    peers = {
        "slow": goal("peers", "dctdnoiz overlap 7 / tessolve n-shift 64 DCT", ">=", 10.0),
        "fast": goal("peers", "dctdnoiz overlap 4 / tessolve defaults", ">=", 15.0),
    }
    notes = []  # figures behind the ratios, from the first round

    def frame_call(plugin, frames_file, threads, *controls):
        result = subprocess.run([time_frames, os.path.join(bin_dir, plugin + ".so"), "1920x1080", frames_file,
                                 str(threads), *controls], capture_output=True, text=True, check=True)
        return float(result.stdout.strip())

    def dctdnoiz(frames, overlap):
        result = subprocess.run(["ffmpeg", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "gbrp", "-s",
                                 "1920x1080", "-i", held_rgb, "-frames:v", str(frames), "-filter_threads",
                                 str(THREADS), "-vf", f"dctdnoiz=n=3:overlap={overlap}", "-f", "null", "-"],
                                capture_output=True, text=True, check=True)
        found = re.search(r"rtime=([0-9.]+)s", result.stderr)
        if not found:
            raise CommandFailed("ffmpeg -benchmark printed no rtime")
        return float(found.group(1)) / frames

    for round_number in range(1, rounds + 1):
        first = round_number == 1
        print(f"[{time.strftime('%H:%M:%S')}] round {round_number} of {rounds}", file=sys.stderr, flush=True)
        for size, (clip, frames) in clips.items():
            ours = timed([ycfilter, "tessolve", "--quiet", "--overwrite", "--set", "strength=0", clip,
                          os.path.join(out, "x264.mp4")])
            theirs = timed(["ffmpeg", "-v", "error", "-y", "-i", clip, "-c:v", "libx264", "-crf", "18", "-c:a",
                            "copy", os.path.join(out, "x264_ffmpeg.mp4")])
            x264_wall[size].values.append(ours["wall"] / theirs["wall"])
            x264_cpu[size].values.append(ours["cpu"] / theirs["cpu"])
            if first:
                notes.append(f"x264 {size}: ycfilter {ours['wall']:.2f} s wall, {ours['cpu']:.1f} s processor; "
                             f"ffmpeg {theirs['wall']:.2f} s, {theirs['cpu']:.1f} s")
            for filt in ("velmar", "tessolve"):
                run = timed([ycfilter, filt, "--quiet", "--overwrite", "--codec", "utvideo", clip,
                             os.path.join(out, "utvideo.mkv")])
                throughput[size, filt].values.append(frames / run["wall"])
            # Memory: the same transcode into FFV1 on the first frames.
            ours = timed([ycfilter, "tessolve", "--quiet", "--overwrite", "--lossless", "--frames",
                          f"0:{memory_frames}", clip, os.path.join(out, "ffv1.mkv")])
            theirs = timed(["ffmpeg", "-v", "error", "-y", "-i", clip, "-frames:v", str(memory_frames), "-c:v",
                            "ffv1", "-c:a", "copy", os.path.join(out, "ffv1_ffmpeg.mkv")])
            memory[size].values.append(ours["rss"] / theirs["rss"])
            if first:
                notes.append(f"FFV1 {size}: ycfilter peak {ours['rss']:.0f} MiB, ffmpeg {theirs['rss']:.0f} MiB")
        for filt in ("tessolve", "velmar"):
            heavy_frames = min(hd_frames, 50 if filt == "tessolve" else 25)
            base = [ycfilter, filt, "--quiet", "--overwrite", *HEAVY[filt], "--codec", "utvideo", "--frames",
                    f"0:{heavy_frames}", hd, os.path.join(out, "heavy.mkv")]
            automatic = timed(base[:2] + ["--frame-threads", "auto"] + base[2:])
            single = timed(base[:2] + ["--frame-threads", "1"] + base[2:])
            auto_threads[filt].values.append(single["wall"] / automatic["wall"])
        for filt in ("velmar", "tessolve"):
            for settings, controls, frames_file in (("defaults", [], held), ("heavy", HEAVY_INDEXED[filt], held_slow)):
                one = frame_call(filt, frames_file, 1, *controls)
                many = frame_call(filt, frames_file, THREADS, *controls)
                scaling[filt, settings].values.append(one / many)
                if first:
                    notes.append(f"{filt} {settings}: {one * 1e3:.1f} ms a frame on 1 thread, "
                                 f"{many * 1e3:.2f} ms on {THREADS}")
        ours = frame_call("tessolve", held_slow, THREADS, "track:0=64", "check:1=1")
        theirs = dctdnoiz(slow_frames, 7)
        peers["slow"].values.append(theirs / ours)
        ours_fast = frame_call("tessolve", held, THREADS)
        theirs_fast = dctdnoiz(peer_frames, 4)
        peers["fast"].values.append(theirs_fast / ours_fast)
        if first:
            notes.append(f"dctdnoiz overlap 7 {theirs * 1e3:.0f} ms a frame, tessolve n-shift 64 DCT "
                         f"{ours * 1e3:.1f} ms; overlap 4 {theirs_fast * 1e3:.0f} ms, tessolve defaults "
                         f"{ours_fast * 1e3:.2f} ms ({THREADS} threads each)")
        print(f"[{time.strftime('%H:%M:%S')}] load after round {round_number}: {load()}", file=sys.stderr,
              flush=True)
        notes.append(f"load after round {round_number}: {load()}")

    # The conversions: bench_conversion prints its own ratios with their spread.
    conversion_lines = []
    bench_conversion = os.path.join(bin_dir, "bench_conversion")
    if os.path.exists(bench_conversion):
        result = subprocess.run([bench_conversion], capture_output=True, text=True)
        conversion_lines = [line for line in result.stdout.splitlines()
                            if re.match(r"conversion \S+ (to-host|from-host): ", line)]

    print()
    print(f"  {'goal':50} {'median':>10} {'min..max':>13}   goal")
    print("-" * 100)
    group = None
    for g in goals:
        if g.group != group:
            group = g.group
            print(f"{group}:")
        print("  " + g.line())
    print("conversion (build/bin/bench_conversion):")
    if conversion_lines:
        for line in conversion_lines:
            print("  " + line)
    else:
        print("  (this build's bench_conversion prints no 'conversion <fmt> <to-host|from-host>:' lines)")
    print("-" * 100)
    print("ratios of times are ours over theirs where the goal is <=, theirs over ours where it is >=")
    for note in notes:
        print("  " + note)
    print(f"load after:  {load()} (1, 5, 15 min)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except CommandFailed as failure:
        sys.exit(f"speed_goals: {failure}")
