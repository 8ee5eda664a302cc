#!/usr/bin/python3
"""Runs the installer and then the uninstaller in real dialogs, in a sandbox home that holds the
simulated Word, photographs every dialog and says what each program did.

On a display given with --display (a person answers each dialog there), else on a private virtual
display where each dialog is answered as a user would: an alert with its default button, the
folder picker with its confirm button.

    dbus-run-session -- /usr/bin/python3 tools/demo.py --installer X --uninstaller Y \
        --word WORD_BUNDLE --out DIR [--display D] [--word-state first-start|closed|running|none]

tools/demo.sh builds everything and runs this.
"""

import argparse
import glob
import os
import plistlib
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
import sandbox as sandboxes  # noqa: E402
from waits import Failure  # noqa: E402

WORD_STATES = {
    # name: (VeloquinFolderDelay, Documents folder made beforehand, running beforehand)
    "first-start": ("2", False, False),
    "closed": ("0", True, False),
    "running": ("0", True, True),
}
DIALOG_WAIT = 25  # seconds: the installer may wait 15 s for Word's first start
PERSON_WAIT = 600  # seconds for a person to answer a dialog
MAX_DIALOGS = 10


def run_program(desk, name, executable, sandbox, out, number, interactive, say):
    """Runs one program to its end; returns its record and the next screenshot number."""
    before = sandbox.snapshot()
    starts = len(sandbox.word_starts())
    run = desktop.ProgramRun(desk, executable, sandbox, os.path.join(out, "screenshots"),
                             os.path.join(out, f"{name}-output.txt"), number)
    record = {"name": name, "executable": executable, "dialogs": [], "status": None}
    say(f"{name}: started")
    try:
        for _ in range(MAX_DIALOGS):
            dialog = run.next_dialog(DIALOG_WAIT)
            if dialog is None:
                break
            say(f"  {dialog.describe()}")
            if interactive:
                say("  waiting for you to answer it ...")
                dialog.wait_closed(PERSON_WAIT)
                dialog.answer = "answered at the display"
            elif dialog.kind == "alert":
                dialog.press(dialog.default or dialog.buttons[0])
            else:
                dialog.press(dialog.default or dialog.buttons[-1])
            say(f"    -> {dialog.answer}")
            record["dialogs"].append(dialog)
        else:
            raise Failure(f"more than {MAX_DIALOGS} dialogs")
        record["status"] = run.status
    finally:
        run.stop()
    record["changes"] = sandboxes.changes(before, sandbox.snapshot())
    # A Word it opened logs its start a moment after being started.
    for _ in range(20):
        if len(sandbox.word_starts()) > starts or record["status"] is None:
            break
        time.sleep(0.05)
    record["word_started"] = len(sandbox.word_starts()) - starts
    record["word_running"] = bool(sandbox.word_processes())
    record["links_left"] = sandbox.links_left()
    say(f"{name}: exit status {record['status']}")
    return record, number + len(run.dialogs)


def shown_path(path):
    relative = os.path.relpath(path, os.getcwd())
    return path if relative.startswith("..") else relative


def settings_entries(path):
    """Each setting of a property-list file, with its type."""
    try:
        with open(path, "rb") as f:
            settings = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException) as error:
        return [f"(unreadable: {error})"]
    entries = []
    for key, value in sorted(settings.items()):
        if isinstance(value, bytes):
            entries.append(f"{key}: data, {len(value)} bytes")
        elif isinstance(value, float):
            entries.append(f"{key}: real, {value:.3f}")
        else:
            entries.append(f"{key}: {type(value).__name__}, {value!r}")
    return entries


def summary(records, sandbox, out, mode):
    lines = [f"Demo on {mode}; sandbox home {sandbox.home}", ""]
    for record in records:
        lines.append(f"{record['name']} ({record['executable']})")
        for i, dialog in enumerate(record["dialogs"], 1):
            kind = "folder picker" if dialog.kind == "chooser" else f"{dialog.style} alert"
            lines.append(f"  {i}. {kind} “{dialog.title}” (window title “{dialog.window_title}”)")
            for text_line in dialog.text.splitlines():
                if text_line.strip():
                    lines.append(f"       {text_line}")
            if dialog.kind == "chooser":
                lines.append(f"       starts in {dialog.folder}")
            lines.append(f"       buttons: {' | '.join(dialog.buttons)}   -> {dialog.answer}")
            lines.append(f"       screenshot: {shown_path(dialog.screenshot)}")
        if not record["dialogs"]:
            lines.append("  no dialog")
        lines.append(f"  exit status: {record['status']}")
        lines.append(f"  simulated Word started by it: {record['word_started']} time(s); "
                     f"running afterwards: {'yes' if record['word_running'] else 'no'}")
        if record["links_left"]:
            lines.append(f"  folder links left in TMPDIR: {', '.join(record['links_left'])}")
        marks = {"added": "+", "removed": "-", "changed": "~"}
        changed = [(marks[kind], path) for kind, paths in record["changes"].items()
                   for path in paths]
        lines.append("  on disk, under the sandbox home:" + ("" if changed else " no change"))
        for mark, path in sorted(changed, key=lambda item: item[1]):
            lines.append(f"     {mark} {path}")
            if mark != "-" and path.startswith(sandboxes.PREFERENCES + "/") \
                    and path.endswith(".plist"):
                lines += [f"         {entry}" for entry in settings_entries(sandbox.path(path))]
        lines.append("")
    text = "\n".join(lines)
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write(text + "\n")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--uninstaller", required=True)
    parser.add_argument("--word", required=True, help="the simulated Word bundle")
    parser.add_argument("--out", required=True)
    parser.add_argument("--display", default="", help="a display where a person answers")
    parser.add_argument("--word-state", choices=sorted(WORD_STATES) + ["none"],
                        default="first-start", help="the simulated Word before the installer runs")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    # Only what an earlier demo left here goes.
    old_ones = ["screenshots", "session", "summary.txt"] \
        + glob.glob(os.path.join(out, "sandbox-*")) + glob.glob(os.path.join(out, "*-output.txt"))
    for old in old_ones:
        path = os.path.join(out, old)
        if os.path.isdir(path):
            shutil.rmtree(path, ignore_errors=True)
        elif os.path.exists(path):
            os.remove(path)

    interactive = bool(args.display) and desktop.display_works(args.display)
    mode = f"your display {args.display}" if interactive else "a private virtual display"

    def say(line):
        print(line, flush=True)

    say(f"Running on {mode}." + (" Please answer each dialog as you like." if interactive else ""))
    records = []
    display = args.display if interactive else None
    with desktop.Desktop(os.path.join(out, "session"), display) as desk:
        sandbox = sandboxes.Sandbox(out, "sandbox")
        try:
            if args.word_state != "none":
                delay, folder, running = WORD_STATES[args.word_state]
                sandbox.add_word(os.path.abspath(args.word), delay, folder)
                if running:
                    sandbox.start_word()
            number = 1
            for name, executable in (("installer", args.installer),
                                     ("uninstaller", args.uninstaller)):
                record, number = run_program(desk, name, os.path.abspath(executable), sandbox,
                                             out, number, interactive, say)
                records.append(record)
        finally:
            stopped = sandbox.stop_processes()
            if stopped:
                say(f"stopped the simulated Word ({len(stopped)} process(es))")
    say("")
    say(summary(records, sandbox, out, mode))
    say(f"Screenshots in {os.path.join(out, 'screenshots')}; this summary in "
        f"{os.path.join(out, 'summary.txt')}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"demo stopped: {failure}", file=sys.stderr)
        sys.exit(1)
