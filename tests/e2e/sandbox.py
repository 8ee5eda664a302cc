"""A fresh home, temporary and runtime folder for one case, the simulated Word in it, and what is
on disk and running there."""

import hashlib
import os
import plistlib
import re
import shutil
import signal
import subprocess
import tempfile
import time

from waits import GONE_TIMEOUT, POLL, deadline_loop, process_alive

DOCUMENTS = "Library/Containers/com.microsoft.Word/Data/Documents"
WEF = DOCUMENTS + "/wef"
MANIFEST = WEF + "/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml"
PREFERENCES = "Library/Preferences"
STARTED_LOG = "fakeword-started.log"
LINK_PATTERN = re.compile(
    r"^Veloquin-Word-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
WORD_BUNDLE_NAME = "Microsoft Word.app"

# What GTK, fontconfig and the accessibility bridge leave in a home folder: not the programs' doing.
NOISE = (".cache", ".local", ".config", ".dbus")


class Sandbox:
    def __init__(self, parent, name):
        self.root = tempfile.mkdtemp(prefix=f"{name}-", dir=parent)
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.run = os.path.join(self.root, "run")
        for folder in (self.home, self.tmp, self.run):
            os.makedirs(folder, mode=0o700)
        os.chmod(self.run, 0o700)
        self.immutable = set()

    def path(self, relative):
        return os.path.join(self.home, relative)

    def program_env(self, display):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("LC_") and k not in ("NO_AT_BRIDGE", "LANGUAGE", "GTK_MODULES")}
        env.update(HOME=self.home, TMPDIR=self.tmp, XDG_RUNTIME_DIR=self.run,
                   GSETTINGS_BACKEND="memory", DISPLAY=display, LANG="C.UTF-8")
        return env

    # The simulated Word.

    def add_word(self, bundle, delay="0", folder=False, runnable=True):
        """Copies the simulated Word into ~/Applications with VeloquinFolderDelay `delay`; makes
        its Documents folder beforehand when `folder`; leaves its executable unstartable unless
        `runnable`."""
        target = self.word_bundle()
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copytree(bundle, target, symlinks=True)
        plist_path = os.path.join(target, "Contents", "Info.plist")
        with open(plist_path, "rb") as f:
            info = plistlib.load(f)
        info["VeloquinFolderDelay"] = str(delay)
        with open(plist_path, "wb") as f:
            plistlib.dump(info, f)
        if folder:
            os.makedirs(self.path(DOCUMENTS))
        if not runnable:
            # Even root cannot run a file with no execute permission.
            os.chmod(os.path.join(target, "Contents", "MacOS", info["CFBundleExecutable"]), 0o644)

    def word_bundle(self):
        return os.path.join(self.home, "Applications", WORD_BUNDLE_NAME)

    def start_word(self):
        """Starts the simulated Word as the user would, detached, and waits for it to log."""
        starts = len(self.word_starts())
        with open(os.path.join(self.word_bundle(), "Contents", "Info.plist"), "rb") as f:
            name = plistlib.load(f)["CFBundleExecutable"]
        subprocess.Popen([os.path.join(self.word_bundle(), "Contents", "MacOS", name)],
                         env=self.program_env(os.environ.get("DISPLAY", "")), cwd=self.home,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in deadline_loop(GONE_TIMEOUT, "the simulated Word to start"):
            if self.word_processes() and len(self.word_starts()) > starts:
                return

    def word_starts(self):
        """The pids the simulated Word logged, one per start."""
        try:
            with open(self.path(STARTED_LOG)) as f:
                return [int(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def word_processes(self):
        return [pid for pid, exe in self.processes() if exe.startswith(self.word_bundle() + "/")]

    def processes(self):
        """(pid, executable) of every live process that runs a file inside this sandbox."""
        root = os.path.realpath(self.root) + "/"
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
            except OSError:
                continue
            if exe.startswith(root) and process_alive(int(entry)):
                found.append((int(entry), exe))
        return found

    def stop_processes(self):
        """Stops whatever still runs from the sandbox (the simulated Word); returns what it
        stopped."""
        stopped = self.processes()
        for pid, _ in stopped:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for pid, _ in stopped:
            end = time.monotonic() + 3
            while process_alive(pid) and time.monotonic() < end:
                time.sleep(POLL)
            if process_alive(pid):
                os.kill(pid, signal.SIGKILL)
            try:
                os.waitpid(pid, 0)  # ours to reap when it was orphaned to us
            except ChildProcessError:
                pass
        return stopped

    # What is on disk.

    def links_left(self):
        return sorted(n for n in os.listdir(self.tmp) if n.startswith("Veloquin-Word-"))

    def settings(self, identifier):
        """The settings file of that application identity, or None when there is none."""
        try:
            with open(self.path(f"{PREFERENCES}/{identifier}.plist"), "rb") as f:
                return plistlib.load(f)
        except FileNotFoundError:
            return None

    def snapshot(self):
        """Every file, folder and link under the home (the Applications folder aside), with
        what identifies its content."""
        items = {}
        for folder, dirs, files in os.walk(self.home):
            rel_folder = os.path.relpath(folder, self.home)
            if rel_folder == ".":
                dirs[:] = [d for d in dirs if d not in NOISE and d != "Applications"]
            for name in dirs + files:
                path = os.path.join(folder, name)
                rel = os.path.normpath(os.path.join(rel_folder, name))
                if os.path.islink(path):
                    items[rel] = "link:" + os.readlink(path)
                elif os.path.isdir(path):
                    items[rel] = "folder"
                else:
                    with open(path, "rb") as f:
                        items[rel] = "file:" + hashlib.sha256(f.read()).hexdigest()
        return items

    # Items the system refuses to change with EPERM, as macOS refuses another team's app data.

    def make_immutable(self, relative):
        path = self.path(relative)
        done = subprocess.run(["chattr", "+i", path], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"cannot mark {path} immutable (root and a file system that keeps "
                               f"the flag are needed): {done.stderr.strip()}")
        self.immutable.add(path)

    def lift_immutable(self, relative=None):
        paths = [self.path(relative)] if relative else sorted(self.immutable)
        for path in paths:
            subprocess.run(["chattr", "-i", path], capture_output=True)
            self.immutable.discard(path)

    def remove(self):
        self.lift_immutable()
        shutil.rmtree(self.root, ignore_errors=True)


def changes(before, after):
    """What changed between two snapshots: {"added": [...], "removed": [...], "changed": [...]}."""
    return {
        "added": sorted(set(after) - set(before)),
        "removed": sorted(set(before) - set(after)),
        "changed": sorted(p for p in set(before) & set(after) if before[p] != after[p]),
    }
