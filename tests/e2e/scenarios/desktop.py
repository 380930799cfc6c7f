# -*- coding: utf-8 -*-
"""Real desktops: user folders whose names the ANSI code page cannot express (a CJK temporary
folder, a CJK folder the package is started from, a CJK Start-menu Programs folder), two runs
started at once, and a temporary folder that is not there."""

from common import box, contracts, directx, step
from run_mode import REPORT, VIEWER_WINDOW, items as run_items
import folder_install

ENVIRONMENT = r"HKCU\Environment"
# Characters outside code page 1252, the test prefix's ANSI code page.
CJK_TEMP = "C:\\users\\root\\\u4e34\u65f6\u6587\u4ef6"
CJK_DOWNLOADS = "C:\\users\\root\\\u4e0b\u8f7d"
CJK_START_MENU = "C:\\users\\root\\\u5f00\u59cb\u83dc\u5355"
CJK_PROGRAMS = CJK_START_MENU + "\\Programs"
USER_SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
MISSING_TEMP = r"C:\no such folder\Temp"
# Stands in the temporary folders until the runs are over: the checks see whether the launcher
# left anything beside it.
PLACEHOLDER = "placeholder.txt"

# The message of a temporary folder in which no work folder can be made (deploy/DeployJob.h).
NO_WORK_FOLDER = box("No work folder can be made in the temporary folder\n\n" + MISSING_TEMP
                     + "\\\n\nPlease make sure that the folder named by TEMP and TMP exists "
                     "and can be written to.", "Error", icon="error")


def temp_at(folder):
    return [{"op": "set", "key": ENVIRONMENT, "value": name, "data": folder,
             "type": "REG_EXPAND_SZ"} for name in ("TEMP", "TMP")]


def run(name, package=None, registry=(), **extra):
    s = {"name": name, "manifest": {"items": package or run_items()},
         "registry": [directx("4.09.00.0904")] + list(registry), "timeout_ms": 60000}
    s.update(extra)
    return s


def nothing_left_in(folder):
    """The temporary folder holds its placeholder only: no work folder, no lock file."""
    return {folder + "\\" + PLACEHOLDER: {"content": "x"},
            folder + "\\Orvane0": {"exists": False}, folder + "\\Orvane0.lock": {"exists": False},
            folder + "\\Orvane1": {"exists": False}, folder + "\\Orvane1.lock": {"exists": False}}


SCENARIOS = [
    # The temporary folder arrives in its short form: the viewer runs from there, and the folder
    # is empty again afterwards.
    run("desktop_temp_in_cjk_folder", registry=temp_at(CJK_TEMP),
        prepare_files={CJK_TEMP + "\\" + PLACEHOLDER: "x"},
        expect={"exit_code": 0, "message_boxes": [], "windows": [VIEWER_WINDOW],
                "files": dict(nothing_left_in(CJK_TEMP),
                              **{REPORT: {"contains": ["decoded=yes", "files=15"]}})}),
    # Started from a folder the code page cannot name (a user's downloads): the program opens
    # its own file through the short form and the project runs. The driver starts programs by
    # their ANSI names, so a batch file finds the folder (by the marker in it) and starts the
    # copy there by its full wide name; the first run, from C:\test, is an ordinary one.
    run("desktop_started_from_cjk_folder",
        prepare_files={CJK_DOWNLOADS + "\\marker.txt": "x",
                       r"C:\test\from_downloads.bat":
                           "@for /d %%d in (C:\\users\\root\\*) do @if exist \"%%d\\marker.txt\" "
                           "copy /y C:\\test\\setup.exe \"%%d\\setup.exe\" >nul\r\n"
                           "@for /d %%d in (C:\\users\\root\\*) do @if exist \"%%d\\setup.exe\" "
                           "start \"\" /wait \"%%d\\setup.exe\"\r\n"},
        expect={"exit_code": 0, "message_boxes": [], "windows": [VIEWER_WINDOW], "temp": []},
        then=[{"program": r"C:\windows\system32\cmd.exe",
               "args": ["/c", r"C:\test\from_downloads.bat"],
               "prepare_files": {REPORT: "not run"},
               "wait_children": True, "timeout_ms": 60000,
               "expect": {"exit_code": 0, "message_boxes": [], "windows": [VIEWER_WINDOW],
                          "only_these_windows": False,
                          "files": {CJK_DOWNLOADS + "\\setup.exe": {"exists": True},
                                    REPORT: {"contains": "decoded=yes"}}}}]),
    # Two double-clicks at once: each run holds its own work folder, both viewers run, and
    # nothing is left. The batch file starts the second run while the first is starting.
    run("desktop_two_runs_at_once",
        prepare_files={r"C:\test\two.bat": "@start \"\" C:\\test\\setup.exe\r\n"
                                            "@C:\\test\\setup.exe\r\n"},
        expect={"exit_code": 0, "message_boxes": [], "windows": [VIEWER_WINDOW], "temp": []},
        then=[{"program": r"C:\windows\system32\cmd.exe", "args": ["/c", r"C:\test\two.bat"],
               "prepare_files": {REPORT: "not run"},
               "wait_children": True, "timeout_ms": 60000,
               "expect": {"exit_code": 0, "message_boxes": [],
                          "windows": [VIEWER_WINDOW, VIEWER_WINDOW],
                          "only_these_windows": False,
                          "files": {REPORT: {"contains": "decoded=yes"}}}}]),
    # TEMP and TMP name a folder that is not there: one clear message, at once, and nothing made.
    run("desktop_temp_missing", registry=temp_at(MISSING_TEMP),
        expect={"exit_code": 0, "message_boxes": [NO_WORK_FOLDER], "windows": [],
                "drive_c_unchanged": True,
                "files": {r"C:\no such folder": {"exists": False}, REPORT: {"exists": False}}}),
    # A folder installation whose Start-menu Programs folder has a CJK name: the links are made
    # there, through the folder's short form.
    dict(folder_install.install(
        "desktop_programs_in_cjk_folder", folder_install.items(),
        [step(folder_install.OPTIONS, [{"do": "click", "text": "Install"}]),
         step({"text": folder_install.SUCCESS["text"]}, [{"do": "click", "text": "OK"}])],
        boxes=[folder_install.SUCCESS], windows=[folder_install.OPTIONS_WINDOW],
        optional_windows=[folder_install.PROGRESS_WINDOW],
        files=folder_install.installed_files(folder_install.DEFAULT_FOLDER),
        links={CJK_PROGRAMS + folder_install.SHORTCUT + ".lnk": {
            "target": folder_install.VIEWER,
            "arguments": contracts.kStartProject, "working_dir": folder_install.DEFAULT_FOLDER,
            "description": "Orvane Project Link"},
            CJK_PROGRAMS + folder_install.SHORTCUT + " Uninstall.lnk": {
            "target": folder_install.UNINSTALLER, "arguments": None,
            "working_dir": folder_install.DEFAULT_FOLDER,
            "description": "Orvane Uninstall Link"}}),
         registry=[directx("4.09.00.0904"),
                   {"op": "set", "key": USER_SHELL_FOLDERS, "value": "Programs",
                    "data": CJK_PROGRAMS, "type": "REG_EXPAND_SZ"},
                   {"op": "set", "key": SHELL_FOLDERS, "value": "Programs",
                    "data": CJK_PROGRAMS}],
         prepare_files={CJK_PROGRAMS + "\\" + PLACEHOLDER: "x"}),
]
