#!/usr/bin/env python3
"""The whole program against a minimal WebKitGTK window, measured from outside.

Run by hand after a build (scripts/build), from the source tree:

    python3 bench/whole_program.py [--build build] [--idle 30] [--round-trips 300]

Without a display it runs itself under its own Xvfb and D-Bus session
(xvfb-run + dbus-run-session, as the gtk tests do). Each program starts on a
fresh data folder (HOME and the XDG folders in a temporary folder) and is
measured from outside:

- idle memory: VmRSS of the core process and the sum over it and its
  descendants (WebKitWebProcess, WebKitNetworkProcess, their sandbox), read
  from /proc at the end of the idle period; PSS (smaps_rollup) beside it,
  since RSS counts every shared library a process maps in full (and the sum
  once per process).
- start-up: spawn to the first top-level window's MapNotify, and map to the
  first frame whose pixels show content (velmaris-bench-paint-watch); that
  frame and one at the end of the idle period are written as PPM files into
  --snapshots, to check what counted as painted and what idles.
- command round trip: the real program's bridge (a WebKit script message
  handler) is not reachable from outside, so the program's figure comes from
  the test host (velmaris-test-host: the same core and command table behind a
  WebSocket bridge); the baseline's figure is timed by its page through a
  WebKit script message handler with a reply (the real program's transport).
- CPU at idle: utime + stime of the process tree and its voluntary context
  switches (wake-ups) over the idle period, which starts a few seconds after
  the first paint.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
TICK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def reexec_under_display():
    """Runs this script again inside its own Xvfb and D-Bus session."""
    command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--",
               sys.executable, str(Path(__file__).resolve()), *sys.argv[1:]]
    env = dict(os.environ, VELMARIS_BENCH_INSIDE="1")
    sys.exit(subprocess.call(command, env=env))


def fresh_environment(root):
    """HOME and the XDG folders of a fresh user under `root`."""
    env = dict(os.environ)
    folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
               "XDG_CACHE_HOME": "cache", "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "run"}
    for variable, name in folders.items():
        path = root / name
        path.mkdir(mode=0o700, parents=True, exist_ok=True)
        env[variable] = str(path)
    return env


# ---- /proc ----------------------------------------------------------------

def read_stat(pid):
    """(parent pid, utime + stime in ticks) of a process, or None once it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12])


def descendants(root_pid):
    """The process and every process below it."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            stat = read_stat(int(entry.name))
            if stat:
                children.setdefault(stat[0], []).append(int(entry.name))
    tree, queue = [], [root_pid]
    while queue:
        pid = queue.pop()
        tree.append(pid)
        queue.extend(children.get(pid, []))
    return tree


def status_field(pid, name):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(name + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kb(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def wakeups(pid):
    """Voluntary context switches per thread of the process."""
    counts = {}
    try:
        tasks = list(Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return counts
    for task in tasks:
        try:
            for line in (task / "status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    counts[task.name] = int(line.split()[1])
        except OSError:
            pass
    return counts


def name_of(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def tree_sample(root_pid):
    """Per process of the tree: CPU ticks and wake-ups."""
    sample = {}
    for pid in descendants(root_pid):
        stat = read_stat(pid)
        if stat:
            sample[pid] = (stat[1], wakeups(pid))
    return sample


def idle_cpu(root_pid, seconds):
    """CPU ms and wake-ups of the core and of the whole tree over `seconds`."""
    before = tree_sample(root_pid)
    time.sleep(seconds)
    after = tree_sample(root_pid)
    core = tree = core_wake = tree_wake = 0
    for pid, (ticks, wake) in after.items():
        ticks0, wake0 = before.get(pid, (0, {}))
        # Threads that ended meanwhile drop out: their last wake-ups are not counted.
        woke = sum(count - wake0.get(tid, 0) for tid, count in wake.items())
        tree += ticks - ticks0
        tree_wake += woke
        if pid == root_pid:
            core, core_wake = ticks - ticks0, woke
    return {"core_cpu_ms": core * 1000 / TICK, "tree_cpu_ms": tree * 1000 / TICK,
            "core_wakeups": core_wake, "tree_wakeups": tree_wake}


def memory(root_pid):
    tree = descendants(root_pid)
    return {"core_rss_kb": status_field(root_pid, "VmRSS"), "core_pss_kb": pss_kb(root_pid),
            "tree_rss_kb": sum(status_field(pid, "VmRSS") for pid in tree),
            "tree_pss_kb": sum(pss_kb(pid) for pid in tree),
            "processes": sorted(f"{name_of(pid)} {status_field(pid, 'VmRSS') // 1024} MB" for pid in tree)}


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ---- one window program ---------------------------------------------------

def measure_window(build, command, env, cwd, idle_seconds, settle_seconds, log, snapshot):
    watcher = subprocess.Popen([str(build / "bench" / "velmaris-bench-paint-watch"), "--timeout", "60",
                                "--snapshot", str(snapshot)],
                               stdout=subprocess.PIPE, text=True)
    assert watcher.stdout.readline().strip() == "ready"
    spawned = time.monotonic()
    program = subprocess.Popen(command, env=env, cwd=cwd, stdout=log, stderr=log, start_new_session=True)
    figures = {}
    try:
        for line in watcher.stdout:
            word, *rest = line.split()
            if word == "timeout":
                raise RuntimeError(f"{command[0]}: no window or no painted page within 60 s")
            figures[word] = float(rest[0])
            if word == "mapped":
                window = rest[1]
            if word == "painted":
                break
        watcher.wait()
        figures = {"map_ms": (figures["mapped"] - spawned) * 1000,
                   "paint_after_map_ms": (figures["painted"] - figures["mapped"]) * 1000,
                   "paint_ms": (figures["painted"] - spawned) * 1000}
        time.sleep(settle_seconds)
        if program.poll() is not None:
            raise RuntimeError(f"{command[0]} ended early (code {program.returncode})")
        figures.update(idle_cpu(program.pid, idle_seconds))
        figures.update(memory(program.pid))
        # What the window shows at idle, beside the first paint.
        subprocess.run([str(build / "bench" / "velmaris-bench-paint-watch"), "--window", window, "--colors", "1",
                        "--timeout", "10", "--snapshot", str(snapshot).replace("first-paint", "idle")],
                       stdout=subprocess.DEVNULL, check=False)
    finally:
        stop(program)
        if watcher.poll() is None:
            watcher.kill()
    return figures


def baseline_round_trip(build, env, count):
    """Median and p95 ms of the baseline page's calls through a script message handler."""
    program = subprocess.Popen([str(build / "bench" / "velmaris-bench-webkit-window"), "--round-trips", str(count)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in program.stdout:
            if line.startswith("round-trip "):
                median, p95 = line.split()[1:3]
                return float(median), float(p95)
    finally:
        stop(program)
    raise RuntimeError("the baseline printed no round trip")


# ---- the test host's WebSocket bridge -----------------------------------------

class WebSocket:
    """The least client the bridge needs: text frames, masked, no extensions."""

    def __init__(self, port, path, origin):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                           f"Origin: {origin}\r\n\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._recv()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError(f"the bridge refused the connection: {head.splitlines()[0]!r}")

    def _recv(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the bridge closed the connection")
        return data

    def _take(self, count):
        while len(self.buffer) < count:
            self.buffer += self._recv()
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", 0x81, 0x80 | length)
        elif length < 65536:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, length)
        else:
            head = struct.pack("!BBQ", 0x81, 0x80 | 127, length)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        first, second = self._take(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack("!H", self._take(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self._take(8))[0]
        payload = self._take(length)
        if first & 0x0F == 0x8:
            raise RuntimeError("the bridge closed the connection")
        return payload.decode()


def http_get(port, path, headers):
    with socket.create_connection(("127.0.0.1", port)) as sock:
        lines = [f"GET {path} HTTP/1.1", f"Host: 127.0.0.1:{port}", "Connection: close"]
        lines += [f"{name}: {value}" for name, value in headers.items()]
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        data = b""
        while chunk := sock.recv(65536):
            data += chunk
    return data.split(b"\r\n\r\n", 1)[1].decode()


def test_host_round_trip(build, env, root, count, command):
    host = subprocess.Popen([str(build / "velmaris-test-host"), "--page", str(SOURCE / "ui" / "dist"),
                             "--root", str(root)], env=env, cwd=root, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        ready = "VELMARIS_TEST_HOST_READY "
        for line in host.stdout:  # its log lines come first
            if line.startswith(ready):
                break
        else:
            raise RuntimeError("the test host did not get ready")
        # Its log keeps coming on the same pipe; a full pipe would stall it.
        threading.Thread(target=lambda: [None for _ in host.stdout], daemon=True).start()
        base = line[len(ready):].strip().rstrip("/")
        port = int(base.rsplit(":", 1)[1])
        config = http_get(port, "/__velmaris/bridge-config.js",
                          {"Sec-Fetch-Site": "same-origin", "Referer": base + "/"})
        token = json.loads(config.split("=", 1)[1].strip().rstrip(";"))["token"]
        bridge = WebSocket(port, f"/bridge?token={token}&label=main", base)
        times = []
        for call in range(count + 20):  # the first 20 warm up
            message = json.dumps({"kind": "invoke", "id": call, "cmd": command, "args": {}})
            started = time.perf_counter()
            bridge.send(message)
            while True:
                answer = json.loads(bridge.receive())
                if answer.get("kind") == "reply" and answer.get("id") == call:
                    break
            if not answer.get("ok"):
                raise RuntimeError(f"{command} failed: {answer.get('error')}")
            if call >= 20:
                times.append((time.perf_counter() - started) * 1000)
        times.sort()
        return statistics.median(times), times[int(len(times) * 0.95)]
    finally:
        stop(host)


# ---- report -----------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(SOURCE / "build"), help="the build folder")
    parser.add_argument("--idle", type=float, default=30, help="seconds of idle to measure")
    parser.add_argument("--settle", type=float, default=5, help="seconds after the first paint before idle")
    parser.add_argument("--round-trips", type=int, default=300)
    parser.add_argument("--snapshots", default=str(SOURCE / "build" / "bench"),
                        help="where the frames counted as first paint are written (<program>-first-paint.ppm)")
    parser.add_argument("--command", default="get_recording_state", help="the command timed through the bridge")
    options = parser.parse_args()
    if not os.environ.get("VELMARIS_BENCH_INSIDE") and (not os.environ.get("DISPLAY")
                                                         or not os.environ.get("DBUS_SESSION_BUS_ADDRESS")):
        reexec_under_display()
    build = Path(options.build).resolve()
    snapshots = Path(options.snapshots).resolve()
    snapshots.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="velmaris-bench-"))
    try:
        results = {}
        programs = {"baseline": [str(build / "bench" / "velmaris-bench-webkit-window")],
                    "velmaris": [str(build / "velmaris")]}
        for name, command in programs.items():
            root = work / name
            root.mkdir()
            env = fresh_environment(root)
            with open(work / f"{name}.log", "w") as log:
                print(f"measuring {name} ({options.idle:g} s idle) ...", file=sys.stderr, flush=True)
                results[name] = measure_window(build, command, env, root, options.idle, options.settle, log,
                                               snapshots / f"{name}-first-paint.ppm")
        results["baseline"]["round_trip"] = baseline_round_trip(build, fresh_environment(work / "baseline-rt"),
                                                                options.round_trips)
        host_root = work / "test-host"
        host_root.mkdir()
        results["velmaris"]["round_trip"] = test_host_round_trip(
            build, fresh_environment(host_root), host_root, options.round_trips, options.command)
        report(results, options)
    except Exception:
        print(f"(program output kept in {work})", file=sys.stderr)
        raise
    shutil.rmtree(work, ignore_errors=True)


def report(results, options):
    base, ours = results["baseline"], results["velmaris"]
    mb = lambda kb: f"{kb / 1024:.1f} MB"
    ms = lambda value: f"{value:.0f} ms"
    rows = [
        ("idle memory, core RSS", mb(base["core_rss_kb"]), mb(ours["core_rss_kb"]), "< 40 MB"),
        ("idle memory, core PSS", mb(base["core_pss_kb"]), mb(ours["core_pss_kb"]), ""),
        ("idle memory, total RSS (with web processes)", mb(base["tree_rss_kb"]), mb(ours["tree_rss_kb"]), ""),
        ("idle memory, total PSS (with web processes)", mb(base["tree_pss_kb"]), mb(ours["tree_pss_kb"]), ""),
        ("start-up: spawn to window mapped", ms(base["map_ms"]), ms(ours["map_ms"]), ""),
        ("start-up: window mapped to first painted page", ms(base["paint_after_map_ms"]),
         ms(ours["paint_after_map_ms"]), "< 300 ms"),
        ("start-up: spawn to first painted page", ms(base["paint_ms"]), ms(ours["paint_ms"]), ""),
        ("command round trip, median / p95", "{:.3f} / {:.3f} ms".format(*base["round_trip"]),
         "{:.3f} / {:.3f} ms".format(*ours["round_trip"]), ""),
        (f"CPU at idle over {options.idle:g} s, core", ms(base["core_cpu_ms"]), ms(ours["core_cpu_ms"]), "~0"),
        (f"CPU at idle over {options.idle:g} s, total", ms(base["tree_cpu_ms"]), ms(ours["tree_cpu_ms"]), "~0"),
        (f"wake-ups at idle over {options.idle:g} s, core", str(base["core_wakeups"]), str(ours["core_wakeups"]), ""),
        (f"wake-ups at idle over {options.idle:g} s, total", str(base["tree_wakeups"]), str(ours["tree_wakeups"]),
         ""),
    ]
    widths = [max(len(row[i]) for row in rows + [("", "baseline", "velmaris", "goal")]) for i in range(4)]
    line = lambda row: "  ".join(cell.ljust(widths[i]) if i == 0 else cell.rjust(widths[i])
                                 for i, cell in enumerate(row))
    print(line(("", "baseline", "velmaris", "goal")))
    for row in rows:
        print(line(row))
    print()
    print("baseline: a GTK 3 + WebKitGTK window of the same size with a one-line page "
          "(build/bench/velmaris-bench-webkit-window)")
    print("velmaris: build/velmaris on a fresh data folder")
    print("round trip: baseline = its page's calls through a WebKit script message handler with a reply;")
    print(f"  velmaris = `{options.command}` through the test host's WebSocket bridge from this script "
          "(the window's own bridge is not reachable from outside)")
    print("first paint: the first frame with 8 or more distinct pixel values, polled about every 5 ms; "
          f"the frames are in {options.snapshots} (and the frames at idle, <program>-idle.ppm)")
    for name in ("baseline", "velmaris"):
        print(f"{name} processes: " + ", ".join(results[name]["processes"]))


if __name__ == "__main__":
    main()
