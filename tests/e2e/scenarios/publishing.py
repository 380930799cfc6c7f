"""The publisher's path: the packed program, signed afterwards, runs in place from end to end. The
signature's certificate table then ends the file, so the launcher finds its package only by its
search; the runner also checks that the packer still verifies the signed program."""

from run_mode import REPORT, VIEWER_WINDOW, WORK, items, run

SCENARIOS = [
    run("signed_run_in_place", items(), windows=[VIEWER_WINDOW], sign=True,
        files={REPORT: {"contains": ["decoded=yes", "folder=" + WORK]}}),
]
