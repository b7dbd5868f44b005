#!/usr/bin/python3
"""Reads each DXF file named on the command line with ezdxf, audits it and
prints one JSON line per file: errors and fixes of the audit, warnings that
the reader logged, or the reason it could not be read."""
import json
import logging
import sys

import ezdxf


class Collect(logging.Handler):
    def __init__(self):
        super().__init__(level=logging.WARNING)
        self.messages = []

    def emit(self, record):
        self.messages.append(record.getMessage())


def audit(path, collect):
    collect.messages = []
    try:
        doc = ezdxf.readfile(path)
        auditor = doc.audit()
    except Exception as error:  # any failure to read is a finding
        return {"path": path, "read": False, "error": repr(error), "errors": [], "fixes": [], "warnings": collect.messages}
    return {
        "path": path,
        "read": True,
        "errors": [str(e.message) for e in auditor.errors],
        "fixes": [str(f.message) for f in auditor.fixes],
        "warnings": list(collect.messages),
        "version": doc.dxfversion,
        "insunits": doc.header.get("$INSUNITS"),
        "entities": len(doc.modelspace()),
    }


def main():
    collect = Collect()
    logging.getLogger("ezdxf").addHandler(collect)
    for path in sys.argv[1:]:
        print(json.dumps(audit(path, collect)), flush=True)


if __name__ == "__main__":
    main()
