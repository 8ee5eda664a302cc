"""The built programs, run as a user runs them: in real GTK windows on an X display, with a sandbox
home that holds the simulated Word; each dialog found when it appears, read, photographed and
answered (see dialogs.py).

Run under `dbus-run-session`: the programs and this driver share that private session bus, and
through it the accessibility bus. Use Debian's /usr/bin/python3, which has pyatspi.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess

import dialogs
from waits import APPEAR_TIMEOUT, GONE_TIMEOUT, Failure, deadline_loop

TOOLS = (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("import", "imagemagick"),
         ("convert", "imagemagick"), ("dbus-update-activation-environment", "dbus"))
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


class Desktop:
    """An X display (a private Xvfb unless one is given) and the accessibility bus of the
    current session bus. The session's own files go to `root`, never to the real home."""

    def __init__(self, root, display=None):
        self.root = root
        self.display = display
        self._xvfb = None
        self._own_display = display is None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise Failure("no session bus: run the driver under dbus-run-session")
        missing = [f"{tool} (package {package})" for tool, package in TOOLS
                   if shutil.which(tool) is None and (tool != "Xvfb" or self._own_display)]
        if missing:
            raise Failure(f"missing: {', '.join(missing)}")
        session_env = {
            "HOME": os.path.join(self.root, "home"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "GSETTINGS_BACKEND": "memory",
            "TMPDIR": os.path.join(self.root, "tmp"),
        }
        for folder in ("HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
            os.makedirs(session_env[folder], mode=0o700, exist_ok=True)
        os.chmod(session_env["XDG_RUNTIME_DIR"], 0o700)
        os.environ.update(session_env)
        os.environ.pop("NO_AT_BRIDGE", None)
        # The session bus starts the accessibility bus on first use, with its own environment:
        # it must write into the session folder, not the real home. It is not told the display,
        # so it never marks a user's real display as its own.
        subprocess.run(
            ["dbus-update-activation-environment"] + [f"{k}={v}" for k, v in session_env.items()],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        if self._own_display:
            self._start_xvfb()
        elif not display_works(self.display):
            raise Failure(f"cannot open display {self.display}")
        # Our accessibility client looks for the bus as the programs do: on the display first.
        os.environ["DISPLAY"] = self.display
        set_child_subreaper()
        dialogs.load_pyatspi()

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1280x800x24"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write_end)
        os.set_blocking(read_end, False)
        number = b""
        try:
            for _ in deadline_loop(15, "Xvfb to start"):
                if self._xvfb.poll() is not None:
                    raise Failure(f"Xvfb ended with status {self._xvfb.returncode}")
                try:
                    number += os.read(read_end, 16)
                except BlockingIOError:
                    pass
                if number.endswith(b"\n"):
                    break
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        if self._xvfb is not None:
            stop_process(self._xvfb)
            self._xvfb = None


def display_works(display):
    if not display:
        return False
    result = subprocess.run(["xdotool", "getdisplaygeometry"],
                            env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=10)
    return result.returncode == 0


def die_with_parent():
    """In a child before exec: it gets SIGTERM when the driver dies, however it dies."""
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def set_child_subreaper():
    """Makes orphaned descendants (the Word a program opens, detached) our children, so they can
    be reaped once stopped and never linger as zombies."""
    try:
        ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def stop_process(proc, grace=3.0):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(grace)


class ProgramRun:
    """A program started from its bundle in a sandbox; its dialogs, as they come. Screenshots go
    to `shots_dir` as NN-<title>.png, numbered from `first_number`."""

    def __init__(self, desktop, executable, sandbox, shots_dir, log_path, first_number=1):
        self.display = desktop.display
        self.home = sandbox.home
        self.shots_dir = shots_dir
        self.first_number = first_number
        self.dialogs = []
        self.status = None
        self.log_path = log_path
        os.makedirs(os.path.dirname(log_path), exist_ok=True)
        self._log = open(log_path, "wb")
        # Started in the home folder, as from a desktop launcher.
        self.proc = subprocess.Popen([executable], env=sandbox.program_env(desktop.display),
                                     cwd=sandbox.home, stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=subprocess.STDOUT)

    def next_dialog(self, timeout=APPEAR_TIMEOUT):
        """The next dialog, read and photographed; None when the program ended instead."""
        for _ in deadline_loop(timeout, "a dialog or the program's end"):
            if self.proc.poll() is not None:
                self.status = self.proc.returncode
                return None
            acc = dialogs.top_dialog(self.proc.pid)
            if acc is not None:
                break
        for _ in deadline_loop(GONE_TIMEOUT, "the dialog's contents"):
            dialog = dialogs.Dialog(self.display, self.proc.pid, acc, self.home)
            if dialog.complete():
                break
        name = re.sub(r"[/\s]+", "_", dialog.title or dialog.kind)
        number = self.first_number + len(self.dialogs)
        dialog.take_screenshot(os.path.join(self.shots_dir, f"{number:02d}-{name}.png"))
        self.dialogs.append(dialog)
        return dialog

    def wait(self, timeout=APPEAR_TIMEOUT):
        """The exit status; a dialog appearing instead is a Failure (it is read and kept)."""
        dialog = self.next_dialog(timeout)
        if dialog is not None:
            raise Failure(f"unexpected {dialog.describe()}")
        return self.status

    def stop(self):
        """Ends the program if it still runs (a case that failed half-way)."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        if self.status is None:
            self.status = self.proc.returncode
        self._log.close()

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")
