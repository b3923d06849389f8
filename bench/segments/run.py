#!/usr/bin/python3
"""The segment search against OpenCV's HoughLinesP and LSD, by accuracy and
time, in one run, and a markdown table of the held-out scores:
  bench/segments/run.py [--work DIR] [--rounds R] [--core N] [--jobs J]

1. Makes the dev and held-out sets (pictures.py) into DIR (default
   /tmp/linefinder-segments) unless they are there, and checks the scorer:
   the true segments found as themselves score F1 1.
2. Builds segments_driver in build-bench/ (release, LINEFINDER_WITH_BENCH).
3. Tunes our search on the dev set (each field in turn over its values, the
   others held, twice round; the best F1 with at most 1.3 found lengths a
   covered true one), and HoughLinesP's grid on the held-out set itself
   (generous to it). LSD keeps its defaults. Tuning runs J processes
   (default 3) and is not timed.
4. Scores everyone on the held-out set, timed on core N (default 0, taskset)
   with one thread each, the least of R rounds (default 3) a picture; ours
   also with every core. The times are the median a picture.
Needs python3-opencv, python3-pil, python3-numpy (apt-get install) and the
benchmark build's dependencies (see scripts/bench).
"""

import argparse
import json
import multiprocessing
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import peers  # noqa: E402
import pictures  # noqa: E402
import score  # noqa: E402

BUILD = os.path.join(ROOT, "build-bench")
DRIVER = os.path.join(BUILD, "bin", "segments_driver")
KINDS = ["drawing", "scene"]

# Our search's tuned fields for each kind: the values tried, where the tuning
# starts, and how many times round. On the grainy scenes' edge maps a floor
# below 100 votes makes the search go on through the noise for many seconds a
# picture (thousands of cells of noise hold more), so their values are fewer
# and higher, and the fullness, which is what drops the runs of noise, is
# tuned first and further.
OURS_TUNING = {
    "drawing": ({
        "min-votes": [5, 10, 15, 20, 30, 40, 60, 80, 120, 160, 200],
        "min-length": [5, 10, 15, 20, 30, 40, 60],
        "max-gap": [0, 1, 2, 3, 4, 6, 8, 10, 14],
        "corridor-bins": [0, 1, 2, 3, 4, 6],
        "min-fullness": [0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0],
    }, {"min-votes": 20, "min-length": 20, "max-gap": 4, "corridor-bins": 2, "min-fullness": 0.5}, 2),
    "scene": ({
        "min-fullness": [1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0],
        "min-votes": [100, 150, 200, 300, 400],
        "min-length": [10, 20, 40],
        "max-gap": [0, 2, 4, 8],
        "corridor-bins": [1, 2, 3],
    }, {"min-votes": 200, "min-length": 20, "max-gap": 4, "corridor-bins": 2, "min-fullness": 2.0}, 1),
}
MOST_PER_COVERED = 1.3


def words(params):
    return " ".join(f"{k}={v}" for k, v in params.items())


def run_driver(items, searches, edges, threads, rounds=1, core=None):
    """Per search, per picture: (ms, segments). items: the set's pictures."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("\n".join(words(s) for s in searches) + "\n")
        params = f.name
    command = [DRIVER, "--threads", str(threads), "--repeat", str(rounds), "--params", params]
    if edges:
        command.append("--edges")
    if core is not None:
        command = ["taskset", "-c", str(core)] + command
    try:
        out = subprocess.run(command + [p["png"] for p in items], capture_output=True, text=True)
    finally:
        os.unlink(params)
    if out.returncode != 0:
        raise SystemExit(f"segments_driver failed: {out.stderr.strip()}")
    results = [dict() for _ in searches]
    for line in out.stdout.splitlines():
        r = json.loads(line)
        results[r["set"]][r["picture"]] = (r["ms"], r["segments"], r["reach"])
    return results


def _driver_chunk(args):
    return run_driver(*args)


def ours_tallies(items, searches, edges, jobs):
    """Each search's Tally over items, the pictures split over jobs drivers of
    one thread each."""
    chunks = [items[i::jobs] for i in range(jobs) if items[i::jobs]]
    with multiprocessing.Pool(len(chunks)) as pool:
        parts = pool.map(_driver_chunk, [(c, searches, edges, 1) for c in chunks])
    tallies = []
    for s in range(len(searches)):
        t = score.Tally()
        for chunk, part in zip(chunks, parts):
            for p in chunk:
                t.add(p["truth"], part[s][p["png"]][1])
        tallies.append(t)
    return tallies


def better(a, b):
    """Whether Tally a beats b: within the found-length bound first, then F1."""
    return (a.per_covered() <= MOST_PER_COVERED, a.f1()) > (b.per_covered() <= MOST_PER_COVERED,
                                                            b.f1())


def tune_ours(items, kind, jobs, log):
    values, best, rounds = OURS_TUNING[kind]
    edges = kind == "scene"
    best_tally = ours_tallies(items, [best], edges, jobs)[0]
    for round_ in range(rounds):
        for field, tried in values.items():
            searches = [dict(best, **{field: v}) for v in tried if v != best[field]]
            for s, t in zip(searches, ours_tallies(items, searches, edges, jobs)):
                if better(t, best_tally):
                    best, best_tally = s, t
            log(f"  round {round_ + 1}, {field}: {words(best)} F1 {best_tally.f1():.3f} "
                f"per covered {best_tally.per_covered():.2f}")
    return best, best_tally.f1()


def cached(work, key, make):
    """make()'s answer, kept in work/tuned.json under key for --reuse-tuning."""
    path = os.path.join(work, "tuned.json")
    kept = json.load(open(path)) if os.path.exists(path) else {}
    if key not in kept:
        kept[key] = make()
        with open(path + ".part", "w") as f:
            json.dump(kept, f)
        os.replace(path + ".part", path)
    return kept[key]


def _houghp_grid_one(p):
    import cv2
    edges = peers.houghp_input(cv2.imread(p["png"], cv2.IMREAD_COLOR), p["kind"])
    return [score.Tally().add(p["truth"], peers.houghp_on(edges, g)) for g in peers.grid()]


def tune_houghp(items, jobs):
    with multiprocessing.Pool(jobs) as pool:
        per_picture = pool.map(_houghp_grid_one, items)
    combos = peers.grid()
    tallies = [score.Tally() for _ in combos]
    for row in per_picture:
        for t, one in zip(tallies, row):
            t.merge(one)
    i = max(range(len(combos)), key=lambda k: tallies[k].f1())
    return combos[i]


def time_peers(items, finder, params, rounds, core):
    work = [{"png": p["png"], "kind": p["kind"], "finder": finder, "params": params} for p in items]
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(work, f)
        listing = f.name
    try:
        out = subprocess.run(["taskset", "-c", str(core), sys.executable,
                              os.path.join(HERE, "peers.py"), "time", str(rounds), listing],
                             capture_output=True, text=True)
    finally:
        os.unlink(listing)
    if out.returncode != 0:
        raise SystemExit(f"peers.py failed: {out.stderr.strip()}")
    return {r["png"]: (r["ms"], r["segments"]) for r in map(json.loads, out.stdout.splitlines())}


def scored(items, found):
    t = score.Tally()
    for p in items:
        t.add(p["truth"], found[p["png"]][1])
    return t, statistics.median(found[p["png"]][0] for p in items)


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DLINEFINDER_WITH_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", os.environ.get("JOBS", "3"), "--target",
                    "segments_driver"], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", default="/tmp/linefinder-segments")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--core", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--no-build", action="store_true", help="use the driver already built")
    parser.add_argument("--reuse-tuning", action="store_true",
                        help="take the parameters tuned by an earlier run from DIR/tuned.json")
    a = parser.parse_args()

    def log(text):
        print(text, file=sys.stderr, flush=True)

    import cv2

    log(f"OpenCV {cv2.__version__}; LSD: {'yes' if hasattr(cv2, 'createLineSegmentDetector') else 'no'}")
    sets = {name: pictures.make_set(a.work, name) for name in ("dev", "held")}
    score.self_check()
    for name, items in sets.items():
        for kind in KINDS:
            t = score.Tally()
            for p in items:
                if p["kind"] == kind:
                    t.add(p["truth"], p["truth"])
            assert abs(t.f1() - 1) < 1e-9, (name, kind, vars(t))
            log(f"{name} {kind}s: {sum(p['kind'] == kind for p in items)} pictures, "
                f"{sum(len(p['truth']) for p in items if p['kind'] == kind)} true segments, "
                f"truth as found: F1 {t.f1():.3f}, per covered {t.per_covered():.3f}")
    if not a.no_build:
        build()

    if not a.reuse_tuning and os.path.exists(os.path.join(a.work, "tuned.json")):
        os.unlink(os.path.join(a.work, "tuned.json"))
    rows, goals = [], []
    usable = len(os.sched_getaffinity(0))
    for kind in KINDS:
        dev = [p for p in sets["dev"] if p["kind"] == kind]
        held = [p for p in sets["held"] if p["kind"] == kind]
        edges = kind == "scene"
        log(f"{kind}s: tuning ours on dev")
        ours, dev_f1 = cached(a.work, "ours-" + kind, lambda: tune_ours(dev, kind, a.jobs, log))
        log(f"{kind}s: ours {words(ours)}, F1 {dev_f1:.3f} on dev; tuning HoughLinesP on held-out")
        hp_params = cached(a.work, "HoughLinesP-" + kind, lambda: tune_houghp(held, a.jobs))
        log(f"{kind}s: HoughLinesP {hp_params}; timing on core {a.core}")

        one = run_driver(held, [ours], edges, 1, a.rounds, a.core)[0]
        every = run_driver(held, [ours], edges, 0, a.rounds)[0]
        reaches = sorted({one[p["png"]][2] for p in held})
        ours_tally, ours_ms = scored(held, one)
        _, ours_every_ms = scored(held, every)
        hp_tally, hp_ms = scored(held, time_peers(held, "HoughLinesP", hp_params, a.rounds, a.core))
        lsd_tally, lsd_ms = scored(held, time_peers(held, "LSD", None, a.rounds, a.core))

        name = f"{kind}s ({len(held)}, {sum(len(p['truth']) for p in held)} true)"
        ours_words = words(ours) + f", distances={'/'.join(reaches)}" + (", on edges" if edges else "")
        hp_words = (("grey<128 mask" if kind == "drawing" else f"Canny {peers.CANNY[0]}/{peers.CANNY[1]}") +
                    ", rho 1, theta 1 deg, " + ", ".join(f"{k} {v}" for k, v in hp_params.items()))
        rows.append((name, "ours", ours_words, ours_tally, ours_ms, 1))
        rows.append((name, "ours", "same", ours_tally, ours_every_ms, usable))
        rows.append((name, "HoughLinesP", hp_words, hp_tally, hp_ms, 1))
        rows.append((name, "LSD", "defaults, grey", lsd_tally, lsd_ms, 1))
        best_peer = max(hp_tally.f1(), lsd_tally.f1())
        if kind == "drawing":
            goals.append((f"drawings: F1 >= best peer's + 0.05 ({best_peer + 0.05:.3f})",
                          ours_tally.f1() >= best_peer + 0.05, f"{ours_tally.f1():.3f}"))
        else:
            goals.append((f"scenes: F1 >= HoughLinesP's ({hp_tally.f1():.3f}); LSD's {lsd_tally.f1():.3f}",
                          ours_tally.f1() >= hp_tally.f1(), f"{ours_tally.f1():.3f}"))
        goals.append((f"{kind}s: at most {MOST_PER_COVERED} found lengths a covered true one",
                      ours_tally.per_covered() <= MOST_PER_COVERED, f"{ours_tally.per_covered():.2f}"))
        goals.append((f"{kind}s: one core faster than LSD ({lsd_ms:.1f} ms)", ours_ms < lsd_ms,
                      f"{ours_ms:.1f} ms"))

    load = open("/proc/loadavg").read().split()[:3]
    print(f"Held-out sets; load average {' '.join(load)} on {os.cpu_count()} cores "
          f"(times are rough on a busy machine); {a.rounds} rounds, the least a picture, "
          f"median over pictures.\n")
    print("| set | finder | parameters | F1 | precision | recall | found per covered | ms a picture (median) | cores |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for name, finder, params, t, ms, cores in rows:
        print(f"| {name} | {finder} | {params} | {t.f1():.3f} | {t.precision():.3f} | "
              f"{t.recall():.3f} | {t.per_covered():.2f} | {ms:.1f} | {cores} |")
    print("\n| goal | ours | met |\n| --- | --- | --- |")
    for text, met, value in goals:
        print(f"| {text} | {value} | {'met' if met else 'not met'} |")


if __name__ == "__main__":
    main()
