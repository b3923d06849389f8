"""The ways of bench/ways/run.py that run in Python, one a process:
    work.py cluster|processes LIST OUTDIR CORES [PARTITION-SIZE]
    work.py loop LIST OUTDIR
Prints one JSON object: wall and processor seconds of the work alone (a
cluster's start and end are not timed; its processor time is its workers'
and this process's, where the scheduler runs) and the lines of every
picture in the order of LIST."""

import json
import os
import resource
import sys
import time

import linefinder
import linefinder.dask


def find_lines(image):
    return linefinder.lines(linefinder.edges(image))


def plain(found):
    return [[l.step, l.distance, l.votes, l.start and list(l.start), l.end and list(l.end)] for l in found]


def own_seconds():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def outputs(inputs, folder):
    return [os.path.join(folder, os.path.splitext(os.path.basename(p))[0] + ".png") for p in inputs]


def cluster(inputs, folder, cores, size=None):
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None) as c, Client(
        c
    ) as client:
        client.run(lambda: None)  # every worker up before the clock starts
        before = sum(client.run(own_seconds).values()) + own_seconds()
        started = time.perf_counter()
        found = linefinder.dask.map_files(find_lines, inputs, outputs(inputs, folder), partition_size=size).compute()
        wall = time.perf_counter() - started
        cpu = sum(client.run(own_seconds).values()) + own_seconds() - before
    return wall, cpu, found


def processes(inputs, folder, cores):
    # dask.bag's default scheduler: a pool of processes made for the compute
    # and ended after it, all of it timed.
    before = own_seconds()
    started = time.perf_counter()
    found = linefinder.dask.map_files(find_lines, inputs, outputs(inputs, folder)).compute(
        scheduler="processes", num_workers=cores
    )
    wall = time.perf_counter() - started
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, own_seconds() - before + r.ru_utime + r.ru_stime, found


def loop(inputs, folder):
    # What a script of one's own does, one picture after another on one thread.
    before = own_seconds()
    started = time.perf_counter()
    found = []
    for source, target in zip(inputs, outputs(inputs, folder)):
        shown, lines = linefinder.lines(linefinder.edges(linefinder.read(source), threads=1), threads=1)
        linefinder.write(target, shown)
        found.append(lines)
    return time.perf_counter() - started, own_seconds() - before, found


if __name__ == "__main__":
    way, listed, folder = sys.argv[1:4]
    inputs = open(listed).read().split()
    os.makedirs(folder, exist_ok=True)
    if way == "loop":
        wall, cpu, found = loop(inputs, folder)
    else:
        cores = int(sys.argv[4])
        if way == "cluster":
            wall, cpu, found = cluster(inputs, folder, cores, int(sys.argv[5]) if len(sys.argv) > 5 else None)
        else:
            wall, cpu, found = processes(inputs, folder, cores)
    json.dump({"wall": wall, "cpu": cpu, "lines": [plain(f) for f in found]}, sys.stdout)
