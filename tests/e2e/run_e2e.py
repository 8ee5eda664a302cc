#!/usr/bin/python3
"""End-to-end cases: the built installer and uninstaller bundles, run in real dialogs on a private
virtual display with a fresh sandbox home per case, each dialog read, photographed and answered as
a user would, then the exit status, the files, the settings and the processes checked.

    dbus-run-session -- /usr/bin/python3 run_e2e.py --installer INSTALLER_EXECUTABLE \
        --uninstaller UNINSTALLER_EXECUTABLE --word WORD_BUNDLE --out DIR

`-k NAME` runs only the cases whose name contains NAME. `--shard K/N` runs every Nth of them,
from the Kth on, on a display and in folders of its own (work-K, report-K.txt), so that N runs can
go side by side; screenshots and logs are named by case. Exit status 0 when every case passed.
"""

import argparse
import glob
import os
import plistlib
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import sandbox as sandboxes  # noqa: E402
from cases import CASES, INSTALLER_ID, PICKER_MESSAGE, Context, Picker, bundle_of  # noqa: E402
from sandbox import DOCUMENTS, LINK_PATTERN  # noqa: E402
from waits import APPEAR_TIMEOUT, GONE_TIMEOUT, POLL, Failure  # noqa: E402

CASE_LIMIT = 60  # seconds for a whole case, whatever it waits for


# --- running a case ------------------------------------------------------------------------------


class Runner:
    def __init__(self, desk, args, work):
        self.desk = desk
        self.work = work
        self.programs = {"installer": args.installer, "uninstaller": args.uninstaller}
        self.word = args.word
        self.out = args.out
        self.packaged_manifest = os.path.join(bundle_of(args.installer), "Contents", "Resources",
                                              "veloquin-word-addin.xml")

    def executable(self, sandbox, program):
        return self.programs.get(program) or os.path.join(sandbox.root, program)

    def run_case(self, case, log):
        """Runs one case; returns its problems (empty when it passed)."""
        sandbox = sandboxes.Sandbox(self.work, case.name)
        shots = os.path.join(self.out, "screenshots", case.name)
        shutil.rmtree(shots, ignore_errors=True)
        ctx = Context(case, sandbox, self.packaged_manifest)
        problems = []
        try:
            self.prepare(case, sandbox)
            number = 1
            for index, run in enumerate(case.runs):
                last = index == len(case.runs) - 1
                if run.before:
                    run.before(sandbox)
                before = sandbox.snapshot()
                starts = len(sandbox.word_starts())
                executable = self.executable(sandbox, run.program)
                log(f"  run {index + 1}: {os.path.basename(executable)}")
                program = desktop.ProgramRun(
                    self.desk, executable, sandbox, shots,
                    os.path.join(self.out, "logs", f"{case.name}-{index + 1}.txt"), number)
                try:
                    problems += self.drive(run, program, sandbox, bundle_name(executable), log)
                finally:
                    program.stop()
                number += len(program.dialogs)
                problems += self.after_run(case, run, program, sandbox, before, starts, last, log)
                ctx.settings_after.append(sandbox.settings(INSTALLER_ID))
                if problems:
                    break  # later runs would start from a wrong state
            if case.check and not problems:
                problems += case.check(ctx)
        except Failure as failure:
            problems.append(str(failure))
        finally:
            signal.alarm(0)  # the cleanup is not cut short
            sandbox.lift_immutable()
            stray = [exe for _, exe in sandbox.stop_processes()]
            if stray:
                log(f"  stopped at the end: {', '.join(os.path.basename(e) for e in stray)}")
            left = sandbox.processes()
            if left:
                problems.append(f"still running after the case: {left}")
        if problems:
            log(f"  sandbox kept: {sandbox.root}")
        else:
            sandbox.remove()
        return problems

    def prepare(self, case, sandbox):
        if case.word:
            sandbox.add_word(self.word, case.word.delay, case.word.folder, case.word.runnable)
            if case.word.running:
                sandbox.start_word()
        if case.setup:
            case.setup(sandbox, self.programs)

    def drive(self, run, program, sandbox, bundle_name, log):
        """Meets each expected dialog in turn and answers it; then waits for the exit."""
        problems = []
        for expected in run.dialogs:
            timeout = getattr(expected, "timeout", APPEAR_TIMEOUT)
            dialog = program.next_dialog(timeout)
            if dialog is None:
                problems.append(f"ended with status {program.status} instead of showing "
                                f"{describe_expected(expected)}")
                return problems
            log(f"    {dialog.describe()}  [{os.path.basename(dialog.screenshot)}]")
            problems += compare(expected, dialog, sandbox, bundle_name)
            if expected.press not in dialog.buttons:
                return problems  # the program is ended by the caller
            if getattr(expected, "while_shown", None):
                expected.while_shown(sandbox)
            if isinstance(expected, Picker) and expected.go_to:
                dialog.choose_folder(expected.go_to(sandbox), expected.press)
            else:
                dialog.press(expected.press)
            log(f"      pressed {dialog.answer}")
        try:
            status = program.wait()
        except Failure as failure:
            return problems + [str(failure)]
        log(f"    exit status {status}")
        if status != run.status:
            problems.append(f"exit status {status}, expected {run.status}")
        return problems

    def after_run(self, case, run, program, sandbox, before, starts, last, log):
        problems = []
        links = sandbox.links_left()
        if links:
            problems.append(f"folder links left in TMPDIR: {links}")
        others = [exe for pid, exe in sandbox.processes()
                  if not exe.startswith(sandbox.word_bundle() + "/")]
        if others:
            problems.append(f"processes left running: {others}")
        output = program.output()
        if "CRITICAL" in output:
            problems.append(f"GTK reported a critical fault: {output.strip()}")
        if not last:
            return problems
        # A Word the program opened logs its start a moment later.
        end = time.monotonic() + (GONE_TIMEOUT if case.word_starts else 0)
        while len(sandbox.word_starts()) - starts < case.word_starts and time.monotonic() < end:
            time.sleep(POLL)
        started = len(sandbox.word_starts()) - starts
        if started != case.word_starts:
            problems.append(f"the simulated Word was started {started} times, "
                            f"expected {case.word_starts}")
        running = bool(sandbox.word_processes())
        if running != case.word_running:
            problems.append("the simulated Word is " + ("running" if running else "not running"))
        diff = sandboxes.changes(before, sandbox.snapshot())
        log(f"    changes: {format_changes(diff)}")
        for kind, expected in (("added", case.added), ("removed", case.removed),
                               ("changed", case.changed)):
            if sorted(set(expected)) != diff[kind]:
                problems.append(f"{kind} {diff[kind]}, expected {sorted(set(expected))}")
        return problems


def bundle_name(executable):
    with open(os.path.join(bundle_of(executable), "Contents", "Info.plist"), "rb") as f:
        return plistlib.load(f).get("CFBundleName")


def describe_expected(expected):
    if isinstance(expected, Picker):
        return f"the folder picker “{expected.verb} Veloquin 引用助手”"
    return f"the alert “{expected.title}”"


def compare(expected, dialog, sandbox, bundle_name):
    """What differs between the dialog and the expectation."""
    problems = []

    def differ(what, got, want):
        if got != want:
            problems.append(f"{what}: {got!r}, expected {want!r}")

    if (dialog.kind == "chooser") != isinstance(expected, Picker):
        return [f"{dialog.describe()} instead of {describe_expected(expected)}"]
    if isinstance(expected, Picker):
        differ("picker title", dialog.title, f"{expected.verb} Veloquin 引用助手")
        differ("picker window title", dialog.window_title, f"{expected.verb} Veloquin 引用助手")
        differ("picker message", dialog.text, PICKER_MESSAGE.format(expected.verb))
        differ("picker buttons", dialog.buttons, ["取消", expected.verb])
        differ("picker default button", dialog.default, expected.verb)
        folder = dialog.folder or ""
        if os.path.dirname(folder) != sandbox.tmp or \
                not LINK_PATTERN.match(os.path.basename(folder)):
            problems.append(f"the picker starts in {folder}, not in a link in TMPDIR")
        elif os.path.realpath(folder) != os.path.realpath(sandbox.path(DOCUMENTS)):
            problems.append(f"the picker's link {folder} leads to {os.path.realpath(folder)}, "
                            f"not to Word's Documents folder")
        return problems

    differ("title", dialog.title, expected.title)
    differ("bold labels", dialog.bold_count, 1)
    differ("style", dialog.style, expected.style)
    differ("buttons", dialog.buttons, expected.buttons)
    differ("default button", dialog.default, dialog.buttons[0] if dialog.buttons else None)
    differ("window title", dialog.window_title, bundle_name)
    if expected.text is not None:
        differ("text", dialog.text, expected.text)
    for piece in expected.contains:
        if callable(piece):
            piece = piece(sandbox)
        if piece not in dialog.text:
            problems.append(f"text {dialog.text!r} lacks {piece!r}")
    return problems


def format_changes(diff):
    parts = [f"{kind} {', '.join(paths)}" for kind, paths in diff.items() if paths]
    return "; ".join(parts) if parts else "none"


# --- main ----------------------------------------------------------------------------------------


def shard(text):
    """The --shard argument "K/N", 1 <= K <= N, as (K, N)."""
    try:
        number, count = (int(part) for part in text.split("/"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not K/N") from None
    if not 1 <= number <= count:
        raise argparse.ArgumentTypeError(f"{text!r}: K must be from 1 to N")
    return number, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--installer", required=True, help="the installer bundle's executable")
    parser.add_argument("--uninstaller", required=True, help="the uninstaller bundle's executable")
    parser.add_argument("--word", required=True, help="the simulated Word bundle")
    parser.add_argument("--out", required=True, help="where screenshots, logs and sandboxes go")
    parser.add_argument("-k", dest="select", default="", help="only cases whose name has this")
    parser.add_argument("--shard", type=shard, default=(1, 1), metavar="K/N",
                        help="only every Nth case, from the Kth on")
    args = parser.parse_args()
    args.installer, args.uninstaller, args.word, args.out = map(
        os.path.abspath, (args.installer, args.uninstaller, args.word, args.out))

    number, count = args.shard
    cases = [c for c in CASES if args.select in c.name][number - 1::count]
    if not cases:
        where = f" in shard {number}/{count}" if count > 1 else ""
        print(f"no case matches {args.select!r}{where}")
        return 2
    suffix = f"-{number}" if count > 1 else ""
    work = os.path.join(args.out, "work" + suffix)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.makedirs(os.path.join(args.out, "logs"), exist_ok=True)
    for case in cases:
        for old in glob.glob(os.path.join(args.out, "logs", glob.escape(case.name) + "-*.txt")):
            os.remove(old)
    report = open(os.path.join(args.out, f"report{suffix}.txt"), "w")

    def log(line):
        print(line, flush=True)
        report.write(line + "\n")

    def on_signal(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")

    def on_alarm(signum, frame):
        raise Failure(f"the case took more than {CASE_LIMIT} s")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGALRM, on_alarm)
    failed = []
    started = time.monotonic()
    session = os.path.join(work, "session")
    desk = desktop.Desktop(session)
    try:
        desk.start()
    except Failure as failure:
        desk.close()
        log(f"cannot start the desktop: {failure}")
        return 1
    try:
        log(f"display {desk.display}")
        runner = Runner(desk, args, work)
        for case in cases:
            log(f"{case.name}")
            case_started = time.monotonic()
            signal.alarm(CASE_LIMIT)
            try:
                problems = runner.run_case(case, log)
            finally:
                signal.alarm(0)
            verdict = "ok" if not problems else "FAILED"
            log(f"  {verdict} ({time.monotonic() - case_started:.1f} s)")
            for problem in problems:
                log(f"  - {problem}")
            if problems:
                failed.append(case.name)
    finally:
        desk.close()
    log(f"{len(cases) - len(failed)} of {len(cases)} cases passed in "
        f"{time.monotonic() - started:.1f} s"
        + (f"; failed: {', '.join(failed)}" if failed else ""))
    report.close()
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
