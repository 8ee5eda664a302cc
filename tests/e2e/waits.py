"""Bounded waits: nothing in the end-to-end driver waits without a limit."""

import time

APPEAR_TIMEOUT = 8.0  # seconds for a dialog to appear or the program to end
GONE_TIMEOUT = 5.0  # seconds for an answered dialog to close, a started program to show up
POLL = 0.05


class Failure(Exception):
    """Something the programs did that a user would not expect, or a wait that ran out."""


def deadline_loop(seconds, what):
    """Yields until `seconds` have passed, then raises Failure naming `what`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        yield
        time.sleep(POLL)
    raise Failure(f"timed out after {seconds:g} s waiting for {what}")


def process_alive(pid):
    """True while `pid` runs (a zombie does not)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
