"""A program's dialogs as the accessibility interface (AT-SPI) shows them: read, answered and
photographed the way a user sees and answers them.

What GTK 3 gives here: a message dialog is an "alert" named after its style, whose bold label is
the message and whose other label is the informative text; the folder chooser is a "file chooser"
named by its title, holding a second "file chooser" (the widget proper) beside our message label
and its buttons.
"""

import os
import subprocess
import time

from waits import GONE_TIMEOUT, Failure, deadline_loop

pyatspi = None  # imported by load_pyatspi, once the session's environment is in place


def load_pyatspi():
    global pyatspi
    if pyatspi is None:
        try:
            import pyatspi as module
        except ImportError as error:
            raise Failure(f"{error}: use Debian's /usr/bin/python3 with python3-pyatspi and "
                          f"gir1.2-atspi-2.0 installed")
        pyatspi = module


def top_dialog(pid):
    """The showing top-level dialog of process `pid`, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    # Without a main loop the client's cache is never told of changes: it is dropped instead.
    try:
        desktop.clearCache()
    except Exception:
        pass
    for app in children(desktop):
        try:
            if app.get_process_id() != pid:
                continue
            app.clearCache()
        except Exception:
            continue
        for window in children(app):
            if role(window) in (pyatspi.ROLE_ALERT, pyatspi.ROLE_FILE_CHOOSER,
                                pyatspi.ROLE_DIALOG) and is_showing(window):
                return window
    return None


# --- reading the tree ----------------------------------------------------------------------------


def children(acc):
    found = []
    try:
        count = acc.childCount
    except Exception:
        return found
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            found.append(child)
    return found


def role(acc):
    try:
        return acc.getRole()
    except Exception:
        return None


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except Exception:
        return False


def is_showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING) and not has_state(acc, pyatspi.STATE_DEFUNCT)


def walk(acc, skip=None):
    """Every descendant of `acc` in tree order, without entering those `skip` says."""
    for child in children(acc):
        yield child
        if skip is None or not skip(child):
            yield from walk(child, skip)


def text_of(acc):
    try:
        return acc.queryText().getText(0, -1)
    except Exception:
        return acc.name or ""


def attributes(pairs):
    """A text attribute set, given as "name:value" strings, as a dict."""
    return dict(pair.split(":", 1) for pair in pairs if ":" in pair)


def is_bold(acc):
    """True when every character of a label is bold. Read per character: the attribute runs'
    offsets are not right for text beyond ASCII."""
    try:
        text = acc.queryText()
        count = text.characterCount
        return count > 0 and all(
            int(attributes(text.getAttributeRun(i, True)[0]).get("weight", "400")) >= 700
            for i in range(count))
    except Exception:
        return False


def x_position(acc):
    try:
        return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
    except Exception:
        return 0


def click(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "click":
            action.doAction(i)
            return
    raise Failure(f"“{acc.name}” has no click action")


def buttons_left_to_right(accs):
    return sorted((a for a in accs if role(a) == pyatspi.ROLE_PUSH_BUTTON and is_showing(a)),
                  key=x_position)


# --- a dialog ------------------------------------------------------------------------------------

ALERT_STYLES = {"Warning": "warning", "Information": "informational", "Error": "critical"}


class Dialog:
    """One dialog of a running program, read when it appeared.

    kind "alert" or "chooser"; title (the bold message, or the chooser's title); text (the
    informative text, or the chooser's message); buttons, left to right; default; style of an
    alert; folder a chooser shows; window_title from X; screenshot path; answer given."""

    def __init__(self, display, pid, acc, home):
        self.display = display
        self.pid = pid
        self.acc = acc
        self.home = home
        self.kind = "chooser" if role(acc) == pyatspi.ROLE_FILE_CHOOSER else "alert"
        self.window = None
        self.window_title = ""
        self.screenshot = None
        self.answer = None
        self.style = None
        self.folder = None
        self.bold_count = 0
        if self.kind == "alert":
            self._read_alert()
        else:
            self._read_chooser()
        self.buttons = [b.name for b in self._buttons]
        defaults = [b.name for b in self._buttons if has_state(b, pyatspi.STATE_IS_DEFAULT)]
        self.default = defaults[0] if defaults else None

    def complete(self):
        """Whether all of the dialog was there to read: its contents come just after it."""
        return bool(self.buttons) and (self.kind == "alert" or self.folder is not None)

    def _read_alert(self):
        labels = [a for a in walk(self.acc) if role(a) == pyatspi.ROLE_LABEL and is_showing(a)]
        bold = [a for a in labels if is_bold(a)]
        self.style = ALERT_STYLES.get(self.acc.name, self.acc.name)
        self.title = text_of(bold[0]) if bold else ""
        self.bold_count = len(bold)
        self.text = "\n".join(text_of(a) for a in labels if a not in bold)
        self._buttons = buttons_left_to_right(walk(self.acc))

    def _read_chooser(self):
        self.title = self.acc.name
        inner = [a for a in walk(self.acc) if role(a) == pyatspi.ROLE_FILE_CHOOSER]
        self._widget = inner[0] if inner else self.acc
        outside = list(walk(self.acc, skip=lambda a: role(a) == pyatspi.ROLE_FILE_CHOOSER))
        self.text = "\n".join(text_of(a) for a in outside
                              if role(a) == pyatspi.ROLE_LABEL and is_showing(a))
        self._buttons = buttons_left_to_right(outside)
        self.folder = self._shown_folder()

    def _shown_folder(self):
        """The folder the chooser shows, from its path bar: the toggles come deepest first, the
        checked one is the current folder and the ones after it are its parents."""
        for up in walk(self._widget):
            if role(up) == pyatspi.ROLE_PUSH_BUTTON and up.name == "Up Path":
                toggles = [t for t in children(up.parent) if role(t) == pyatspi.ROLE_TOGGLE_BUTTON]
                checked = [i for i, t in enumerate(toggles) if has_state(t, pyatspi.STATE_CHECKED)]
                if not checked:
                    return None
                names = [t.name for t in toggles[checked[0]:]][::-1]
                if names[0] == "File System Root":
                    return "/" + "/".join(names[1:])
                # A path bar that starts at the home folder shows it as its first button.
                return os.path.join(self.home, *names[1:])
        return None

    def describe(self):
        if self.kind == "alert":
            return (f"alert [{self.style}] “{self.title}” — {self.text!r} "
                    f"buttons {self.buttons} (default {self.default})")
        return (f"folder picker “{self.title}” — {self.text!r} buttons {self.buttons} "
                f"in {self.folder}")

    # Answering.

    def press(self, label):
        self.answer = label
        click(self._button(label))
        self._wait_gone()

    def choose_folder(self, path, confirm):
        """Types `path` into the chooser's location entry, as a user who goes elsewhere would,
        then presses `confirm`."""
        entry = self._location_entry()
        if entry is None:
            self._key("ctrl+l")
            for _ in deadline_loop(GONE_TIMEOUT, "the folder picker's location entry"):
                entry = self._location_entry()
                if entry is not None:
                    break
        entry.queryEditableText().setTextContents(path)
        for _ in deadline_loop(GONE_TIMEOUT, "the location entry to take the path"):
            if text_of(entry) == path:
                break
        self.answer = f"{confirm} in {path}"
        click(self._button(confirm))
        self._wait_gone()

    def wait_closed(self, timeout):
        """Waits for someone else (a person at the display) to answer the dialog."""
        self._wait_gone(timeout)

    def _button(self, label):
        for button in self._buttons:
            if button.name == label:
                return button
        raise Failure(f"no button “{label}” in {self.describe()}")

    def _location_entry(self):
        for a in walk(self._widget):
            if role(a) == pyatspi.ROLE_TEXT and is_showing(a) and \
                    has_state(a, pyatspi.STATE_EDITABLE):
                return a
        return None

    def _key(self, keys):
        subprocess.run(["xdotool", "key", "--window", str(self.window or ""), keys],
                       env=dict(os.environ, DISPLAY=self.display), timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _wait_gone(self, timeout=GONE_TIMEOUT):
        for _ in deadline_loop(timeout, f"“{self.title}” to close"):
            # Looking the dialog up again drops what the client cached of it.
            if top_dialog(self.pid) is None or not is_showing(self.acc):
                return

    # The picture.

    def take_screenshot(self, path):
        """Saves the dialog's window as PNG once it is mapped and its picture is steady."""
        env = dict(os.environ, DISPLAY=self.display)
        for _ in deadline_loop(GONE_TIMEOUT, f"a window of “{self.title}”"):
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                                 env=env, capture_output=True, text=True, timeout=10).stdout.split()
            if ids:
                self.window = ids[-1]
                break
        self.window_title = subprocess.run(["xdotool", "getwindowname", self.window], env=env,
                                           capture_output=True, text=True,
                                           timeout=10).stdout.strip()
        previous = None
        for _ in range(12):
            frame = subprocess.run(["import", "-window", self.window, "ppm:-"], env=env,
                                   capture_output=True, timeout=20).stdout
            if frame and frame == previous:
                break
            previous = frame
            time.sleep(0.08)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["convert", "ppm:-", "png:" + path], input=previous, check=True, timeout=20)
        self.screenshot = path
