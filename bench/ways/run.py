#!/usr/bin/python3
"""Every way of running `edges lines` over many pictures, side by side in one
run on the same pictures and the same cores:

    batch       linefinder-cli --out-dir --jobs CORES
    cluster     linefinder.dask.map_files on a distributed.LocalCluster of
                CORES worker processes with one thread each (started before
                the clock, as a cluster is)
    cluster-p4  the same with partitions of 4 files, the earlier default
    cluster-np  the same with distributed's statistical profiler off
                (DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED=False)
    processes   the same bag on dask.bag's default scheduler, a pool of
                CORES processes made for the compute (all of it timed)
    parallel-1  GNU parallel -j CORES over the one-picture form, --jobs 1
    parallel    the same without --jobs 1: each process as many threads as
                the commands start on CORES cores
and, on one core, COUNT-SERIAL pictures one after another:
    serial-cli  linefinder-cli --out-dir --jobs 1
    serial-py   read, edges, lines, write in a Python loop, threads=1
    serial-trim the same with MALLOC_TRIM_THRESHOLD_=65536, as distributed's
                workers have it

Before any timing every way's output pictures are held byte for byte against
the batch tool's, and its lines against the batch tool's manifest. Then
RUNS rounds, the ways in turn within each round; the table gives medians
and same-run ratios to the batch tool (to serial-cli for the serial rows),
wall time and processor time (user + system of every process of the way),
with the cores, the load average before and after, and the machine.

    bench/ways/run.py [COUNT [RUNS [CORES [COUNT-SERIAL]]]]
                      (300 pictures, 3 rounds, 6 cores, 20 by default)
BUILD (default build/) has linefinder-cli and the Python package; WORK
(default /tmp/linefinder-ways) holds the pictures, made once in code by
pictures.py, and the outputs. CORES are the first of the cores this process
may use; the serial rows run on the last of them.
"""

import json
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(os.path.dirname(here))
build = os.path.abspath(os.environ.get("BUILD", os.path.join(repo, "build")))
work = os.environ.get("WORK", "/tmp/linefinder-ways")
cli = os.path.join(build, "bin", "linefinder-cli")
python = "/usr/bin/python3"
env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(build, "python"), here]))
env.pop("LINEFINDER_THREADS", None)
env.pop("MALLOC_TRIM_THRESHOLD_", None)
sys.path[:0] = [os.path.join(build, "python"), here]

import pictures  # noqa: E402

count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
cores = int(sys.argv[3]) if len(sys.argv) > 3 else 6
serial_count = int(sys.argv[4]) if len(sys.argv) > 4 else 20

usable = sorted(os.sched_getaffinity(0))
if len(usable) < cores:
    sys.exit(f"{cores} cores asked for, {len(usable)} usable")
pinned = usable[:cores]
one_core = [pinned[-1]]

inputs = pictures.make(os.path.join(work, "pictures"), count)
listed = os.path.join(work, "list")
serial_list = os.path.join(work, "serial-list")
with open(listed, "w") as f:
    f.write("".join(p + "\n" for p in inputs))
with open(serial_list, "w") as f:
    f.write("".join(p + "\n" for p in inputs[:serial_count]))


def children_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(command, on, extra_env=None, stdout=subprocess.PIPE):
    """Wall and processor seconds of a command on the cores `on`, and its output."""
    before = children_seconds()
    started = time.perf_counter()
    r = subprocess.run(
        ["taskset", "-c", ",".join(map(str, on))] + command,
        env=dict(env, **(extra_env or {})),
        stdout=stdout,
        stderr=subprocess.PIPE,
    )
    wall = time.perf_counter() - started
    if r.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {r.returncode}\n{r.stderr.decode()}")
    return wall, children_seconds() - before, r.stdout


def plain_json(lines):
    return [
        [l["step"], l["distance"], l["votes"], l["from"] and [l["from"]["x"], l["from"]["y"]],
         l["to"] and [l["to"]["x"], l["to"]["y"]]]
        for l in lines
    ]


def batch(out, jobs, on, listing):
    wall, cpu, manifest = timed([cli, "--out-dir", out, "--jobs", str(jobs), "--inputs", listing, "edges", "lines", "--"], on)
    rows = [json.loads(l) for l in manifest.decode().splitlines()]
    return wall, cpu, [plain_json(r["lines"]) for r in rows]


def in_python(way, out, on, listing, extra_env=None, size=None):
    command = [python, os.path.join(here, "work.py"), way, listing, out, str(len(on))]
    command += [str(size)] if size else []
    _, _, printed = timed(command, on, extra_env)
    r = json.loads(printed)
    return r["wall"], r["cpu"], r["lines"]


def gnu_parallel(out, threads):
    one = ["--jobs", "1"] if threads else []
    os.makedirs(out, exist_ok=True)
    command = ["parallel", "--will-cite", "-k", "-j", str(cores), "-a", listed,
               cli, "--json"] + one + ["{}", os.path.join(out, "{/.}.png"), "edges", "lines"]
    wall, cpu, printed = timed(command, pinned)
    return wall, cpu, [plain_json(json.loads(l)["lines"]) for l in printed.decode().splitlines()]


ways = {
    "batch": lambda out: batch(out, cores, pinned, listed),
    "cluster": lambda out: in_python("cluster", out, pinned, listed),
    "cluster-p4": lambda out: in_python("cluster", out, pinned, listed, size=4),
    "cluster-np": lambda out: in_python("cluster", out, pinned, listed, {"DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED": "False"}),
    "processes": lambda out: in_python("processes", out, pinned, listed),
    "parallel-1": lambda out: gnu_parallel(out, True),
    "parallel": lambda out: gnu_parallel(out, False),
    "serial-cli": lambda out: batch(out, 1, one_core, serial_list),
    "serial-py": lambda out: in_python("loop", out, one_core, serial_list),
    "serial-trim": lambda out: in_python("loop", out, one_core, serial_list, {"MALLOC_TRIM_THRESHOLD_": "65536"}),
}
against = {w: "serial-cli" if w.startswith("serial") else "batch" for w in ways}


def run(way):
    out = os.path.join(work, "out-" + way)
    shutil.rmtree(out, ignore_errors=True)
    return ways[way](out)


def same_files(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    return all(open(os.path.join(a, n), "rb").read() == open(os.path.join(b, n), "rb").read() for n in names)


load_before = os.getloadavg()
print(f"checking every way against the batch tool ({count} pictures) ...", file=sys.stderr)
found = {w: run(w)[2] for w in ways}
for way in ways:
    reference = against[way]
    if found[way] != found[reference]:
        sys.exit(f"{way}: the lines differ from {reference}'s")
    if not same_files(os.path.join(work, "out-" + way), os.path.join(work, "out-" + reference)):
        sys.exit(f"{way}: the pictures differ from {reference}'s")
print("outputs checked: every way's pictures and lines are the batch tool's", file=sys.stderr)

times = {w: [] for w in ways}
for r in range(runs):
    for way in ways:
        print(f"round {r + 1} of {runs}: {way}", file=sys.stderr)
        wall, cpu, _ = run(way)
        times[way].append((wall, cpu))
load_after = os.getloadavg()

print(f"{platform.node()}: {os.cpu_count()} cores, {platform.processor() or platform.machine()}; "
      f"ways on cores {pinned}, serial rows on core {one_core[0]}; {count} pictures of 1024 x 768 "
      f"({serial_count} for the serial rows), `edges lines`, PNG outputs; median of {runs} rounds")
print(f"load average before {load_before[0]:.1f} {load_before[1]:.1f} {load_before[2]:.1f}, "
      f"after {load_after[0]:.1f} {load_after[1]:.1f} {load_after[2]:.1f}")
print(f"{'way':<12} {'wall s':>8} {'/ref':>6} {'cpu s':>8} {'/ref':>6}  ref")
median = {w: (statistics.median(t[0] for t in times[w]), statistics.median(t[1] for t in times[w])) for w in ways}
for way in ways:
    wall, cpu = median[way]
    ref = median[against[way]]
    print(f"{way:<12} {wall:8.2f} {wall / ref[0]:6.2f} {cpu:8.2f} {cpu / ref[1]:6.2f}  {against[way]}")
