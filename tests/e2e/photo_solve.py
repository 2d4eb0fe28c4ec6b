#!/usr/bin/python3
# Plays a photo puzzle in the running player as a user with a mouse would,
# knowing where every piece lies from the puzzle's save (docs/photo-save.md):
# pieces are dragged with xdotool next to the neighbours they belong to, and
# the save is read again after every drag (it is written at most once a
# second) to see what moved and joined. A drag that took another group than
# the one meant (the pieces' outlines are guessed) is undone with Ctrl+Z.
#
# The window's board is found without knowing the window's layout: one wheel
# notch at a point zooms about that point, so the view before and after (both
# in the save) tell where on the screen the board's centre is. The notch is
# taken back at once.
#
# usage: photo_solve.py show SAVE
#        photo_solve.py same-group SAVE A B      (exit status 0: one group)
#        photo_solve.py solve SAVE WINDOW [--moves N]
#        photo_solve.py solve-keys SAVE WINDOW [--moves N]   (the keyboard alone)
#        photo_solve.py join SAVE WINDOW         (prints the two pieces joined)
#        photo_solve.py mark SAVE WINDOW PIECES  (Ctrl+click; "0-9,15")
#        photo_solve.py untray SAVE WINDOW       (every piece dragged out of the trays)
# WINDOW is the X window id of the puzzle's window. Pieces are numbered
# row-major from 0. Pieces must not be turned (rotation off).
import argparse
import os
import struct
import subprocess
import sys
import time
import zlib


class SaveError(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise SaveError("the save ends early")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def get(self, fmt):
        size = struct.calcsize("<" + fmt)
        return struct.unpack("<" + fmt, self.take(size))

    def text(self):
        (n,) = self.get("H")
        return self.take(n).decode("utf-8", "replace")

    def array(self, fmt, count):
        return list(struct.unpack("<%d%s" % (count, fmt), self.take(struct.calcsize(fmt) * count)))


class Save:
    """What a save says of a puzzle: the grid, the view, and every piece."""

    def __init__(self, data):
        if len(data) < 24 or data[:4] != b"VJPZ":
            raise SaveError("not a photo puzzle save")
        version, header, packed, size = struct.unpack("<HHII", data[4:16])
        if header != 24 or packed != len(data) - 24 or version < 1 or version > 4:
            raise SaveError("unexpected header (format %d)" % version)
        body = zlib.decompress(data[24:])
        if len(body) != size:
            raise SaveError("the body has the wrong size")
        r = Reader(body)
        self.version = version
        self.source, self.copy = r.text(), r.text()
        r.take(8 + 32)
        self.work_w, self.work_h = r.get("ii")
        r.take(8)
        self.cols, self.rows = r.get("ii")
        (self.rotation_on,) = r.get("B")
        self.board_w, self.board_h = r.get("ii")
        self.zoom, self.cx, self.cy = r.get("ddd")
        (self.played_ms,) = r.get("Q")
        r.take(16)
        (self.finished,) = r.get("B")
        (count,) = r.get("I")
        self.count = count
        self.x = r.array("i", count)
        self.y = r.array("i", count)
        self.rot = r.array("B", count)
        self.group = r.array("i", count)
        tw, th = r.get("HH")
        r.take(tw * th * 4)
        self.stacking = []
        if version >= 3:
            (stacked,) = r.get("I")
            self.stacking = r.array("I", stacked)
        if not self.stacking:
            # the board's own order: column by column, the first on top
            self.stacking = [row * self.cols + col for col in range(self.cols) for row in range(self.rows)]
        self.undo = self.redo = 0
        if version >= 2:
            (history,) = r.get("I")
            if history:
                h = Reader(r.take(history))
                self.undo, self.redo = h.get("II")
        self.trays, self.tray = {}, [0] * count
        if version >= 4:
            (trays,) = r.get("I")
            if trays:
                (n,) = r.get("B")
                for _ in range(n):
                    (tid,) = r.get("B")
                    self.trays[tid] = r.text()
                self.tray = r.array("B", count)
        self.cell_w, self.cell_h = self.work_w // self.cols, self.work_h // self.rows

    def groups(self):
        """Root piece -> the pieces of its group, of the pieces on the board."""
        out = {}
        for i in range(self.count):
            if self.tray[i] == 0:
                out.setdefault(self.group[i], []).append(i)
        return out

    def neighbours(self, i):
        col, row = i % self.cols, i // self.cols
        if row > 0:
            yield i - self.cols
        if col > 0:
            yield i - 1
        if col + 1 < self.cols:
            yield i + 1
        if row + 1 < self.rows:
            yield i + self.cols


def load(path):
    with open(path, "rb") as f:
        return f.read()


def parse(path):
    return Save(load(path))


def wait_save(path, accept, seconds=20):
    """The save once accept(save) holds; SaveError after seconds."""
    end = time.time() + seconds
    last = None
    while True:
        try:
            data = load(path)
            if data != last:
                last = data
                save = Save(data)
                if accept(save):
                    return save
        except (OSError, SaveError, zlib.error):
            pass
        if time.time() > end:
            raise SaveError("the save did not show the change within %d s" % seconds)
        time.sleep(0.1)


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def log(*args):
    print("photo_solve:", *args, file=sys.stderr, flush=True)


class Screen:
    """Board coordinates to the screen and back, for the view of the save."""

    def __init__(self, path, window, calibrate=True):
        self.path, self.window = path, window
        if not calibrate:
            return
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                             check=True, capture_output=True, text=True).stdout
        geo = dict(line.split("=", 1) for line in out.split())
        self.wx, self.wy = int(geo["X"]), int(geo["Y"])
        self.ww, self.wh = int(geo["WIDTH"]), int(geo["HEIGHT"])
        self.calibrate()

    def calibrate(self):
        before = parse(self.path)
        sx, sy = self.wx + int(self.ww * 0.4), self.wy + int(self.wh * 0.45)
        up = before.zoom * 1.25 <= 4
        xdo("mousemove", sx, sy, "click", 4 if up else 5)
        after = wait_save(self.path, lambda s: s.zoom != before.zoom)
        f = 1 / before.zoom - 1 / after.zoom
        # the board point under the pointer stayed there
        self.ox = sx - (after.cx - before.cx) / f
        self.oy = sy - (after.cy - before.cy) / f
        xdo("mousemove", sx, sy, "click", 5 if up else 4)
        wait_save(self.path, lambda s: s.zoom != after.zoom)
        # the client area: from the window's left edge, below its menu bar
        self.half_w = self.ox - self.wx - 3
        self.half_h = self.oy - self.wy - 22
        log("board centre on the screen at (%.1f, %.1f)" % (self.ox, self.oy))

    def to_screen(self, save, bx, by):
        return (round(self.ox + (bx - save.cx) * save.zoom), round(self.oy + (by - save.cy) * save.zoom))

    def visible(self, sx, sy):
        return abs(sx - self.ox) <= self.half_w and abs(sy - self.oy) <= self.half_h

    def fit(self, save):
        """Fit all (Ctrl+0): the whole board in view. The view after it."""
        xdo("windowfocus", "--sync", self.window, "key", "ctrl+0")
        try:
            return wait_save(self.path, lambda s: (s.zoom, s.cx, s.cy) != (save.zoom, save.cx, save.cy), 5)
        except SaveError:
            return parse(self.path)  # already fitted


class Solver:
    """Joins the pieces of a puzzle, group by group, to the largest group."""

    def __init__(self, path, window, mouse=True):
        self.path = path
        self.screen = Screen(path, window, mouse)
        self.save = parse(path)
        self.tries = {}
        self.blocked = {}
        self.drags = 0
        self.hx = self.hy = None

    # ---- what the save tells: knob extents, shapes of the pieces
    def learn(self):
        """How far a knob reaches into the neighbour, from pieces joined to a
        piece of the first row or column (which have no knob there)."""
        s, xs, ys = self.save, [], []
        for i in range(s.count):
            col, row = i % s.cols, i // s.cols
            if s.tray[i]:
                continue
            if col == 1 and s.group[i] == s.group[i - 1] and s.tray[i - 1] == 0:
                xs.append(s.cell_w - (s.x[i] - s.x[i - 1]))
            if row == 1 and s.group[i] == s.group[i - s.cols] and s.tray[i - s.cols] == 0:
                ys.append(s.cell_h - (s.y[i] - s.y[i - s.cols]))
        # until then a guess: the knobs' band is about 0.84 of the edge's length
        self.hx = sum(xs) / len(xs) if xs else 0.42 * s.cell_h
        self.hy = sum(ys) / len(ys) if ys else 0.42 * s.cell_w
        if DEBUG:
            log("knobs reach %.1f (%d seen) and %.1f (%d seen); magnet %.1f" % (
                self.hx, len(xs), self.hy, len(ys), 0.2 * min(s.cell_w, s.cell_h)))

    def left(self, i):
        """Where piece i's image starts from its cell, roughly."""
        return -self.hx if i % self.save.cols > 0 else 0

    def top(self, i):
        return -self.hy if i // self.save.cols > 0 else 0

    def box(self, i, x, y):
        s = self.save
        col, row = i % s.cols, i // s.cols
        w = s.cell_w + (self.hx if col > 0 else 0) + (self.hx if col + 1 < s.cols else 0)
        h = s.cell_h + (self.hy if row > 0 else 0) + (self.hy if row + 1 < s.rows else 0)
        return (x[i], y[i], x[i] + w, y[i] + h)

    def solid(self, i, x, y):
        """Where piece i shows: its cell and about what its knobs reach."""
        s = self.save
        l, t = x[i] - self.left(i), y[i] - self.top(i)
        kx, ky = 0.6 * self.hx, 0.6 * self.hy
        return (l - kx, t - ky, l + s.cell_w + kx, t + s.cell_h + ky)

    def grab_point(self, i, x, y):
        s = self.save
        return (x[i] - self.left(i) + s.cell_w / 2, y[i] - self.top(i) + s.cell_h / 2)

    # ---- the moves
    def drag(self, i, dx, dy):
        """Drags piece i (and its group) by (dx, dy) board pixels and waits
        for the save to show it. False when either end is out of view or
        when another group moved instead (that drag is undone)."""
        s, screen = self.save, self.screen
        gx, gy = self.grab_point(i, s.x, s.y)
        a = screen.to_screen(s, gx, gy)
        b = screen.to_screen(s, gx + dx, gy + dy)
        if not screen.visible(*a) or not screen.visible(*b):
            if DEBUG:
                log("piece %d: %s to %s is out of view" % (i, a, b))
            return False
        if DEBUG:
            log("piece %d from %s to %s (board %+d %+d)" % (i, a, b, dx, dy))
        self.drags += 1
        mid = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        xdo("mousemove", a[0], a[1], "mousedown", 1, "mousemove", mid[0], mid[1],
            "mousemove", b[0] + 1, b[1], "mousemove", b[0], b[1], "mouseup", 1)
        old = s
        try:
            new = wait_save(self.path, lambda v: v.x != old.x or v.y != old.y, 5)
        except SaveError:
            # a press beside the piece drew a rubber band, which marks pieces
            log("piece %d: the drag moved nothing" % i)
            self.unmark()
            self.blocked[i] = self.drags
            self.save = parse(self.path)
            return False
        moved = {j for j in range(s.count) if (new.x[j], new.y[j]) != (old.x[j], old.y[j])}
        self.save = new
        if i not in moved:
            log("piece %d: another group moved instead; undone" % i)
            xdo("windowfocus", "--sync", screen.window, "key", "ctrl+z")
            self.save = wait_save(self.path, lambda v: v.x == old.x and v.y == old.y, 10)
            self.blocked[i] = self.drags
            return False
        # a piece that could not be taken is tried again a few drags later
        self.blocked = {k: v for k, v in self.blocked.items() if self.drags - v < 6}
        return True

    def unmark(self):
        """View > Unmark all: a drag then takes its own group only."""
        xdo("windowfocus", "--sync", self.screen.window, "key", "alt+v")
        time.sleep(0.5)
        xdo("key", "u")
        time.sleep(0.3)

    def free_spot(self, i, keep_out):
        """A move for piece i's group to a place on the board and in view,
        away from keep_out, overlapping as few other pieces as can be; None
        if nowhere is in view."""
        s = self.save
        x, y = s.x, s.y
        members = [j for j in range(s.count) if s.group[j] == s.group[i] and s.tray[j] == 0]
        boxes = [self.box(j, x, y) for j in members]
        l = min(b[0] for b in boxes)
        t = min(b[1] for b in boxes)
        w = max(b[2] for b in boxes) - l
        h = max(b[3] for b in boxes) - t
        others = [self.solid(j, x, y) for j in range(s.count) if s.tray[j] == 0 and s.group[j] != s.group[i]]
        step = max(8, min(s.cell_w, s.cell_h) // 2)
        best = None
        for cy in range(0, max(1, int(s.board_h - h)), step):
            for cx in range(0, max(1, int(s.board_w - w)), step):
                spot = (cx, cy, cx + w, cy + h)
                if abs(cx - l) < s.cell_w and abs(cy - t) < s.cell_h:
                    continue
                if keep_out and overlap(spot, keep_out):
                    continue
                corners = [self.screen.to_screen(s, px, py) for px in (cx, cx + w) for py in (cy, cy + h)]
                if not all(self.screen.visible(*c) for c in corners):
                    continue
                n = sum(1 for o in others if overlap(spot, o))
                if best is None or n < best[0]:
                    best = (n, round(cx - l), round(cy - t))
                if n == 0:
                    return best[1:]
        return best[1:] if best else None

    def target(self, p, n):
        """Where piece p lies joined to piece n, roughly."""
        s = self.save
        tx = s.x[n] - self.left(n) - (n % s.cols) * s.cell_w + self.left(p) + (p % s.cols) * s.cell_w
        ty = s.y[n] - self.top(n) - (n // s.cols) * s.cell_h + self.top(p) + (p // s.cols) * s.cell_h
        return tx, ty

    def solve(self, max_moves=None):
        """Drags until every piece is in one group; the number of drags."""
        self.blocked = {}
        self.origin = None
        moves = 0
        self.unmark()
        self.save = self.screen.fit(parse(self.path))
        refits = 0
        best, since = None, 0
        while max_moves is None or moves < max_moves:
            self.learn()
            s = self.save
            if any(r != 0 for r in s.rot):
                raise SaveError("pieces are turned; the driver plays with rotation off")
            groups = s.groups()
            if len(groups) <= 1:
                if any(s.tray):
                    raise SaveError("%d pieces are in trays" % sum(1 for t in s.tray if t))
                return moves
            if best is None or len(groups) < best:
                best, since = len(groups), 0
            since += 1
            # pieces moved out of the way count too: on a crowded board many
            limit = max(60, 2 * s.count)
            if since > limit:
                raise SaveError("%d drags without a join (%d groups left)" % (limit, len(groups)))
            anchor = max(groups, key=lambda g: (len(groups[g]), -g))
            step = self.next_step(groups, anchor)
            if step is None:
                if self.blocked:
                    self.blocked.clear()
                    continue
                raise SaveError("no piece can be moved")
            piece, dx, dy = step
            moves += 1
            if self.drag(piece, dx, dy):
                refits = 0
                continue
            if piece in self.blocked:
                continue
            # out of view: the whole board in view again
            refits += 1
            if refits > 2:
                raise SaveError("piece %d is out of view even when the board is fitted" % piece)
            self.save = self.screen.fit(self.save)
        return moves

    def next_step(self, groups, anchor):
        """The next drag (piece, dx, dy) towards the finished picture."""
        s = self.save
        x, y, group = s.x, s.y, s.group
        z = [i for i in s.stacking if s.tray[i] == 0]
        members = groups[anchor]
        cw, ch = s.cell_w, s.cell_h
        a = members[0]
        # where the finished picture lies now, from the anchor's pieces, and
        # where it is built: at first the place with the fewest pieces in the way
        ax = x[a] - self.left(a) - (a % s.cols) * cw
        ay = y[a] - self.top(a) - (a // s.cols) * ch
        if self.origin is None:
            self.origin = self.best_origin(anchor, ax, ay)
        if abs(ax - self.origin[0]) < cw / 4 and abs(ay - self.origin[1]) < ch / 4:
            # there, give or take a snap
            self.origin = (ax, ay)
        ox, oy = self.origin
        picture = (ox - cw / 2, oy - ch / 2, ox + s.work_w + cw / 2, oy + s.work_h + ch / 2)
        if (ax, ay) != (ox, oy):
            grab = next((m for m in members if m not in self.blocked and self.covering(m, z) is None),
                        None)
            if grab is not None:
                return self.clear_for(grab, round(ox - ax), round(oy - ay), anchor, z, picture)
        # a piece that joins the anchor, once nothing lies where it goes
        for p in z:
            if group[p] == anchor or p in self.blocked or self.covering(p, z) is not None:
                continue
            into = [n for n in s.neighbours(p) if group[n] == anchor]
            if not into:
                continue
            k = self.tries.get((p, len(members)), 0)
            if k >= len(RETRIES):
                continue
            tx, ty = self.target(p, into[0])
            unit = 0.12 * min(cw, ch)
            step = self.clear_for(p, round(tx + RETRIES[k][0] * unit - x[p]), round(ty + RETRIES[k][1] * unit - y[p]),
                                  anchor, z, picture)
            if step[0] == p:
                self.tries[(p, len(members))] = k + 1
            return step
        # every piece that fits lies under another: the topmost piece over
        # one of them moves away; the picture is built elsewhere when it is
        # the picture's own
        for q in z:
            if group[q] == anchor or q in self.blocked or not any(group[n] == anchor for n in s.neighbours(q)):
                continue
            over = self.covering(q, z)
            if over is None or over in self.blocked:
                continue
            if group[over] == anchor:
                self.origin = None
                self.blocked[q] = self.drags
                return self.next_step(groups, anchor)
            spot = self.free_spot(over, picture)
            if spot:
                return over, spot[0], spot[1]
        return None

    def clear_for(self, p, dx, dy, anchor, z, picture):
        """The drag of p's group by (dx, dy), or first that of a loose piece
        it would bury there (or of the piece over that one)."""
        s = self.save
        dest = [(b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy)
                for b in (self.solid(j, s.x, s.y) for j in range(s.count) if s.group[j] == s.group[p])]
        for q in z:
            if s.group[q] in (anchor, s.group[p]) or q in self.blocked:
                continue
            b = self.solid(q, s.x, s.y)
            if not any(overlap(b, d) for d in dest):
                continue
            over = self.covering(q, z)
            mover = q if over is None else over
            if s.group[mover] in (anchor, s.group[p]) or mover in self.blocked:
                continue
            spot = self.free_spot(mover, picture)
            if spot:
                return mover, spot[0], spot[1]
        return p, dx, dy

    def covering(self, i, z):
        """The topmost piece of another group that may lie over piece i's
        grab point (what it shows widened: a wrong guess drags another group)."""
        s = self.save
        gx, gy = self.grab_point(i, s.x, s.y)
        wide = 0.1 * min(s.cell_w, s.cell_h)
        for j in z[:z.index(i)]:
            l, t, r, b = self.solid(j, s.x, s.y)
            if s.group[j] != s.group[i] and l - wide <= gx < r + wide and t - wide <= gy < b + wide:
                return j
        return None

    def best_origin(self, anchor, ax, ay):
        """The top-left for the finished picture on the board where the
        fewest pieces lie (the anchor's own place when it is as good)."""
        s = self.save
        boxes = [self.solid(j, s.x, s.y) for j in range(s.count) if s.tray[j] == 0 and s.group[j] != anchor]
        cw, ch = s.cell_w, s.cell_h
        best = None
        spots = [(max(0, min(ax, s.board_w - s.work_w)), max(0, min(ay, s.board_h - s.work_h)))]
        spots += [(ox, oy) for oy in range(0, s.board_h - s.work_h + 1, max(1, ch // 2))
                  for ox in range(0, s.board_w - s.work_w + 1, max(1, cw // 2))]
        for ox, oy in spots:
            picture = (ox, oy, ox + s.work_w, oy + s.work_h)
            n = sum(1 for b in boxes if overlap(b, picture))
            if best is None or n < best[0]:
                best = (n, ox, oy)
        return best[1], best[2]

    # ---- one join, for a join to be undone
    def join_once(self):
        """Joins two loose neighbours; the two."""
        self.blocked = {}
        self.learn()
        s = self.save
        groups = s.groups()
        z = [i for i in s.stacking if s.tray[i] == 0]
        for p in z:
            if len(groups[s.group[p]]) != 1 or self.covering(p, z) is not None:
                continue
            for n in s.neighbours(p):
                if s.tray[n] or len(groups[s.group[n]]) != 1:
                    continue
                for k in range(5):
                    tx, ty = self.target(p, n)
                    unit = 0.12 * min(s.cell_w, s.cell_h)
                    if not self.drag(p, round(tx + RETRIES[k][0] * unit - self.save.x[p]),
                                     round(ty + RETRIES[k][1] * unit - self.save.y[p])):
                        break
                    if self.save.group[p] == self.save.group[n]:
                        return p, n
        raise SaveError("no two loose neighbours to join in view")

    def untray(self):
        """Drags every piece out of the tray docks beside the board onto free
        places of the board; the docks are found on a screenshot (pieces in
        the picture's colours on an even grey). How many could not be."""
        screen = self.screen
        left = int(2 * screen.ox - screen.wx) + 24  # beyond the board's scroll bar
        fails, tried = 0, []
        shot = os.path.join(os.path.dirname(os.path.abspath(self.path)), ".untray.png")
        while any(self.save.tray) and fails < 10:
            subprocess.run(["import", "-window", "root", shot], check=True)
            cells = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (screen.wx + screen.ww - left, screen.wh - 60,
                                    left, screen.wy + 40), "+repage", "-scale", "25%", "txt:-"],
                                   check=True, capture_output=True, text=True).stdout.splitlines()[1:]
            coloured = set()
            for line in cells:
                pos, _, rest = line.partition(":")
                rgb = rest[rest.index("(") + 1:rest.index(")")].split(",")[:3]
                r, g, b = (float(v) for v in rgb)
                if max(r, g, b) - min(r, g, b) > 40:
                    cx, cy = (int(v) for v in pos.split(","))
                    coloured.add((cx, cy))
            # a cell amid others of the picture's colours, away from those
            # tried in vain (a knob's hole, say)
            inside = [(left + c[0] * 4 + 2, screen.wy + 40 + c[1] * 4 + 2)
                      for c in sorted(coloured, key=lambda c: (c[1], c[0]))
                      if all((c[0] + dx, c[1] + dy) in coloured for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))]
            inside = [a for a in inside if all(abs(a[0] - t[0]) + abs(a[1] - t[1]) > 12 for t in tried)]
            if not inside:
                break
            a = inside[0]
            spot = self.free_place()
            if spot is None:
                break
            before = sum(1 for t in self.save.tray if t)
            xdo("mousemove", a[0], a[1], "mousedown", 1, "mousemove", (a[0] + spot[0]) // 2, (a[1] + spot[1]) // 2,
                "mousemove", spot[0], spot[1], "mouseup", 1)
            try:
                self.save = wait_save(self.path, lambda v: sum(1 for t in v.tray if t) < before, 5)
            except SaveError:
                fails += 1
                tried.append(a)
                self.save = parse(self.path)
        return sum(1 for t in self.save.tray if t)

    def free_place(self):
        """A screen point over the board with as few pieces near it as can be."""
        s = self.save
        self.learn()
        solids = [self.solid(j, s.x, s.y) for j in range(s.count) if s.tray[j] == 0]
        cw, ch = s.cell_w, s.cell_h
        best = None
        for by in range(ch, s.board_h - ch, ch):
            for bx in range(cw, s.board_w - cw, cw):
                spot = (bx - cw, by - ch, bx + cw, by + ch)
                a = self.screen.to_screen(s, bx, by)
                if not self.screen.visible(*a):
                    continue
                n = sum(1 for o in solids if overlap(spot, o))
                if best is None or n < best[0]:
                    best = (n, a)
                if n == 0:
                    break
        return best[1] if best else None

    # ---- the keyboard alone: the cursor (Tab, Shift+Tab between groups),
    # Space to pick up and put down, the arrows to carry
    def keys(self, *names):
        xdo("key", "--delay", "15", *names)

    def probe_cursor(self):
        """Which piece the cursor is on: it is picked up, carried a step to
        the right and put down, and the save tells which moved."""
        old = self.save
        self.keys("space", "Right", "space")
        self.save = wait_save(self.path, lambda v: v.x != old.x or v.y != old.y, 10)
        moved = [j for j in range(old.count) if self.save.x[j] != old.x[j] or self.save.y[j] != old.y[j]]
        return min(moved)

    def key_solve(self, max_moves=None):
        """As solve, by the keyboard alone; the number of pieces carried."""
        xdo("windowfocus", "--sync", self.screen.window)
        self.keys("Tab")
        cursor = self.probe_cursor()
        moves, best, since = 0, None, 0
        while max_moves is None or moves < max_moves:
            self.learn()
            s = self.save
            groups = s.groups()
            if len(groups) <= 1:
                return moves
            if best is None or len(groups) < best:
                best, since = len(groups), 0
            since += 1
            if since > 40:
                raise SaveError("40 moves without a join (%d groups left)" % len(groups))
            anchor = max(groups, key=lambda g: (len(groups[g]), -g))
            step = self.key_step(groups, anchor)
            if step is None:
                raise SaveError("no piece joins the largest group")
            piece, dx, dy = step
            # the groups in the order Tab visits them: by their first cell
            heads = sorted(min(m) for m in groups.values())
            head = {g: min(m) for g, m in groups.items()}
            here, there = heads.index(head[s.group[cursor]]), heads.index(head[s.group[piece]])
            forward = (there - here) % len(heads)
            tabs = ["Tab"] * forward if forward <= len(heads) - forward else ["shift+Tab"] * (len(heads) - forward)
            far = max(1, round(64 / s.zoom))
            near = max(1, round(8 / s.zoom))
            press = []
            for d, minus, plus in ((dx, "Left", "Right"), (dy, "Up", "Down")):
                n_far = int(abs(d) / far)
                n_near = round((abs(d) - n_far * far) / near)
                key = plus if d > 0 else minus
                press += ["shift+" + key] * n_far + [key] * n_near
            if tabs:
                self.keys(*tabs)
            old = s
            self.keys("space", *press, "space")
            moves += 1
            try:
                self.save = wait_save(self.path, lambda v: v.x != old.x or v.y != old.y, 10)
            except SaveError:
                self.save = parse(self.path)
            moved = {j for j in range(s.count) if (self.save.x[j], self.save.y[j]) != (old.x[j], old.y[j])}
            cursor = head[s.group[piece]]
            if piece not in moved:
                log("piece %d: the cursor was elsewhere" % piece)
                cursor = self.probe_cursor()
        return moves

    def key_step(self, groups, anchor):
        s = self.save
        members = groups[anchor]
        a = members[0]
        cw, ch = s.cell_w, s.cell_h
        ax = s.x[a] - self.left(a) - (a % s.cols) * cw
        ay = s.y[a] - self.top(a) - (a // s.cols) * ch
        if ax < 0 or ay < 0 or ax + s.work_w > s.board_w or ay + s.work_h > s.board_h:
            # in, with room for a key's step
            nx = min(max(ax, cw / 2), s.board_w - s.work_w - cw / 2)
            ny = min(max(ay, ch / 2), s.board_h - s.work_h - ch / 2)
            return a, round(nx - ax), round(ny - ay)
        for p in range(s.count):
            if s.tray[p] or s.group[p] == anchor:
                continue
            into = [n for n in s.neighbours(p) if s.group[n] == anchor]
            if not into:
                continue
            k = self.tries.get((p, len(members)), 0)
            if k >= len(RETRIES):
                continue
            self.tries[(p, len(members))] = k + 1
            tx, ty = self.target(p, into[0])
            unit = 0.12 * min(cw, ch)
            return p, round(tx + RETRIES[k][0] * unit - s.x[p]), round(ty + RETRIES[k][1] * unit - s.y[p])
        return None

    def mark(self, pieces):
        """Ctrl+click on each piece; how many could not be clicked."""
        s = self.save
        z = [i for i in s.stacking if s.tray[i] == 0]
        self.learn()
        missed = 0
        for p in pieces:
            gx, gy = self.grab_point(p, s.x, s.y)
            a = self.screen.to_screen(s, gx, gy)
            if s.tray[p] or self.covering(p, z) is not None or not self.screen.visible(*a):
                missed += 1
                continue
            xdo("mousemove", a[0], a[1], "keydown", "ctrl", "click", 1, "keyup", "ctrl")
            time.sleep(0.05)
        return missed


# tries for a piece that did not join, in steps of a share of a cell
RETRIES = [(0, 0), (1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, -1), (1, -1), (-1, 1), (2, 0), (-2, 0), (0, 2), (0, -2)]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


DEBUG = bool(os.environ.get("PHOTO_SOLVE_DEBUG"))


def pieces_of(spec):
    out = []
    for part in spec.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        elif part:
            out.append(int(part))
    return out


def main():
    ap = argparse.ArgumentParser(description="plays a photo puzzle in the running player")
    ap.add_argument("command", choices=["show", "same-group", "solve", "solve-keys", "join", "mark", "untray"])
    ap.add_argument("save")
    ap.add_argument("rest", nargs="*")
    ap.add_argument("--moves", type=int)
    args = ap.parse_args()
    try:
        if args.command == "show":
            s = parse(args.save)
            groups = s.groups()
            print("pieces", s.count)
            print("grid", s.cols, s.rows)
            print("groups", len(groups))
            print("largest", max((len(g) for g in groups.values()), default=0))
            print("finished", s.finished)
            print("undo", s.undo)
            print("redo", s.redo)
            print("view %.4f %.1f %.1f" % (s.zoom, s.cx, s.cy))
            for tid, name in sorted(s.trays.items()):
                print("tray", tid, sum(1 for t in s.tray if t == tid), name)
            return 0
        if args.command == "same-group":
            s = parse(args.save)
            a, b = int(args.rest[0]), int(args.rest[1])
            return 0 if s.group[a] == s.group[b] and s.tray[a] == s.tray[b] else 1
        solver = Solver(args.save, args.rest[0], args.command != "solve-keys")
        if args.command == "solve":
            t = time.time()
            moves = solver.solve(args.moves)
            log("%d drags in %.1f s" % (moves, time.time() - t))
        elif args.command == "join":
            print(*solver.join_once())
        elif args.command == "solve-keys":
            t = time.time()
            moves = solver.key_solve(args.moves)
            log("%d pieces carried in %.1f s" % (moves, time.time() - t))
        elif args.command == "untray":
            left = solver.untray()
            if left:
                log("%d pieces are still in trays" % left)
                return 1
        elif args.command == "mark":
            missed = solver.mark(pieces_of(args.rest[1]))
            if missed:
                log("%d pieces could not be clicked" % missed)
                return 1
        return 0
    except (SaveError, OSError, subprocess.CalledProcessError) as e:
        log("FAIL", e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
