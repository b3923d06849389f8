"""Length-weighted precision and recall of found segments against true ones.

Both sides are sampled at 1 px steps (each sample standing for its share of
its segment's length). A found sample counts when it lies within 2 px of a
true segment whose direction is within 5 degrees of its own; a true sample
counts when a found segment covers it so. Over a set the lengths are summed
over every picture before the ratios are taken.
"""

import math

import numpy as np

NEAR_PX = 2.0
NEAR_DEGREES = 5.0


def _as_array(segments):
    a = np.asarray(segments, dtype=np.float64).reshape(-1, 4)
    return a


def _samples(segs):
    """Points at 1 px steps (the middle of each step), each point's
    segment index and the length it stands for."""
    lengths = np.hypot(segs[:, 2] - segs[:, 0], segs[:, 3] - segs[:, 1])
    steps = np.maximum(1, np.ceil(lengths)).astype(int)
    owner = np.repeat(np.arange(len(segs)), steps)
    first = np.repeat(np.cumsum(steps) - steps, steps)
    t = (np.arange(owner.size) - first + 0.5) / steps[owner]
    x = segs[owner, 0] + t * (segs[owner, 2] - segs[owner, 0])
    y = segs[owner, 1] + t * (segs[owner, 3] - segs[owner, 1])
    return x, y, owner, (lengths / steps)[owner]


def _directions(segs):
    return np.degrees(np.arctan2(segs[:, 3] - segs[:, 1], segs[:, 2] - segs[:, 0])) % 180.0


def _close_directions(a, b):
    d = np.abs(a - b) % 180.0
    return np.minimum(d, 180.0 - d) <= NEAR_DEGREES


def _distance_to(x, y, seg):
    """Distance from the points to one segment."""
    x0, y0, x1, y1 = seg
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    if length2 == 0:
        return np.hypot(x - x0, y - y0)
    t = np.clip(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0)
    return np.hypot(x - (x0 + t * dx), y - (y0 + t * dy))


def _distances_to_many(x, y, segs):
    """Distances from the points (rows) to the segments (columns)."""
    x0, y0 = segs[None, :, 0], segs[None, :, 1]
    dx, dy = segs[None, :, 2] - x0, segs[None, :, 3] - y0
    length2 = np.maximum(dx * dx + dy * dy, 1e-300)
    px, py = x[:, None] - x0, y[:, None] - y0
    t = np.clip((px * dx + py * dy) / length2, 0.0, 1.0)
    return np.hypot(px - t * dx, py - t * dy)


def _covered(points_of, segs_of, segs_to, directions_of, directions_to):
    """Which samples of one side lie near a segment of the other with a close
    direction. The loop is over the side with fewer segments, so that a
    finder that returns thousands costs a matrix a true segment."""
    x, y, owner, _ = points_of
    hit = np.zeros(x.size, dtype=bool)
    if len(segs_to) <= len(segs_of):
        own_direction = directions_of[owner]
        for j in range(len(segs_to)):
            candidates = np.flatnonzero(~hit & _close_directions(own_direction, directions_to[j]))
            if candidates.size:
                near = _distance_to(x[candidates], y[candidates], segs_to[j]) <= NEAR_PX
                hit[candidates[near]] = True
        return hit
    starts = np.searchsorted(owner, np.arange(len(segs_of) + 1))
    for i in range(len(segs_of)):
        close = np.flatnonzero(_close_directions(directions_to, directions_of[i]))
        if close.size:
            a, b = starts[i], starts[i + 1]
            d = _distances_to_many(x[a:b], y[a:b], segs_to[close])
            hit[a:b] = (d <= NEAR_PX).any(axis=1)
    return hit


class Tally:
    """Lengths summed over pictures: found, found on a true segment, true,
    true covered by a found one."""

    def __init__(self):
        self.found = self.found_on = self.true = self.true_covered = 0.0

    def add(self, truth, found):
        truth, found = _as_array(truth), _as_array(found)
        if len(truth):
            t_points = _samples(truth)
            self.true += t_points[3].sum()
        if len(found):
            f_points = _samples(found)
            self.found += f_points[3].sum()
        if len(truth) and len(found):
            t_dir, f_dir = _directions(truth), _directions(found)
            self.found_on += f_points[3][_covered(f_points, found, truth, f_dir, t_dir)].sum()
            self.true_covered += t_points[3][_covered(t_points, truth, found, t_dir, f_dir)].sum()
        return self

    def merge(self, other):
        self.found += other.found
        self.found_on += other.found_on
        self.true += other.true
        self.true_covered += other.true_covered
        return self

    def precision(self):
        return self.found_on / self.found if self.found else 0.0

    def recall(self):
        return self.true_covered / self.true if self.true else 0.0

    def f1(self):
        p, r = self.precision(), self.recall()
        return 2 * p * r / (p + r) if p + r else 0.0

    def per_covered(self):
        """Found length lying on true segments per true length they cover:
        1.0 is one detection a segment."""
        return self.found_on / self.true_covered if self.true_covered else 0.0


def self_check():
    """The scorer on cases whose answer is known; raises AssertionError."""
    truth = [[10, 10, 110, 10], [50, 0, 50, 80], [0, 0, 60, 60]]
    same = Tally().add(truth, truth)
    assert abs(same.f1() - 1) < 1e-9 and abs(same.per_covered() - 1) < 1e-9, vars(same)
    # Shifted 1.5 px: every sample still within 2 px; 3 px: none.
    near = Tally().add(truth, [[s[0], s[1] + 1.5, s[2], s[3] + 1.5] for s in truth])
    assert near.recall() > 0.97 and near.precision() > 0.97, vars(near)
    far = Tally().add([[0, 0, 100, 0]], [[0, 3, 100, 3]])
    assert far.f1() == 0, vars(far)
    # Turned 6 degrees about its middle: its direction is too far off.
    a = math.radians(6)
    turned = Tally().add([[0, 0, 100, 0]], [[50 - 50 * math.cos(a), -50 * math.sin(a),
                                              50 + 50 * math.cos(a), 50 * math.sin(a)]])
    assert turned.f1() == 0, vars(turned)
    # Half of the segment found: precision 1, recall 0.52 (the true samples
    # at 0.5, 1.5, .. 51.5 lie within 2 px of it); found twice: 2 a covered one.
    half = Tally().add([[0, 0, 100, 0]], [[0, 0, 50, 0]])
    assert abs(half.precision() - 1) < 1e-9 and abs(half.recall() - 0.52) < 1e-9, vars(half)
    twice = Tally().add([[0, 0, 100, 0]], [[0, 1, 100, 1], [0, -1, 100, -1]])
    assert abs(twice.per_covered() - 2) < 1e-9 and abs(twice.f1() - 1) < 1e-9, vars(twice)
    assert Tally().add(truth, []).f1() == 0 and Tally().add([], truth).precision() == 0
