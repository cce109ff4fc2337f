#!/usr/bin/env python3
"""lumivo-sim's FTP side: serves a family 7 controller's store on 127.0.0.1.

The controller keeps its data files in /home/root/vdisk/dat; that folder (and everything under
it, such as .filelog) is the simulator's store folder, so a file sent over FTP is the file the
simulator holds and plays. The other folders of the path exist but are empty scratch space.

Prints "PORT\n" once it listens, and ends when its standard input closes (the simulator is gone).
"""
import argparse
import os
import shutil
import sys
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

DATA = "/home/root/vdisk/dat"


def make_fs(store, skeleton):
    store = os.path.realpath(store)
    skeleton = os.path.realpath(skeleton)

    def inside(path, root):
        return path == root or path.startswith(root + os.sep)

    class StoreFS(AbstractedFS):
        def ftp2fs(self, ftppath):
            p = self.ftpnorm(ftppath)
            if p == DATA or p.startswith(DATA + "/"):
                return os.path.normpath(os.path.join(store, p[len(DATA):].lstrip("/")))
            return os.path.normpath(os.path.join(skeleton, p.lstrip("/")))

        def fs2ftp(self, fspath):
            p = os.path.normpath(fspath if os.path.isabs(fspath)
                                 else os.path.join(self.ftp2fs(self.cwd), fspath))
            if inside(p, store):
                rest = os.path.relpath(p, store)
                return DATA if rest == "." else DATA + "/" + rest.replace(os.sep, "/")
            if inside(p, skeleton):
                rest = os.path.relpath(p, skeleton)
                return "/" if rest == "." else "/" + rest.replace(os.sep, "/")
            return "/"

        def validpath(self, path):
            real = os.path.realpath(path)
            return inside(real, store) or inside(real, skeleton)

    return StoreFS


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--store", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--user", default="root")
    ap.add_argument("--password", default="947260")
    a = ap.parse_args()

    os.makedirs(a.store, exist_ok=True)
    skeleton = tempfile.mkdtemp(prefix="lumivo-sim-ftp-")
    os.makedirs(os.path.join(skeleton, DATA.lstrip("/")), exist_ok=True)

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, skeleton, perm="elradfmwMT")
    handler = type("StoreHandler", (FTPHandler,), {})
    handler.authorizer = auth
    handler.abstracted_fs = make_fs(a.store, skeleton)
    handler.banner = "lumivo-sim store"
    handler.passive_ports = None
    handler.masquerade_address = None
    handler.permit_foreign_addresses = False

    server = FTPServer(("127.0.0.1", a.port), handler)
    server.max_cons = 16
    print(server.socket.getsockname()[1], flush=True)

    def watch():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            shutil.rmtree(skeleton, ignore_errors=True)
            os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve_forever(handle_exit=False)
    finally:
        shutil.rmtree(skeleton, ignore_errors=True)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.ERROR)
    main()
