"""A real print system for the tests: a CUPS scheduler of the test's own,
with its configuration, spool, logs and socket in a temporary directory, raw
queues to AppSocket printers that the test serves on 127.0.0.1 at a
printer's pace, and ippeveprinter as a driverless IPP printer.

    with PrintServer(max_jobs=10) as server, AppSocketPrinter(0.05) as printer:
        server.add_raw_queue("forms", printer.port)
        env = server.env()                  # CUPS_SERVER=<its socket>
        ...
        printer.paper                       # every byte the printer took
        server.jobs("not-completed")        # [(id, state)] of a queue

Everything it starts is killed when it is closed, also when the test fails;
every wait has a deadline. Needs root (cupsd runs its backends as lp).
Standard library only.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

DEADLINE = 15.0

CUPSD_CONF = """\
Listen {dir}/cups.sock
LogLevel warn
MaxJobs {max_jobs}
PreserveJobHistory {history}
PreserveJobFiles {history}
WebInterface No
Browsing Off
DefaultAuthType None
JobRetryInterval 1
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """\
ServerRoot {dir}
RequestRoot {dir}/spool
CacheDir {dir}/cache
StateDir {dir}/state
TempDir {dir}/{temp}
AccessLog {dir}/log/access_log
ErrorLog {dir}/log/error_log
PageLog {dir}/log/page_log
User lp
Group lp
"""


def wait_until(predicate, what, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class PrintServer:
    """A cupsd of the test's own. `max_jobs`: its MaxJobs; `extra_conf`:
    more lines of its cupsd.conf. By default it keeps no job history, and
    its temporary files share the spool, which it clears as it starts: a
    restart loses the jobs it had (CUPS keeps them as numbers without their
    state). `keeps_jobs`: as a system's CUPS is set up, it keeps the jobs'
    history and files, and its temporary files apart, so the jobs it had
    are there after a restart."""

    def __init__(self, max_jobs=500, extra_conf="", keeps_jobs=False):
        self.dir = tempfile.mkdtemp(prefix="cupsd-")
        os.chmod(self.dir, 0o755)  # the backends run as lp and read the spool
        temp = "tmp" if keeps_jobs else "spool"
        for sub in ("spool", "cache", "state", "log", "ppd", temp):
            os.makedirs(os.path.join(self.dir, sub), exist_ok=True)
        self.socket = os.path.join(self.dir, "cups.sock")
        self.conf = os.path.join(self.dir, "cupsd.conf")
        self.files = os.path.join(self.dir, "cups-files.conf")
        with open(self.conf, "w") as f:
            f.write(CUPSD_CONF.format(dir=self.dir, max_jobs=max_jobs, history="Yes" if keeps_jobs else "Off")
                    + extra_conf)
        with open(self.files, "w") as f:
            f.write(CUPS_FILES_CONF.format(dir=self.dir, temp=temp))
        self.process = None
        self.start()

    def env(self, extra=None):
        """The environment of a client of this server."""
        env = dict(os.environ, CUPS_SERVER=self.socket)
        env.pop("PRINTER", None)
        env.pop("LPDEST", None)
        env.update(extra or {})
        return env

    def start(self):
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        self.process = subprocess.Popen(
            ["cupsd", "-f", "-c", self.conf, "-s", self.files],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        wait_until(self.answers, "cupsd to answer on " + self.socket)

    def answers(self):
        if self.process.poll() is not None:
            raise AssertionError("cupsd ended with status %s; %s" % (self.process.returncode, self.log()))
        return subprocess.run(["lpstat", "-r"], env=self.env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=DEADLINE).stdout.startswith(
                                  b"scheduler is running")

    def stop(self):
        """Stops the scheduler (SIGTERM, as the service manager does)."""
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(DEADLINE)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def close(self):
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        self._end_jobs_processes()
        shutil.rmtree(self.dir, ignore_errors=True)

    def _end_jobs_processes(self):
        # The scheduler runs each backend and filter in a process group of
        # its own, which the SIGKILL above does not reach: a socket backend
        # left behind retries its printer for ever. Each has this server's
        # directory as its CUPS_SERVERROOT, and a backend names its spool file.
        mark = (self.dir + "/spool/").encode()
        root = ("CUPS_SERVERROOT=%s\0" % self.dir).encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    named = mark in f.read()
                if not named:
                    with open("/proc/%s/environ" % entry, "rb") as f:
                        named = root in f.read()
                if named:
                    os.kill(int(entry), signal.SIGKILL)
            except (OSError, ProcessLookupError):
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def log(self):
        try:
            with open(os.path.join(self.dir, "log", "error_log"), errors="replace") as f:
                return f.read()[-3000:]
        except FileNotFoundError:
            return "(no error log)"

    def run(self, *command):
        """A CUPS command against this server; its output."""
        r = subprocess.run(list(command), env=self.env(), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=DEADLINE, text=True)
        if r.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(command), r.stdout))
        return r.stdout

    def add_raw_queue(self, name, port, default=False):
        """A raw queue (no driver) to the AppSocket printer on `port`."""
        self.run("lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:%d" % port, "-m", "raw")
        if default:
            self.run("lpadmin", "-d", name)

    def add_driver_queue(self, name, uri):
        """A queue to the IPP printer at `uri` with the driver CUPS makes
        from its attributes (IPP Everywhere). lpadmin can end while the
        queue still says it is a raw one (under load, for a moment): the
        queue is taken once it names its driver."""
        self.run("lpadmin", "-p", name, "-E", "-v", uri, "-m", "everywhere")
        wait_until(lambda: "Local Raw Printer" not in self.run("lpoptions", "-p", name),
                   "the queue %s to name its driver" % name)

    def jobs(self, which="not-completed"):
        """The ids of the jobs of every queue that are `which`."""
        out = self.run("lpstat", "-W", which, "-o")
        return [line.split()[0] for line in out.splitlines() if line.strip()]


def receive(conn, size):
    """What `conn` gives within its timeout: its bytes, b"" for nothing yet,
    None once it has ended."""
    try:
        data = conn.recv(size)
    except socket.timeout:
        return b""
    except OSError:
        return None
    return data or None


class AppSocketPrinter:
    """A printer on 127.0.0.1 that takes raw jobs over AppSocket (one
    connection a job) at `seconds` a form of `form_size` bytes, and keeps
    what it took. pause() stops it reading, resume() goes on."""

    def __init__(self, seconds=0.0, form_size=2000):
        self.seconds = seconds
        self.form_size = form_size
        self.paper = b""
        self.jobs = 0
        self.last_byte = None  # time.monotonic() of the last byte taken
        self._lock = threading.Lock()
        self._running = threading.Event()
        self._running.set()
        self._closed = False
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def pause(self):
        self._running.clear()

    def resume(self):
        self._running.set()

    def close(self):
        self._closed = True
        self._running.set()
        self._listener.close()
        self._thread.join(DEADLINE)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _serve(self):
        while not self._closed:
            try:
                self._listener.settimeout(0.1)
                conn, _ = self._listener.accept()
            except (socket.timeout, OSError):
                continue
            with conn:
                self._take(conn)

    def _take(self, conn):
        # A chunk a time, so that a form takes `seconds` on paper.
        chunk = 256
        pause = self.seconds * chunk / self.form_size
        conn.settimeout(0.1)
        while not self._closed:
            self._running.wait()
            data = receive(conn, chunk)
            if data is None:
                break
            if not data:
                continue
            with self._lock:
                self.paper += data
                self.last_byte = time.monotonic()
            if pause:
                time.sleep(pause)
        with self._lock:
            self.jobs += 1


class AnswerLosingProxy:
    """Between a client and the scheduler's socket: every byte passes both
    ways, except that once armed, the answer to the next job the client
    sends (a request with a document-format, which only a job has) never
    reaches it: the connection closes as the answer comes, after the
    scheduler has taken the job. `lost` is set then."""

    JOB = b"\x49\x00\x0fdocument-format"  # mimeMediaType, its name's length, its name

    def __init__(self, target: str):
        self.target = target
        self.dir = tempfile.mkdtemp(prefix="proxy-")
        self.socket = os.path.join(self.dir, "cups.sock")
        self.lost = threading.Event()
        self._armed = threading.Event()
        self._closed = False
        self._listener = socket.socket(socket.AF_UNIX)
        self._listener.bind(self.socket)
        self._listener.listen(8)
        self._listener.settimeout(0.1)
        self._threads = [threading.Thread(target=self._serve, daemon=True)]
        self._threads[0].start()

    def arm(self):
        self._armed.set()

    def close(self):
        self._closed = True
        self._listener.close()
        for t in list(self._threads):
            t.join(DEADLINE)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _serve(self):
        while not self._closed:
            try:
                client, _ = self._listener.accept()
            except (socket.timeout, OSError):
                continue
            server = socket.socket(socket.AF_UNIX)
            try:
                server.connect(self.target)
            except OSError:
                client.close()
                server.close()
                continue
            state = {"losing": False}
            for source, sink, up in ((client, server, True), (server, client, False)):
                t = threading.Thread(target=self._pump, args=(source, sink, up, state, client, server),
                                     daemon=True)
                self._threads.append(t)
                t.start()

    def _pump(self, source, sink, up, state, client, server):
        tail = b""
        source.settimeout(0.1)
        while not self._closed:
            data = receive(source, 65536)
            if data is None:
                break
            if not data:
                continue
            if up:
                if self._armed.is_set() and self.JOB in tail + data:
                    self._armed.clear()
                    state["losing"] = True
                tail = (tail + data)[-len(self.JOB):]
            elif state["losing"]:
                # The go-ahead for the document passes; the answer does not.
                if data.startswith(b"HTTP/1.1 100 "):
                    end = data.find(b"\r\n\r\n") + 4
                    try:
                        sink.sendall(data[:end])
                    except OSError:
                        break
                    data = data[end:]
                    if not data:
                        continue
                self.lost.set()
                break
            try:
                sink.sendall(data)
            except OSError:
                break
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


class PrivateBus:
    """A message bus of the test's own for ippeveprinter, which wants
    avahi-daemon on the system bus even with its advertisements off, and
    exits when the avahi-daemon it talks to goes. On a bus without one it
    waits for it to appear and serves meanwhile, so no test depends on the
    machine's daemons or ends them under another. `env` is the environment
    that points a program at it; ended at close."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="bus-")
        address = "unix:path=%s/bus" % self.dir
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", "--print-pid=1",
                              "--address=" + address], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                             text=True, timeout=DEADLINE, check=True).stdout
        self._pid = int(out.split()[0])
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)

    def close(self):
        if self._pid:
            try:
                os.kill(self._pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self._pid = 0
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def free_port():
    """A port on 127.0.0.1 that nothing listens on."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def refused_port(test):
    """A port on 127.0.0.1 that refuses every connection until the end of
    `test`: bound, never listened on, so that no other test's printer can
    take it while a queue of this test still tries it."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    test.addCleanup(s.close)
    return s.getsockname()[1]
