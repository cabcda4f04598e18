#!/usr/bin/env python3
"""The soak of the whole suite (started by stress/soak, which see).

N door nodes share one BBS directory and its TWGUESS.TOP; each node runs one door process after
another, each on its own line (a listening telnet port or a socket pair on standard I/O) with a
scripted telnet caller: most play to the end by bisecting, some hang up mid-game, some read
slowly, some flood keys. Beside them the node and system editors change switches, help
maintainers add records, the file lister appends uploads and the menu maker rebuilds the menus.
Processes are killed with SIGKILL at random moments, and for a while the disk is full.

At the end every file must be whole (the old or the new version), every finished change there
(unless a later one replaced it), nothing left behind (processes, locks, descriptors, temporary
files) and an idle door must use no processor time. The summary line counts what happened; the
lines before it name whatever was lost, torn or leaked.
"""

import argparse
import faulthandler
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

TOP_NAME = "TWGUESS.TOP"
HELP_RECORD = 366
HELP_LIMIT = 55
PLACEHOLDER = "100 Tries.............YOUR NAME COULD BE HERE"
MENU_SCRIPT = "10\rAA" + "Y" * 40
TEMP_PATTERNS = [re.compile(p) for p in (r"^TW[0-9A-F]{6}\.\$\$\$$", r"\.\$\$\$$", r"\.NEW",
                                         r"^TWGUESS\.TOP\..+")]


class Log:
    """The soak's log: every line to soak.log, the findings also to the terminal."""

    def __init__(self, path):
        self.f = open(path, "w", encoding="utf-8")
        self.lock = threading.Lock()
        self.start = time.monotonic()

    def __call__(self, text, show=False):
        with self.lock:
            line = "%8.2f %s" % (time.monotonic() - self.start, text)
            self.f.write(line + "\n")
            self.f.flush()
            if show:
                print(text, flush=True)


class Findings:
    def __init__(self, log):
        self.log = log
        self.lock = threading.Lock()
        self.items = {"lost": [], "torn": [], "leaked": []}

    def add(self, kind, what):
        with self.lock:
            self.items[kind].append(what)
        self.log("%s: %s" % (kind.upper(), what), show=True)


class Counts:
    def __init__(self):
        self.lock = threading.Lock()
        self.c = {}

    def inc(self, name, n=1):
        with self.lock:
            self.c[name] = self.c.get(name, 0) + n

    def get(self, name):
        with self.lock:
            return self.c.get(name, 0)


# ---- Processes -------------------------------------------------------------------------------

class Procs:
    """Every program the soak starts: killed at random by the killer, reaped by their starters."""

    def __init__(self, counts, rng):
        self.lock = threading.Lock()
        self.live = {}  # pid -> (kind, Popen)
        self.counts = counts
        self.rng = rng

    def start(self, kind, argv, **kw):
        p = subprocess.Popen(argv, start_new_session=True, **kw)
        with self.lock:
            self.live[p.pid] = (kind, p)
        return p

    def done(self, p):
        with self.lock:
            self.live.pop(p.pid, None)

    def kill_one(self, kinds=None):
        with self.lock:
            pool = [p for (k, p) in self.live.values() if kinds is None or k in kinds]
            if not pool:
                return None
            p = self.rng.choice(pool)
            self.live.pop(p.pid, None)
        try:
            p.kill()
            self.counts.inc("kills")
            return p
        except ProcessLookupError:
            return None


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def fd_count(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


# ---- The telnet caller -----------------------------------------------------------------------

IAC, SB, SE = 255, 250, 240


class Caller:
    """A telnet client reading the door's text: drops the protocol's commands (the door must cope
    with a client that never answers them), keeps the text, types like a person or a flood."""

    def __init__(self, sock, slow=False):
        self.sock = sock
        self.sock.settimeout(1.0)
        self.slow = slow
        self.text = bytearray()
        self.pos = 0  # what the expectations have consumed
        self.state = 0
        self.closed = False

    def _feed(self, data):
        for b in data:
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                else:
                    self.text.append(b)
            elif self.state == 1:  # after IAC
                if b == IAC:
                    self.text.append(b)
                    self.state = 0
                elif b in (251, 252, 253, 254):
                    self.state = 2
                elif b == SB:
                    self.state = 3
                else:
                    self.state = 0
            elif self.state == 2:  # the option of WILL/WONT/DO/DONT
                self.state = 0
            elif self.state == 3:  # inside a subnegotiation
                if b == IAC:
                    self.state = 4
            elif self.state == 4:
                self.state = 0 if b == SE else 3

    def _read(self):
        try:
            data = self.sock.recv(16 if self.slow else 65536)
        except socket.timeout:
            return True
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self._feed(data)
        if self.slow:
            time.sleep(0.01)
        return True

    def expect(self, *words, timeout=60.0):
        """Waits for the first of words after what was consumed; its index, or -1."""
        want = [w.encode("cp437") for w in words]
        end = time.monotonic() + timeout
        while True:
            best = None
            for i, w in enumerate(want):
                at = self.text.find(w, self.pos)
                if at >= 0 and (best is None or at < best[0]):
                    best = (at, i, len(w))
            if best:
                self.pos = best[0] + best[2]
                return best[1]
            if self.closed or time.monotonic() > end:
                return -1
            self._read()

    def since(self, mark):
        return bytes(self.text[mark:self.pos]).decode("cp437")

    def type(self, text):
        try:
            self.sock.sendall(text.encode("cp437"))
            return True
        except OSError:
            return False


# ---- The BBS directory -----------------------------------------------------------------------

def door_info(name):
    lines = ["1", name, "x", "x", "38400", "1"]
    for n in range(7, 21):
        lines.append("50" if n == 11 else "TRUE" if n == 19 else "")
    return "".join(l + "\r\n" for l in lines).encode("cp437")


def entry_text(tries, name):
    return "%3d Tries" % tries + name.upper()[:25].rjust(36, ".")


def score_of(line):
    try:
        return int(line[:3])
    except ValueError:
        return 0


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write_file(path, data):
    tmp = "%s.soak%d" % (path, threading.get_ident())
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, path)


class Soak:
    def __init__(self, a):
        self.a = a
        self.rng = random.Random(a.seed)
        self.out = os.getcwd()
        self.log = Log(os.path.join(self.out, "soak.log"))
        self.found = Findings(self.log)
        self.counts = Counts()
        self.procs = Procs(self.counts, random.Random(a.seed + 1))
        self.work = tempfile.mkdtemp(prefix="twsoak-")
        self.bbs = os.path.join(self.work, "bbs")
        self.tmpfs = False
        os.makedirs(self.bbs)
        if a.tmpfs:
            rc = subprocess.call(["mount", "-t", "tmpfs", "-o", "size=96m", "soak", self.bbs],
                                 stderr=subprocess.DEVNULL)
            self.tmpfs = rc == 0
        if not self.tmpfs:
            self.log("no tmpfs of the soak's own (no mount namespace here): the full-disk phase "
                     "is skipped", show=True)
        shutil.copytree(os.path.join(a.repo, "sample"), self.bbs, dirs_exist_ok=True)
        self.bin = {n: os.path.join(a.build, p) for n, p in (
            ("door", "guess/twguess"), ("node", "nodecfg/twnodcfg"), ("sys", "syscfg/twsyscfg"),
            ("help", "helpmaint/twhelp"), ("lister", "filelist/mktwfbbs"),
            ("menus", "menumaker/mktwmenu"))}
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TWDRIVES": "C=" + self.bbs,
                    "LC_ALL": "C.UTF-8", "TERM": "dumb"}
        about = subprocess.run([self.bin["door"], "--help"], stdout=subprocess.PIPE).stdout
        self.dropfile_switch = b"--dropfile" in about
        self.stop = threading.Event()
        self.full = threading.Event()  # the full-disk phase is on
        self.lock = threading.Lock()
        # What finished, to check against the files at the end.
        self.saves = []  # (name, tries, time)
        self.node_values = []  # (value, ended well)
        self.sys_values = []
        self.help_adds = {}  # text -> ended well
        self.uploads = {}  # name -> lister runs that ended well after it arrived
        self.latency = {}  # node -> [seconds]
        self.cpu = {}  # node -> [(time, cpu seconds used in the last sample period)]
        self.t0 = time.monotonic()

    # -- one door node --------------------------------------------------------------------------

    def node(self, n):
        if not self.dropfile_switch:
            return
        ndir = os.path.join(self.bbs, "NODES", "N%02d" % n)
        os.makedirs(ndir, exist_ok=True)
        rng = random.Random(self.a.seed * 1000 + n)
        session = 0
        while not self.stop.is_set():
            session += 1
            name = "N%02dG%04d" % (n, session)
            try:
                write_file(os.path.join(ndir, "TWDOORS.DAT"), door_info(name))
            except OSError:  # the BBS cannot write it either while the disk is full
                self.stop.wait(0.5)
                continue
            kind = rng.choices(["play", "hangup", "slow", "flood", "kill"],
                               [60, 10, 10, 10, 10])[0]
            try:
                self.session(n, rng, name, kind, rng.random() < 0.5)
            except Exception as e:  # a fault of the soak itself, not of the door
                self.log("node %d session %d: soak error %r" % (n, session, e), show=True)

    def start_door(self, n, listen):
        env = dict(self.env, TWLOG=os.path.join(self.work, "door%02d.log" % n))
        argv = [self.bin["door"], "-D", os.path.join("NODES", "N%02d" % n, "TWDOORS.DAT")]
        if not self.dropfile_switch:
            raise RuntimeError("this twguess takes no -D")
        if listen:
            for _ in range(20):
                probe = socket.socket()
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
                probe.close()
                env["TWCOM1"] = "listen:127.0.0.1:%d,wait=30" % port
                p = self.procs.start("door", argv, cwd=self.bbs, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                end = time.monotonic() + 15
                while time.monotonic() < end and p.poll() is None:
                    try:
                        return p, socket.create_connection(("127.0.0.1", port), timeout=2)
                    except OSError:
                        time.sleep(0.05)
                self.reap(p, kill=True)
            raise RuntimeError("no listening door")
        ours, theirs = socket.socketpair()
        env["TWCOM1"] = "stdio,telnet"
        p = self.procs.start("door", argv, cwd=self.bbs, env=env, stdin=theirs, stdout=theirs,
                             stderr=subprocess.DEVNULL)
        theirs.close()
        return p, ours

    def reap(self, p, kill=False, timeout=120):
        if kill:
            try:
                p.kill()
            except ProcessLookupError:
                pass
        try:
            rc = p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.found.add("leaked", "process %d (%s) still running %d s after its caller left" %
                           (p.pid, " ".join(p.args), timeout))
            p.kill()
            rc = p.wait()
        self.procs.done(p)
        return rc

    def watch_cpu(self, n, p, stop):
        last = 0.0
        while not stop.wait(1.0):
            c = cpu_seconds(p.pid)
            if c is None:
                break
            with self.lock:
                self.cpu.setdefault(n, []).append((time.monotonic() - self.t0, c - last))
            last = c

    def session(self, n, rng, name, kind, listen):
        p, sock = self.start_door(n, listen)
        stop = threading.Event()
        w = threading.Thread(target=self.watch_cpu, args=(n, p, stop), daemon=True)
        w.start()
        c = Caller(sock, slow=(kind == "slow"))
        saved = False
        try:
            saved = self.play(n, rng, p, c, name, kind)
        finally:
            stop.set()
            sock.close()
            # Whatever the caller did, the door ends by itself once the line is gone.
            rc = self.reap(p, timeout=60)
        self.counts.inc("sessions")
        if saved:
            self.counts.inc("saves")
        self.log("node %d %s %s: exit %s%s" % (n, name, kind, rc, " saved" if saved else ""))

    def play(self, n, rng, p, c, name, kind):
        """One caller's visit; True when the door showed the caller's entry after its save."""
        if c.expect(">>>>>>>>>>>>>> TOP TEN SCORES") < 0:
            return False
        mark = c.pos
        if c.expect("Press your ENTER key to continue ") < 0:
            return False
        worst = max([score_of(l) for l in c.since(mark).split("\r\n") if "Tries" in l] or [100])
        fds = fd_count(p.pid)
        time.sleep(0.2)  # a person answers a moment after the prompt shows
        c.type("\r")
        games = 0
        while True:
            games += 1
            tries = self.bisect(n, rng, c, kind)
            if tries is None:
                return False
            self.counts.inc("games")
            if kind == "hangup":
                return False
            if c.expect("Another? [y/n] ") < 0:
                return False
            if rng.random() < 0.2 and games < 3:
                c.type("y")
                continue
            c.type("n")
            break
        if kind == "kill" or (tries < worst and rng.random() < 0.3):
            # Killed while the list is saved (a game that enters it, as far as the list shown
            # at the start tells) or shown, or at the end.
            time.sleep(rng.uniform(0, 0.05))
            p.kill()
            self.counts.inc("kills")
            if tries < worst:
                self.counts.inc("kills while saving")
            return False
        got = c.expect("CONGRATULATIONS", ">>>>>>>>>>>>>> TOP TEN SCORES")
        if got < 0:
            return False
        mark = c.pos
        if c.expect("Press your ENTER key to continue ") < 0:
            return False
        shown = c.since(mark)
        saved = got == 0 and entry_text(tries, name) in shown
        if saved:
            with self.lock:
                self.saves.append((name, tries, time.monotonic()))
        after = fd_count(p.pid)
        if fds is not None and after is not None and after > fds:
            self.found.add("leaked", "door of node %d held %d descriptors after its games, %d "
                           "before" % (n, after, fds))
        time.sleep(0.2)
        c.type("\r")
        c.expect("Returning to TARNWICK, please stand by...")
        return saved

    def bisect(self, n, rng, c, kind):
        lo, hi = 0, 999
        hang_after = rng.randint(1, 6) if kind == "hangup" else None
        for tries in range(1, 13):
            if c.expect("Enter guess: ") < 0:
                return None
            if kind == "flood":
                # Letters the game ignores, typed ahead in a burst (none is y or n).
                c.type("".join(rng.choice("abcdefghijklmopqrstuvwxz") for _ in range(200)))
            guess = (lo + hi) // 2
            c.type(str(guess) + "\r\n")
            sent = time.monotonic()
            got = c.expect("Too low!", "Too high!", "You guessed it in ",
                           "Sorry, you ran out of time!")
            if got < 0:
                return None
            with self.lock:
                self.latency.setdefault(n, []).append(time.monotonic() - sent)
            if got == 0:
                lo = guess + 1
            elif got == 1:
                hi = guess - 1
            elif got == 2:
                return tries
            else:
                return 32767
            if hang_after is not None and tries >= hang_after:
                return tries
        return None

    # -- the sysop's programs -------------------------------------------------------------------

    def run_tool(self, kind, argv, keys="", kill_chance=0.25, kill_within=1.5, rng=None,
                 cwd=None):
        """Runs a sysop program fed from a script; (exit code or None when killed, output)."""
        rng = rng or self.rng
        p = self.procs.start(kind, argv, cwd=cwd or self.bbs, env=self.env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        killer = None
        if rng.random() < kill_chance:
            def kill_later():
                time.sleep(rng.uniform(0, kill_within))
                try:
                    p.kill()
                    self.counts.inc("kills")
                except ProcessLookupError:
                    pass
            killer = threading.Thread(target=kill_later, daemon=True)
            killer.start()
        try:
            out, _ = p.communicate(keys.encode("cp437"), timeout=120)
        except subprocess.TimeoutExpired:
            self.found.add("leaked", "%s hung (%s)" % (kind, " ".join(argv)))
            p.kill()
            out, _ = p.communicate()
        self.procs.done(p)
        if killer:
            killer.join()
        rc = p.returncode
        self.log("%s %s: %s" % (kind, " ".join(argv[1:]) or repr(keys), "killed" if
                                rc == -signal.SIGKILL else "exit %d" % rc))
        return (None if rc == -signal.SIGKILL else rc), out.decode("utf-8", "replace")

    def editors(self, which):
        rng = random.Random(self.a.seed * 7 + which)
        i = 0
        while not self.stop.is_set():
            i += 1
            if which == 0:
                value = 3000 + i
                rc, _ = self.run_tool("node", [self.bin["node"], "/B%d" % value], rng=rng)
                with self.lock:
                    self.node_values.append((value, rc == 0 and not self.full.is_set()))
            else:
                value = 200 + i % 60000
                rc, _ = self.run_tool("sys", [self.bin["sys"], "/T%d" % value], rng=rng,
                                      cwd=os.path.join(self.bbs, "WORK"))
                with self.lock:
                    self.sys_values.append((value, rc == 0 and not self.full.is_set()))
            self.counts.inc("switch changes")
            time.sleep(rng.uniform(0.05, 0.3))

    def helper(self, which):
        rng = random.Random(self.a.seed * 11 + which)
        i = 0
        while not self.stop.is_set():
            i += 1
            with self.lock:
                adds = len(self.help_adds)
            # The sample file holds 10 records; the adds stay below the limit of 55, and once
            # there the maintainers only look (a run that adds nothing).
            if adds < 40:
                text = "soak add %d.%d" % (which, i)
                rc, _ = self.run_tool("help", [self.bin["help"]],
                                      " A" + text + "\r\r\r\r\r\rnQ", rng=rng)
                with self.lock:
                    self.help_adds[text] = rc == 0 and not self.full.is_set()
                self.counts.inc("help adds")
            else:
                self.run_tool("help", [self.bin["help"]], " Q", rng=rng)
            time.sleep(rng.uniform(0.2, 1.0))

    def upload_area(self):
        """The first file area's directory, emptied: uploads with a FILE_ID.DIZ arrive there (a
        file without one would make the lister ask for a typed description)."""
        with open(os.path.join(self.bbs, "TWFAREA.DAT"), "rb") as f:
            m = re.search(rb"C:\\([ -~]*)", f.read(256))
        area = os.path.join(self.bbs, *m.group(1).decode().strip("\\").split("\\"))
        for f in os.listdir(area):
            os.unlink(os.path.join(area, f))
        self.make_upload(os.path.join(area, "UP00000.ZIP"), "Upload number 0 of the soak")
        with self.lock:
            self.uploads["UP00000.ZIP"] = 0
        rc, out = self.run_tool("lister", [self.bin["lister"]], "1\rTYYNN", kill_chance=0)
        if rc != 0 or not os.path.exists(os.path.join(area, "TWFILES.BBS")):
            raise RuntimeError("the first listing was not made: %s" % out[-800:])
        self.uploads["UP00000.ZIP"] = 1
        return area

    def lister(self):
        rng = random.Random(self.a.seed * 13)
        area = self.area
        i = 0
        while not self.stop.is_set():
            i += 1
            name = "UP%05d.ZIP" % i
            self.make_upload(os.path.join(area, name), "Upload number %d of the soak" % i)
            with self.lock:
                self.uploads[name] = 0
            # Half the runs check the listing against the disk afterwards (through
            # TWFILES.$$$), so that some kills land in a check.
            keys = "1\rTAYY" + rng.choice("YN") + "N"
            rc, out = self.run_tool("lister", [self.bin["lister"]], keys, rng=rng,
                                    kill_chance=0.2, kill_within=2.0)
            if rc == 0 and not self.full.is_set():
                with self.lock:
                    for u in self.uploads:
                        self.uploads[u] += 1
            self.counts.inc("lister runs")
            time.sleep(rng.uniform(0.5, 2.0))

    def make_upload(self, path, text):
        import zipfile
        tmp = path + ".part"
        try:
            with zipfile.ZipFile(tmp, "w") as z:
                z.writestr("FILE_ID.DIZ", text + "\r\n")
                z.writestr("README.TXT", "x" * 500)
            os.rename(tmp, path)
        except OSError:
            try:
                os.unlink(tmp)
            except OSError:
                pass

    def menus(self):
        rng = random.Random(self.a.seed * 17)
        while not self.stop.is_set():
            self.run_tool("menus", [self.bin["menus"]], MENU_SCRIPT, rng=rng, kill_chance=0.3,
                          kill_within=3.0)
            self.counts.inc("menu runs")
            time.sleep(rng.uniform(1.0, 4.0))

    def killer(self):
        rng = random.Random(self.a.seed * 19)
        while not self.stop.wait(rng.uniform(0.5, 3.0)):
            p = self.procs.kill_one()
            if p is not None:
                self.log("killed %s (%d)" % (os.path.basename(p.args[0]), p.pid))

    def disk_filler(self, at, seconds):
        if not self.tmpfs or self.stop.wait(at):
            return
        filler = os.path.join(self.bbs, "FILLER.BIN")
        self.full.set()
        self.log("full disk from now", show=True)
        try:
            with open(filler, "wb") as f:
                block = b"\0" * (1 << 20)
                while True:
                    f.write(block)
                    f.flush()
        except OSError:
            pass
        # Fill the last blocks too.
        try:
            with open(filler, "ab") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass
        self.stop.wait(seconds)
        os.unlink(filler)
        self.log("disk has room again", show=True)
        # Runs that began while the disk was full may still be going: let them end before
        # their changes count again.
        time.sleep(5)
        self.full.clear()

    # -- the run ---------------------------------------------------------------------------------

    def reference_menus(self):
        ref = os.path.join(self.work, "ref")
        shutil.copytree(os.path.join(self.a.repo, "sample"), ref)
        env = dict(self.env, TWDRIVES="C=" + ref)
        subprocess.run([self.bin["menus"]], input=MENU_SCRIPT.encode(), cwd=ref, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        d = os.path.join(ref, "DISPLAY")
        return {f: read_bytes(os.path.join(d, f)) for f in os.listdir(d)}

    def run(self):
        a = self.a
        self.log("soak: %d nodes, %d min, seed %d, in %s" % (a.nodes, a.minutes, a.seed,
                                                             self.work), show=True)
        self.ref_menus = self.reference_menus()
        self.help0 = read_bytes(os.path.join(self.bbs, "TARNWICK.HLP"))
        self.area = self.upload_area()
        threads = [threading.Thread(target=self.node, args=(n,)) for n in range(1, a.nodes + 1)]
        threads += [threading.Thread(target=self.editors, args=(w,)) for w in (0, 1)]
        threads += [threading.Thread(target=self.helper, args=(w,)) for w in (0, 1)]
        threads += [threading.Thread(target=self.lister), threading.Thread(target=self.menus),
                    threading.Thread(target=self.killer)]
        secs = a.minutes * 60
        threads.append(threading.Thread(target=self.disk_filler,
                                        args=(secs * 0.45, min(20, secs * 0.15))))
        for t in threads:
            t.start()
        self.stop.wait(secs)
        self.stop.set()
        self.log("time is up: waiting for the runs to end", show=True)
        for t in threads:
            t.join(timeout=300)
            if t.is_alive():
                self.found.add("leaked", "a worker did not end: %s" % t.name)
        self.after_run()
        self.check()
        self.chart()
        return self.summary()

    def after_run(self):
        """One normal run of each program, which recovers what killed runs left."""
        self.run_tool("node", [self.bin["node"], "/B9600"], kill_chance=0)
        self.node_values.append((9600, True))
        self.run_tool("sys", [self.bin["sys"], "/T90"], kill_chance=0, cwd=os.path.join(
            self.bbs, "WORK"))
        self.sys_values.append((90, True))
        self.run_tool("help", [self.bin["help"]], " Q", kill_chance=0)
        rc, _ = self.run_tool("lister", [self.bin["lister"]], "1\rTAYYNN", kill_chance=0)
        if rc == 0:
            for u in self.uploads:
                self.uploads[u] += 1
        self.run_tool("menus", [self.bin["menus"]], MENU_SCRIPT, kill_chance=0)
        if not self.dropfile_switch:
            self.log("this twguess takes no -D: no door nodes", show=True)
            return
        # An idle door uses no processor time: one listening for a caller, one at a prompt.
        ndir = os.path.join(self.bbs, "NODES", "N01")
        os.makedirs(ndir, exist_ok=True)
        write_file(os.path.join(ndir, "TWDOORS.DAT"), door_info("LASTCALL"))
        p, sock = self.start_door(1, listen=True)
        sock.close()
        self.reap(p, timeout=60)
        env = dict(self.env, TWCOM1="listen:127.0.0.1:0,wait=20")
        p = self.procs.start("door", [self.bin["door"], "-D", "NODES/N01/TWDOORS.DAT"],
                             cwd=self.bbs, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.idle("a door listening for its caller", p)
        self.reap(p, kill=True)
        p, sock = self.start_door(1, listen=False)
        c = Caller(sock)
        if c.expect("Press your ENTER key to continue ") >= 0:
            self.idle("a door waiting at a prompt", p)
        sock.close()
        self.reap(p, timeout=60)
        # A last caller plays to the end.
        self.session(1, random.Random(self.a.seed), "LASTCALL", "play", False)

    def idle(self, what, p):
        time.sleep(1.0)
        before = cpu_seconds(p.pid)
        time.sleep(3.0)
        after = cpu_seconds(p.pid)
        if before is None or after is None:
            self.found.add("leaked", "%s ended before its idle time was measured" % what)
            return
        self.log("%s used %.2f s of processor time in 3 s" % (what, after - before))
        if after - before > 0.05:
            self.found.add("leaked", "%s used %.2f s of processor time in 3 s" %
                           (what, after - before))

    # -- the checks ------------------------------------------------------------------------------

    def check(self):
        self.check_top()
        self.check_records()
        self.check_help()
        self.check_menus()
        self.check_listing()
        self.check_leftovers()

    def check_top(self):
        data = read_bytes(os.path.join(self.bbs, TOP_NAME))
        if data is None:
            if self.saves:
                self.found.add("lost", "%s is gone" % TOP_NAME)
            return
        if not data:
            if self.saves:
                self.found.add("lost", "%s is empty after %d saves" % (TOP_NAME, len(self.saves)))
            return
        text = data.decode("cp437")
        lines = text.split("\r\n")
        if len(lines) != 11 or lines[-1] != "" or any(len(l) != 45 for l in lines[:10]):
            self.found.add("torn", "%s is not ten whole lines: %r" % (TOP_NAME, text[:200]))
            return
        lines = lines[:10]
        scores = [score_of(l) for l in lines]
        if scores != sorted(scores):
            self.found.add("torn", "%s is not in order: %s" % (TOP_NAME, scores))
        for l in lines:
            if l != PLACEHOLDER and not re.match(r"^[ \d]{3} Tries\.*N\d\dG\d{4}$|^[ \d]{3} Tries"
                                                 r"\.*LASTCALL$", l):
                self.found.add("torn", "%s holds a line no game made: %r" % (TOP_NAME, l))
        for name, tries, _ in self.saves:
            mine = entry_text(tries, name)
            if mine in lines:
                continue
            better = sum(1 for l in lines if score_of(l) <= tries)
            if better < 10:
                self.found.add("lost", "the top-ten entry %r (saved) is not in the list, which "
                               "has only %d entries as good" % (mine.strip(), better))

    def check_records(self):
        for path, size, values, off, what in (
                (os.path.join(self.bbs, "TWNODE.DAT"), 256, self.node_values, 8, "minimum rate"),
                (os.path.join(self.bbs, "WORK", "TWSYSTEM.DAT"), 256, self.sys_values, 9,
                 "daily time limit")):
            data = read_bytes(path)
            if data is None or len(data) != size:
                self.found.add("torn", "%s is %s bytes" % (path, None if data is None else
                                                          len(data)))
                continue
            allowed = set()
            for value, well in values:
                if well:
                    allowed = set()
                allowed.add(value)
            now = struct.unpack_from("<H", data, off)[0]
            if now not in allowed:
                self.found.add("lost", "%s holds %s %d, not the last finished change or a later "
                               "one" % (os.path.basename(path), what, now))

    def check_help(self):
        data = read_bytes(os.path.join(self.bbs, "TARNWICK.HLP"))
        if data is None or len(data) % HELP_RECORD or not data.startswith(self.help0):
            self.found.add("torn", "TARNWICK.HLP is %s bytes or lost its old records" %
                           (None if data is None else len(data)))
            return
        if len(data) // HELP_RECORD > HELP_LIMIT:
            self.found.add("torn", "TARNWICK.HLP holds %d records" % (len(data) // HELP_RECORD))
        seen = set()
        for at in range(len(self.help0), len(data), HELP_RECORD):
            rec = data[at:at + HELP_RECORD]
            n = min(rec[0], 60)
            text = rec[1:1 + n].decode("cp437")
            if text not in self.help_adds:
                self.found.add("torn", "TARNWICK.HLP holds a record no run added: %r" % text)
            elif text in seen:
                self.found.add("torn", "TARNWICK.HLP holds %r twice" % text)
            seen.add(text)
        for text, well in self.help_adds.items():
            if well and text not in seen:
                self.found.add("lost", "the help record %r of a finished add" % text)

    def check_menus(self):
        d = os.path.join(self.bbs, "DISPLAY")
        for f in os.listdir(d):
            if any(p.search(f) for p in TEMP_PATTERNS):
                continue
            if f not in self.ref_menus:
                self.found.add("torn", "DISPLAY holds %s, which no menu run makes" % f)
            elif read_bytes(os.path.join(d, f)) != self.ref_menus[f]:
                self.found.add("torn", "menu %s differs from the menu a run alone makes" % f)
        missing = [f for f in self.ref_menus if not os.path.exists(os.path.join(d, f))]
        if missing:
            self.found.add("lost", "menus missing after the last run: %s" % " ".join(missing))

    def check_listing(self):
        data = read_bytes(os.path.join(self.area, "TWFILES.BBS"))
        if data is None:
            self.found.add("lost", "the upload area's TWFILES.BBS is gone")
            return
        if not data.endswith(b"\r\n"):
            self.found.add("torn", "TWFILES.BBS does not end with a whole line: %r" % data[-60:])
        names = []
        for line in data.decode("cp437").split("\r\n"):
            m = re.match(r"^(UP\d{5}\.ZIP)\s", line)
            if m:
                names.append(m.group(1))
                if "Upload number %d of the soak" % int(m.group(1)[2:7]) not in line:
                    self.found.add("torn", "listing line %r is cut or glued" % line)
            elif line.startswith("UP"):
                self.found.add("torn", "listing line %r is cut or glued" % line)
        for n in set(names):
            if names.count(n) > 1:
                self.found.add("torn", "TWFILES.BBS lists %s %d times" % (n, names.count(n)))
        for u, runs in self.uploads.items():
            if runs > 0 and u not in names and os.path.exists(os.path.join(self.area, u)):
                self.found.add("lost", "%s was uploaded before %d finished appends and is not "
                               "listed" % (u, runs))

    def check_leftovers(self):
        for root, dirs, files in os.walk(self.bbs):
            for f in files:
                if ".soak" in f or f.endswith(".part"):
                    continue
                if any(p.search(f) for p in TEMP_PATTERNS) or f.upper().startswith("TWFILES.$"):
                    self.found.add("leaked", "temporary file %s" % os.path.join(root, f))
        with self.procs.lock:
            live = [p for (_, p) in self.procs.live.values() if p.poll() is None]
        for p in live:
            self.found.add("leaked", "process %d (%s)" % (p.pid, p.args[0]))
        build = os.path.realpath(self.a.build)
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                exe = os.readlink("/proc/%s/exe" % pid)
            except OSError:
                continue
            if exe.startswith(build + "/") and os.getsid(int(pid)) != os.getsid(0):
                cwd = ""
                try:
                    cwd = os.readlink("/proc/%s/cwd" % pid)
                except OSError:
                    pass
                if cwd.startswith(self.bbs):
                    self.found.add("leaked", "process %s (%s) left running" % (pid, exe))
        inodes = set()
        for root, dirs, files in os.walk(self.bbs):
            for f in files:
                try:
                    inodes.add(os.stat(os.path.join(root, f)).st_ino)
                except OSError:
                    pass
        dev = os.stat(self.bbs).st_dev
        with open("/proc/locks") as f:
            for line in f:
                parts = line.split()
                for part in parts:
                    if part.count(":") == 2:
                        maj, mnr, ino = part.split(":")
                        try:
                            if os.makedev(int(maj, 16), int(mnr, 16)) == dev and \
                                    int(ino) in inodes:
                                self.found.add("leaked", "a lock left: %s" % line.strip())
                        except ValueError:
                            pass
                        break

    # -- the report ------------------------------------------------------------------------------

    def chart(self):
        data = os.path.join(self.work, "chart")
        os.makedirs(data, exist_ok=True)
        with open(os.path.join(data, "latency.dat"), "w") as f:
            for n in sorted(self.latency):
                v = sorted(self.latency[n])
                if not v:
                    continue
                pick = lambda q: v[min(len(v) - 1, int(q * len(v)))] * 1000
                f.write("%d %.2f %.2f %.2f\n" % (n, pick(0.5), pick(0.9), pick(0.99)))
        # Processor use per node in windows of five seconds (all the node's doors together).
        width = 5
        end = int((time.monotonic() - self.t0) / width) + 1
        with open(os.path.join(data, "cpu.dat"), "w") as f:
            for n in range(1, self.a.nodes + 1):
                used = [0.0] * end
                for t, u in self.cpu.get(n, []):
                    used[min(end - 1, int(t / width))] += u
                for b in range(end):
                    f.write("%d %d %.2f\n" % (b * width, n, used[b] * 100 / width))
                f.write("\n")
        png = os.path.join(self.out, "soak.png")
        script = """
set terminal pngcairo size 1200,900
set output '%(png)s'
set multiplot layout 2,1 title 'soak: %(nodes)d nodes, %(min)d min, seed %(seed)d'
set title 'answer latency per node (from a guess typed to the door''s answer)'
set xlabel 'node'; set ylabel 'ms'; set logscale y; set key top left
plot '%(d)s/latency.dat' u 1:2 w lp t 'p50', '' u 1:3 w lp t 'p90', '' u 1:4 w lp t 'p99'
unset logscale y
set title 'processor use of each node''s doors over the run (%% of a core, 5 s windows)'
set xlabel 'seconds into the run'; set ylabel 'node'; unset key
set palette defined (0 'white', 0.2 'yellow', 0.5 'orange', 1 'red')
set cbrange [0:*]; set yrange [0.5:%(nodes)d.5]; set xrange [0:*]
plot '%(d)s/cpu.dat' u 1:2:3 w image
unset multiplot
""" % {"png": png, "nodes": self.a.nodes, "min": self.a.minutes, "seed": self.a.seed, "d": data}
        r = subprocess.run(["gnuplot"], input=script.encode(), stderr=subprocess.PIPE)
        if r.returncode != 0 or not os.path.exists(png):
            self.log("no chart: gnuplot said %s" % r.stderr.decode(errors="replace"), show=True)

    def summary(self):
        it = self.found.items
        all_lat = sorted(x for v in self.latency.values() for x in v)
        if all_lat:
            self.log("answer latency: p50 %.1f ms, p99 %.1f ms over %d answers" % (
                all_lat[len(all_lat) // 2] * 1000, all_lat[int(len(all_lat) * 0.99)] * 1000,
                len(all_lat)), show=True)
        self.log("also: %d sessions, %d doors killed while saving, %d switch changes, %d help "
                 "adds, %d lister runs, %d menu runs%s" % (
                     self.counts.get("sessions"), self.counts.get("kills while saving"),
                     self.counts.get("switch changes"),
                             self.counts.get("help adds"), self.counts.get("lister runs"),
                             self.counts.get("menu runs"), "" if self.tmpfs else
                             ", full-disk phase skipped"), show=True)
        line = "soak: %d nodes, %d min, %d games, %d saves, %d kills: lost %d torn %d leaked %d" % (
            self.a.nodes, self.a.minutes, self.counts.get("games"), self.counts.get("saves"),
            self.counts.get("kills"), len(it["lost"]), len(it["torn"]), len(it["leaked"]))
        self.log(line, show=True)
        if self.tmpfs:
            if self.a.keep:  # the tmpfs goes with the soak's mount namespace
                shutil.copytree(self.bbs, self.bbs + "-copy", symlinks=True)
            subprocess.call(["umount", "-l", self.bbs], stderr=subprocess.DEVNULL)
        if not self.a.keep:
            shutil.rmtree(self.work, ignore_errors=True)
        else:
            self.log("kept %s" % self.work, show=True)
        return 1 if any(it.values()) else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--nodes", type=int, default=50)
    ap.add_argument("--minutes", type=int, default=10)
    ap.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    ap.add_argument("--build", required=True)
    ap.add_argument("--repo", required=True)
    ap.add_argument("--tmpfs", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--keep", action="store_true", help="keep the soak's BBS directory")
    a = ap.parse_args()
    faulthandler.register(signal.SIGUSR1)  # kill -USR1 shows where each thread waits
    sys.exit(Soak(a).run())


if __name__ == "__main__":
    main()
