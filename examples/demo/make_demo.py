#!/usr/bin/env python3
"""Writes the packer manifest of the demo project: the kit's viewer, engine, channels and
runtime in the zlib form, the start project as an engine container, and the content files."""
import argparse
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import contracts  # noqa: E402  (the item names, read from the launcher's headers)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kit", required=True, help="folder with the kit's built programs")
    parser.add_argument("--out", required=True, help="folder for the manifest and its files")
    parser.add_argument("--project-type", type=int, default=1)
    args = parser.parse_args()

    project = os.path.join(HERE, "project")
    out = os.path.abspath(args.out)
    files = os.path.join(out, "files")
    shutil.rmtree(files, ignore_errors=True)
    shutil.copytree(project, os.path.join(files, "project"))
    for name in os.listdir(args.kit):
        shutil.copy2(os.path.join(args.kit, name), os.path.join(files, name))

    items = [
        {"name": "ProjectType", "number": args.project_type},
        {"name": "CheckDx8", "flag": 0},
        {"name": "RunAfterInstall", "flag": 0},
        {"name": "InstallPath", "text": "C:\\Games\\Orvane Demo"},
        {"name": "ShortCutName", "text": "\\Orvane Demo\\Orvane Demo"},
        {"name": "ProjectName", "text": "Orvane Demo"},
        {"name": contracts.kViewer, "file": "files/" + contracts.kViewer, "form": "zlib"},
    ]
    for item, built in contracts.runtime_libraries():
        items.append({"name": item, "file": "files/" + built, "form": "zlib"})
    items.append({"name": contracts.kStartProject, "file": "files/project/start.txt",
                  "form": "tmkf"})
    if os.path.exists(os.path.join(files, contracts.kUninstaller)):
        items.append({"name": contracts.kUninstaller, "file": "files/" + contracts.kUninstaller,
                      "form": "zlib"})

    # The project's own channel and the library it needs go through the engine's loader.
    channels = ["\\channels\\DemoSky.dll"]
    channel_dlls = ["\\3rd\\DemoMath.dll"]
    content = []
    for root, _, names in os.walk(os.path.join(project, "data")):
        for name in sorted(names):
            rel = os.path.relpath(os.path.join(root, name), project).replace("/", "\\")
            content.append("\\" + rel)
    items += [
        {"category": "CHANNELINFO", "list": "ChannelItemNameID", "count": "ChannelCount",
         "names": channels},
        {"category": "CHANNELINFO", "list": "ChannelDLLItemNameID", "count": "ChannelDLLCount",
         "names": channel_dlls},
        {"category": "FILEINFO", "list": "ItemNameID", "count": "FileCount", "names": content},
    ]
    items.append({"name": channels[0], "file": "files/Quillet.dll", "form": "tmkf"})
    items.append({"name": channel_dlls[0], "file": "files/msvcr71.dll", "form": "tmkf"})
    for name in content:
        items.append({"name": name, "file": "files/project/" + name[1:].replace("\\", "/"),
                      "form": "raw"})

    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump({"items": items}, f, indent=2)


if __name__ == "__main__":
    main()
