"""The denoisers bench/quality_bench.py compares, one table entry each.

A method is its parameters (what the tuning may change, with the coarse
grid it starts from and the tool's own limits) and a function that turns
one setting into a command: `--set` options for a ycfilter built-in, a
filter expression for FFmpeg. `work` names the parameters that set the
amount of work, so that settings which differ only in strength share one
time measurement. Adding a method is one more entry in METHODS.

Coarse grids scale with the noise deviation `s` (8-bit levels), so that
the same few multiples bracket the optimum at every sigma; the tuning
reports any optimum that still lands on the edge of what it tried.
"""

import dataclasses
import functools
import subprocess
import sys
from typing import Callable, Optional


@dataclasses.dataclass
class Param:
    name: str
    # "log": positive number stepped by factors; "lin": number stepped by
    # sums; "list": ordered options stepped to neighbours; "choice":
    # unordered options, each tried in turn.
    kind: str
    coarse: Callable[[float], list]  # coarse grid values at noise deviation s
    lo: Optional[float] = None  # the tool's limits (log/lin)
    hi: Optional[float] = None
    options: Optional[list] = None  # list/choice
    integer: bool = False
    step: Optional[float] = None  # first refinement step when the coarse grid has one value


@dataclasses.dataclass
class Method:
    name: str
    runner: str  # "ycfilter" or "ffmpeg"
    params: list
    build: Callable[[dict, float], str]  # setting -> filter expression or "key=value ..." for ycfilter
    work: tuple  # parameters that set the time
    ffmpeg_filter: Optional[str] = None  # the filter's name, to find its native pixel formats
    note: str = ""


def fixed(*values):
    return lambda s: list(values)


def times(*factors, lo=None, hi=None, integer=False):
    """Coarse values factor * s, kept inside the tool's limits."""

    def values(s):
        out = []
        for f in factors:
            v = f * s
            if lo is not None:
                v = max(lo, v)
            if hi is not None:
                v = min(hi, v)
            v = round(v) if integer else round(v, 3)
            if v not in out:
                out.append(v)
        return out

    return values


FORMATS = ["gbrp", "yuv444p", "yuvj444p"]


def fmt_param():
    return Param("format", "choice", fixed("gbrp", "yuv444p"), options=FORMATS)


# ---------------------------------------------------------------- ours


def tessolve_strength(v, s):
    # Garrote (mode 1): lambda^2 = 100 strength, so strength grows with s^2;
    # soft (mode 0): lambda = strength grows with s. k is the same knob for
    # both, about 4 at the optimum of either.
    raw = v["k"] * s * s if v["mode"] == 1 else v["k"] * s * 6
    return int(min(1500, max(1, round(raw))))


def tessolve_build(v, s):
    return (f"n-shift={v['n-shift']} fht={1 if v['transform'] == 'fht' else 0} "
            f"dct={1 if v['transform'] == 'dct' else 0} mode={v['mode']} strength={tessolve_strength(v, s)} "
            f"threshold={v['threshold']}")


TESSOLVE = Method(
    "tessolve", "ycfilter",
    [
        Param("n-shift", "list", fixed(4, 16), options=[1, 2, 4, 8, 12, 16, 24, 32, 48, 64]),
        Param("mode", "choice", fixed(1, 0), options=[1, 0]),
        Param("k", "log", fixed(1, 3, 9), lo=0.01, hi=1e4),
        Param("threshold", "lin", fixed(1000), lo=0, hi=1500, integer=True, step=400),
        Param("transform", "choice", fixed("dct"), options=["dct", "fht"]),
    ],
    tessolve_build, ("n-shift", "transform", "mode"))


def velmar_build(v, s):
    return (f"strength={v['strength']} threshold={v['threshold']} iterations={v['iterations']} "
            f"radius={v['radius']} blur={v['blur']} use-exp={v['use-exp']} modified={v['modified']}")


VELMAR = Method(
    "velmar", "ycfilter",
    [
        Param("threshold", "log", times(5, 9, 16, lo=1, hi=240, integer=True), lo=1, hi=240, integer=True),
        Param("iterations", "list", fixed(1, 3), options=list(range(1, 11))),
        Param("modified", "choice", fixed(0, 1), options=[0, 1]),
        Param("radius", "list", lambda s: [3] if s < 15 else [4], options=[1, 2, 3, 4, 5]),
        Param("blur", "lin", fixed(75), lo=1, hi=100, integer=True, step=25),
        Param("use-exp", "choice", fixed(1), options=[1, 0]),
        Param("strength", "lin", fixed(100), lo=0, hi=100, integer=True, step=20),
    ],
    velmar_build, ("iterations", "radius", "modified"))


def drovane_build(v, s):
    return (f"sigma={max(1, round(v['sigma'] * s * 10))} n-shift={v['n-shift']} threshold={v['threshold']} "
            f"wiener={v['wiener']}")


DROVANE = Method(
    "drovane", "ycfilter",
    [
        # sigma in tenths of a level, as a multiple of the true deviation.
        Param("sigma", "log", fixed(0.7, 1.0, 1.4), lo=0.01, hi=100),
        Param("n-shift", "list", fixed(4, 16), options=[1, 2, 4, 8, 12, 16]),
        Param("wiener", "choice", fixed(0, 1), options=[0, 1]),
        Param("threshold", "log", fixed(27), lo=1, hi=1000, integer=True, step=1.5),
    ],
    drovane_build, ("n-shift", "wiener"))

# ---------------------------------------------------------------- FFmpeg's


def chain(v, expression):
    return f"format={v['format']},{expression}"


DCTDNOIZ = Method(
    "dctdnoiz", "ffmpeg",
    [
        Param("sigma", "log", times(0.45, 0.7, 1.1, 1.7), lo=0.01, hi=999),
        Param("format", "choice", fixed("gbrp"), options=["gbrp"]),
        Param("n", "choice", fixed(3), options=[3, 4]),
        # Block overlap as the gap between block origins: 1 is every position.
        Param("gap", "list", fixed(1), options=[1, 2, 4]),
    ],
    lambda v, s: chain(v, f"dctdnoiz=sigma={v['sigma']:g}:n={v['n']}:overlap={(1 << v['n']) - v['gap']}"),
    ("n", "gap", "format"), "dctdnoiz",
    "works on RGB only (it decorrelates the colours itself)")

FFTDNOIZ = Method(
    "fftdnoiz", "ffmpeg",
    [
        Param("sigma", "log", times(0.5, 1, 2, 4, hi=100), lo=0.01, hi=100),
        fmt_param(),
        Param("method", "choice", fixed("wiener"), options=["wiener", "hard"]),
        Param("block", "list", fixed(32), options=[8, 16, 32, 64, 128]),
        Param("overlap", "lin", fixed(0.5), lo=0.2, hi=0.8, step=0.15),
    ],
    lambda v, s: chain(v, f"fftdnoiz=sigma={v['sigma']:g}:method={v['method']}:block={v['block']}:"
                          f"overlap={v['overlap']:g}"),
    ("block", "overlap", "format"), "fftdnoiz")

NLMEANS = Method(
    "nlmeans", "ffmpeg",
    [
        Param("s", "log", times(0.3, 0.45, 0.7, 1.0, lo=1, hi=30), lo=1, hi=30),
        fmt_param(),
        Param("p", "list", fixed(7), options=[3, 5, 7, 9, 11]),
        Param("r", "list", lambda s: [7] if s < 7 else [9], options=[3, 5, 7, 9, 11, 15, 21]),
    ],
    lambda v, s: chain(v, f"nlmeans=s={v['s']:g}:p={v['p']}:r={v['r']}"),
    ("p", "r", "format"), "nlmeans")

HQDN3D = Method(
    "hqdn3d", "ffmpeg",
    [
        Param("luma", "log", times(0.25, 0.5, 1, 2), lo=0.01, hi=1e6),
        Param("format", "choice", fixed("yuv444p"), options=["yuv444p", "yuvj444p"]),
        # Chroma strength as a multiple of the luma strength.
        Param("chroma", "log", fixed(0.75, 1.5), lo=0.01, hi=1e6),
    ],
    lambda v, s: chain(v, f"hqdn3d=luma_spatial={v['luma']:g}:chroma_spatial={v['luma'] * v['chroma']:g}:"
                          "luma_tmp=0:chroma_tmp=0"),
    ("format",), "hqdn3d", "YCbCr only")

VAGUEDENOISER = Method(
    "vaguedenoiser", "ffmpeg",
    [
        Param("threshold", "log", times(0.7, 1.4, 2.8), lo=0.01, hi=1e6),
        fmt_param(),
        Param("method", "choice", fixed("garrote", "soft"), options=["garrote", "soft", "hard"]),
        Param("nsteps", "list", lambda s: [7] if s < 7 else [5], options=[2, 3, 4, 5, 6, 7, 8, 9, 10]),
        Param("percent", "lin", fixed(85), lo=0, hi=100, step=10),
        Param("type", "choice", fixed("universal"), options=["universal", "bayes"]),
    ],
    lambda v, s: chain(v, f"vaguedenoiser=threshold={v['threshold']:g}:method={v['method']}:nsteps={v['nsteps']}:"
                          f"percent={v['percent']:g}:type={v['type']}"),
    ("nsteps", "format"), "vaguedenoiser")

BM3D = Method(
    "bm3d", "ffmpeg",
    [
        Param("sigma", "log", times(1.2, 1.7, 2.4), lo=0.01, hi=99999),
        fmt_param(),
        # Up to 16 similar blocks per group, the search window and block step
        # at FFmpeg's defaults: a larger window or a finer step costs several
        # times the time, more than the tuning budget allows.
        Param("group", "list", fixed(1, 4), options=[1, 2, 4, 8, 16]),
        Param("hdthr", "lin", fixed(3.2), lo=0, hi=100, step=0.5),
    ],
    lambda v, s: chain(v, f"bm3d=sigma={v['sigma']:g}:group={v['group']}:hdthr={v['hdthr']:g}:estim=basic"),
    ("group", "format"), "bm3d",
    "basic estimate only (range 9, bstep 4, group at most 16): the final stage doubles an already long time")

METHODS = [TESSOLVE, VELMAR, DROVANE, DCTDNOIZ, FFTDNOIZ, NLMEANS, HQDN3D, VAGUEDENOISER, BM3D]


@functools.lru_cache(maxsize=None)
def ycfilter_knows(ycfilter, name):
    """True if this build of ycfilter has the built-in `name`."""
    result = subprocess.run([ycfilter, name, "--list"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode == 0


@functools.lru_cache(maxsize=None)
def native_formats(ffmpeg_filter, candidates):
    """The candidates FFmpeg feeds the filter without a converter in front of it."""
    native = []
    for fmt in candidates:
        log = subprocess.run(
            ["ffmpeg", "-v", "debug", "-f", "lavfi", "-i", "color=gray:s=64x64:d=0.04", "-vf",
             f"format={fmt},{ffmpeg_filter},format={fmt}", "-frames:v", "1", "-f", "null", "-"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        if f"and the filter 'Parsed_{ffmpeg_filter}_1'" not in log:
            native.append(fmt)
    return native


def available_methods(ycfilter, only=None):
    """The methods this machine can run, each format list cut to the native ones."""
    methods = []
    for method in METHODS:
        if only and method.name not in only:
            continue
        if method.runner == "ycfilter" and not ycfilter_knows(ycfilter, method.name):
            print(f"quality_bench: {method.name} left out: this ycfilter has no such filter", file=sys.stderr)
            continue
        if method.ffmpeg_filter:
            params = []
            for p in method.params:
                if p.name == "format":
                    options = native_formats(method.ffmpeg_filter, tuple(p.options))
                    if not options:
                        raise SystemExit(f"quality_bench: {method.ffmpeg_filter} takes none of {p.options}")
                    coarse = [f for f in p.coarse(1) if f in options] or options[:1]
                    p = dataclasses.replace(p, options=options, coarse=fixed(*coarse))
                params.append(p)
            method = dataclasses.replace(method, params=params)
        methods.append(method)
    return methods
