"""Flat installer packages for tests: a xar archive and the cpio archives in it, byte by byte.

A xar archive is a 28-byte big-endian header ("xar!", header size, version, the table of
contents' packed and unpacked sizes, checksum kind), the table of contents (XML, zlib), then
the heap that the table's <data> elements point into.
"""

import gzip
import struct
import zlib
from xml.sax.saxutils import escape

FILE, FOLDER, LINK = 0o100000, 0o040000, 0o120000


def cpio(entries, kind="newc"):
    """entries: (name, mode, data); a link's data is its target, a folder's is empty.
    Entries that add a fourth item, an inode number, are hard links of one file, whose data
    only the last of them carries, as cpio writes it."""
    out = b""
    for number, entry in enumerate(entries + [("TRAILER!!!", 0, b"")], start=1):
        name, mode, data = entry[:3]
        inode = entry[3] if len(entry) > 3 else number
        same = [e for e in entries if len(e) > 3 and e[3] == inode]
        links = len(same) or 1
        if same and same[-1] is not entry:
            data = b""
        name = name.encode() + b"\0"
        if kind == "newc":
            fields = [inode, mode, 0, 0, links, 0, len(data), 0, 0, 0, 0, len(name), 0]
            header = b"070701" + b"".join(b"%08X" % f for f in fields) + name
            out += header + b"\0" * (-len(header) % 4) + data + b"\0" * (-len(data) % 4)
        else:
            fields = (0, inode, mode, 0, 0, links, 0, 0, len(name), len(data))
            out += b"070707" + b"%06o%06o%06o%06o%06o%06o%06o%011o%06o%011o" % fields + name + data
    return out


def payload(entries, kind="newc", compressed=True):
    data = cpio(entries, kind)
    return gzip.compress(data) if compressed else data


def xar(tree):
    """tree: (name, bytes) for a file, (name, [children]) for a folder."""
    heap = bytearray()
    numbers = iter(range(1, 1 << 30))

    def toc(nodes):
        text = ""
        for name, content in nodes:
            text += '<file id="%d"><name>%s</name>' % (next(numbers), escape(name))
            if isinstance(content, list):
                text += "<type>directory</type><mode>0755</mode>" + toc(content)
            else:
                text += ("<type>file</type><mode>0644</mode><data><length>%d</length><offset>%d</offset>"
                         '<size>%d</size><encoding style="application/octet-stream"/></data>'
                         % (len(content), len(heap), len(content)))
                heap.extend(content)
            text += "</file>"
        return text

    xml = ('<?xml version="1.0" encoding="UTF-8"?><xar><toc>%s</toc></xar>' % toc(tree)).encode()
    packed = zlib.compress(xml)
    return struct.pack(">4sHHQQI", b"xar!", 28, 1, len(packed), len(xml), 0) + packed + bytes(heap)


def product(components, distribution=b"<installer-gui-script minSpecVersion='1'/>"):
    """components: {"App.pkg": {"Payload": bytes, "Scripts": bytes}}, each a component's files."""
    tree = [("Distribution", distribution)]
    for name, files in components.items():
        files = dict({"PackageInfo": b"<pkg-info/>", "Bom": b"BOMStore"}, **files)
        tree.append((name, sorted(files.items())))
    return xar(tree)
