"""The constants the programs share, read from the C++ headers that define them.

The Python side (the Wine scenarios, the demo, the benchmarks) builds packages and checks
installations by the same item names, registry keys, record tags and control ids as the
launcher, the packer and the kit. Reading them here from the one header each keeps it from
holding a copy that drifts. The headers keep one constant per statement in these forms:

    inline constexpr const char* kName = "text";     (a string, possibly wrapped after "=")
    inline constexpr const char* kName[] = {"a", "b"};
    inline constexpr RuntimeFile kRuntimeFiles[] = {{kEngine, true}, {"x.dll", true}};
    #define NAME 1000   /   #define NAME "text"

Constants keep their C++ names (kViewer, ORV_ID_PATH); RUNTIME_FILES lists (name, decode).
"""

import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADERS = ["package/RuntimeItems.h", "install/RegistryNames.h", "install/RecordNames.h",
           "ui/DialogIds.h"]

_STRING = r'"(?:[^"\\]|\\.)*"'
_TEXT = re.compile(r'inline constexpr const char\* (k\w+)\s*=\s*(' + _STRING + r')\s*;')
_LIST = re.compile(r'inline constexpr const char\* (k\w+)\[\]\s*=\s*\{([^}]*)\}\s*;')
_RUNTIME = re.compile(r'inline constexpr RuntimeFile kRuntimeFiles\[\]\s*=\s*\{(.*?)\};', re.S)
_RUNTIME_ENTRY = re.compile(r'\{\s*(' + _STRING + r'|k\w+)\s*,\s*(true|false)\s*\}')
_DECLARED = re.compile(r'^inline constexpr (?!auto\b)[\w\s*]+?\b(k\w+)\s*(?:\[\])?\s*=', re.M)
_DEFINE = re.compile(r'^#define (\w+) (' + _STRING + r'|-?\d+)\s*$', re.M)


def _unquote(literal):
    """The text of a C string literal (only \\\\ and \\" occur in the headers)."""
    return re.sub(r'\\(.)', r'\1', literal[1:-1])


def _read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def load():
    """{name: value} over all headers, plus RUNTIME_FILES."""
    values = {}
    for header in HEADERS:
        text = _read(header)
        for name, literal in _TEXT.findall(text):
            values[name] = _unquote(literal)
        for name, body in _LIST.findall(text):
            values[name] = [_unquote(s) for s in re.findall(_STRING, body)]
        for name, value in _DEFINE.findall(text):
            values[name] = _unquote(value) if value.startswith('"') else int(value)
        runtime = _RUNTIME.search(text)
        if runtime:
            entries = _RUNTIME_ENTRY.findall(runtime.group(1))
            values["RUNTIME_FILES"] = [
                (_unquote(n) if n.startswith('"') else values[n], decode == "true")
                for n, decode in entries]
            values["kRuntimeFiles"] = values["RUNTIME_FILES"]
        unread = [n for n in _DECLARED.findall(text) if n not in values]
        if unread:
            raise ValueError("%s: %s not in a form this reader knows" % (header, ", ".join(unread)))
    return values


globals().update(load())


def runtime_libraries():
    """(item name, file name in the kit's build folder) of each library of the runtime list,
    the engine first: the kit's build leaves them all in one folder."""
    return [(name, name.rsplit("\\", 1)[-1]) for name, decode in RUNTIME_FILES if decode]


if __name__ == "__main__":
    # Run by ctest: every header holds its constants in a form this reader knows.
    print("%d constants read from %s" % (len(load()), ", ".join(HEADERS)))
