"""A small reader of PE images for the image checks: headers, sections, imports, resources,
the execution level of the manifest and the certificate table."""
import re
import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeError(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        count = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.kind = {0x10B: "pe32", 0x20B: "pe32+"}.get(self.magic, hex(self.magic))
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(count):
            s = opt + optional_size + 40 * i
            name = data[s:s + 8].rstrip(b"\0").decode()
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((name, vaddr, max(vsize, rawsize), rawptr, rawsize))

    def offset(self, rva):
        for _, vaddr, size, rawptr, _ in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise PeError("rva %x outside every section" % rva)

    def imports(self):
        dlls = []
        rva = self.directories[1][0]
        if rva == 0:
            return dlls
        at = self.offset(rva)
        while True:
            name_rva = struct.unpack_from("<I", self.data, at + 12)[0]
            if name_rva == 0:
                return dlls
            start = self.offset(name_rva)
            dlls.append(self.data[start:self.data.index(b"\0", start)].decode().lower())
            at += 20

    def resources(self, kind):
        """The data of every resource of that type, in directory order: [(id, bytes)]."""
        rva = self.directories[2][0]
        if rva == 0:
            return []
        base = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield name, target

        found = []
        for type_id, type_target in entries(0):
            if type_id != kind or not type_target & 0x80000000:
                continue
            for name_id, name_target in entries(type_target & 0x7FFFFFFF):
                for _, leaf in entries(name_target & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.append((name_id, self.data[start:start + size]))
        return found

    def execution_level(self):
        manifests = self.resources(RT_MANIFEST)
        if not manifests:
            return None
        text = manifests[0][1].decode("utf-8", "replace")
        match = re.search(r'requestedExecutionLevel\s+level="([^"]+)"', text)
        return match.group(1) if match else None

    def manifest_text(self):
        manifests = self.resources(RT_MANIFEST)
        return manifests[0][1].decode("utf-8", "replace") if manifests else ""

    def certificate_table(self):
        """(file offset, size) of the certificate table, or None."""
        offset, size = self.directories[4]
        return (offset, size) if size else None


def load(path):
    with open(path, "rb") as f:
        return Pe(f.read())
