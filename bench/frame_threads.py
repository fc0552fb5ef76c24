#!/usr/bin/env python3
"""Times ycfilter with 1, 2, 3 and 4 pictures filtered at once
(--frame-threads), side by side in one run, for both filters at three frame
sizes, and prints frames per second and each setting's speed-up over one
picture at a time.

    python3 bench/frame_threads.py [--reps 5] [--frames 100] [--sink raw|utvideo]
                                   [--flights 1,0] [--filters tessolve] [--set name=value ...]

A flight of 0 runs with --frame-threads auto: the count ycfilter chooses
itself. --set passes the filter's settings (heavy ones, say).

Runs are interleaved (1 2 3 4 1 2 3 4 ...) so that a change in the machine's
load falls on every setting alike; each figure is the median of the runs and
the speed-up's range is min..max of the per-round ratios. The load average
is printed before and after. Inputs are FFmpeg's testsrc2 with noise, in
H.264, made once into build/bench-flights/.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--frames", type=int, default=100)
    parser.add_argument("--sink", choices=["raw", "utvideo"], default="utvideo")
    parser.add_argument("--ycfilter", default=os.path.join(ROOT, "build", "bin", "ycfilter"))
    parser.add_argument("--sizes", default="1920x1080,1280x720,640x360")
    parser.add_argument("--flights", default="1,2,3,4")
    parser.add_argument("--filters", default="velmar,tessolve")
    parser.add_argument("--set", action="append", default=[], help="a filter setting, as ycfilter's --set takes it")
    args = parser.parse_args()
    work = os.path.join(ROOT, "build", "bench-flights")
    os.makedirs(work, exist_ok=True)
    flights = [int(f) for f in args.flights.split(",")]
    print(f"load average before: {os.getloadavg()}; {os.cpu_count()} cores; sink {args.sink}")
    name = {k: "auto" if k == 0 else f"k={k}" for k in flights}
    print(f"{'filter':9} {'size':10} " + " ".join(f"{name[k] + ' fps':>10}" for k in flights) +
          "  speed-up over k=1 (median, range)")
    for size in args.sizes.split(","):
        clip = os.path.join(work, f"clip_{size}_{args.frames}.mp4")
        if not os.path.exists(clip):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            f"testsrc2=size={size}:rate=25,noise=alls=8:allf=t", "-frames:v", str(args.frames),
                            "-c:v", "libx264", "-crf", "18", "-preset", "fast", "-pix_fmt", "yuv420p", clip],
                           check=True)
        for filt in args.filters.split(","):
            times = {k: [] for k in flights}
            for _ in range(args.reps):
                for k in flights:
                    out = os.path.join(work, "out.mkv")
                    command = [args.ycfilter, filt, "--quiet", "--overwrite", clip]
                    command += ["--frame-threads", str(k) if k > 0 else "auto"]
                    for setting in args.set:
                        command += ["--set", setting]
                    command += ["-"] if args.sink == "raw" else ["--codec", "utvideo", out]
                    start = time.perf_counter()
                    with open(os.devnull, "wb") as null:
                        subprocess.run(command, check=True, stdout=null)
                    times[k].append(time.perf_counter() - start)
            fps = {k: args.frames / statistics.median(t) for k, t in times.items()}
            ratios = []
            for k in flights[1:]:
                per_round = [a / b for a, b in zip(times[flights[0]], times[k])]
                ratios.append(f"{name[k]} {statistics.median(per_round):.2f} ({min(per_round):.2f}..{max(per_round):.2f})")
            print(f"{filt:9} {size:10} " + " ".join(f"{fps[k]:10.1f}" for k in flights) + "  " + ", ".join(ratios),
                  flush=True)
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    sys.exit(main())
