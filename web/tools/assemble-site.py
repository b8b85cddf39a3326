#!/usr/bin/python3
"""Puts the static site together in one folder.

    assemble-site.py SITE SERVICE-WORKER.in SOURCE=PATH...

copies each SOURCE to SITE/PATH (PATH relative, with / between folders), removes whatever else
is in SITE, and writes SITE/service-worker.js from its template: the list of the site's files
for the worker to keep, and a cache name drawn from their contents, so that a build that changes
any file gives a new cache and one that changes none gives the same. Prints the site's size,
whole and gzip-compressed, as a static host would serve it.
"""
import gzip
import hashlib
import json
import os
import shutil
import sys


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__.split("\n\n")[1])
    site, template = argv[1], argv[2]
    files = {}
    for pair in argv[3:]:
        source, _, path = pair.partition("=")
        if not path or path.startswith("/") or ".." in path.split("/"):
            sys.exit(f"assemble-site: '{pair}' is not SOURCE=PATH with PATH inside the site")
        files[path] = source
    files_in_site = sorted(files) + ["service-worker.js"]

    os.makedirs(site, exist_ok=True)
    for folder, _, names in os.walk(site, topdown=False):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), site).replace(os.sep, "/")
            if path not in files_in_site:
                os.remove(os.path.join(folder, name))
        if folder != site and not os.listdir(folder):
            os.rmdir(folder)

    digest = hashlib.sha256()
    for path in sorted(files):
        target = os.path.join(site, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(files[path], target)
        with open(target, "rb") as copied:
            digest.update(path.encode() + b"\0" + copied.read() + b"\0")
    with open(template, encoding="utf-8") as source:
        worker = source.read()
    # The page is asked for as the folder itself as well as by its name.
    cached = ["./"] + sorted(files)
    worker = worker.replace("@QUORVEL_CACHE@", "quorvel-" + digest.hexdigest()[:16])
    worker = worker.replace("@QUORVEL_FILES@", json.dumps(cached, indent=2))
    with open(os.path.join(site, "service-worker.js"), "w", encoding="utf-8") as output:
        output.write(worker)

    whole = compressed = 0
    for path in files_in_site:
        with open(os.path.join(site, *path.split("/")), "rb") as source:
            data = source.read()
        whole += len(data)
        compressed += len(gzip.compress(data, 9))
    print(f"Site in {site}: {len(files_in_site)} files, {whole / 1024:.0f} KiB, "
          f"{compressed / 1024:.0f} KiB compressed")


if __name__ == "__main__":
    main(sys.argv)
