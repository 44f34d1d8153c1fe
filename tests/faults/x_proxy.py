#!/usr/bin/env python3
"""An X display that passes its clients on to a real X server, and then misbehaves.

Usage: x_proxy.py SERVER READY [--silent-after S] [--junk KIND] [--only N]
  SERVER           the real server's display number (its socket /tmp/.X11-unix/XSERVER)
  READY            a file the proxy's own display number is written to once it listens
  --silent-after S a connection stops passing on what the server says S seconds after the
                   server's answer to its handshake: the server seems to fall silent
  --junk KIND      on SIGUSR1, what the server never sent goes to each client, between two of
                   the server's messages: "event" (a ClientMessage whose sequence number the
                   client has not reached), "error" (a BadWindow error of such a number),
                   "random" (bytes of a fixed seed, no message at all)
  --only N         only the N-th connection (1: the first) falls silent or takes junk
The display number is the first free one of 195 to 199. The proxy answers SIGTERM by removing
its socket and leaving. What it did goes to stderr, a line a thing.
"""

import argparse
import array
import os
import random
import selectors
import signal
import socket
import struct
import sys
import time

SOCKETS = "/tmp/.X11-unix"
DISPLAYS = range(195, 200)
SETUP_HEADER = 8    # the handshake's answer: 8 bytes and 4 x its length field
MESSAGE = 32        # every later message: 32 bytes, replies and generic events more
REPLY, GENERIC_EVENT, CLIENT_MESSAGE = 1, 35, 33


def say(text):
    print("x_proxy: %s" % text, file=sys.stderr, flush=True)


class ServerStream:
    """Follows what the server sends one client, message by message, so that junk goes in
    between two messages and the last sequence number is known."""

    def __init__(self):
        self.order = "<"       # from the client's first byte
        self.setup_done = False
        self.pending = b""     # bytes of a message not yet whole
        self.sequence = 0      # of the last message seen
        self.answered_at = None

    def feed(self, data):
        """The bytes to pass on now: the whole messages among what came so far."""
        self.pending += data
        whole = b""
        while True:
            size = self.next_size()
            if size is None or len(self.pending) < size:
                return whole
            message, self.pending = self.pending[:size], self.pending[size:]
            if not self.setup_done:
                self.setup_done = True
                self.answered_at = time.monotonic()
            else:
                self.sequence = struct.unpack(self.order + "H", message[2:4])[0]
            whole += message

    def next_size(self):
        if not self.setup_done:
            if len(self.pending) < SETUP_HEADER:
                return None
            return SETUP_HEADER + 4 * struct.unpack(self.order + "H", self.pending[6:8])[0]
        if len(self.pending) < MESSAGE:
            return None
        if self.pending[0] & 0x7F in (REPLY, GENERIC_EVENT):
            return MESSAGE + 4 * struct.unpack(self.order + "I", self.pending[4:8])[0]
        return MESSAGE

    def junk(self, kind, rng):
        """What the server never sent: a message of a sequence number far past the last."""
        unsent = (self.sequence + 0x4000) & 0xFFFF
        if kind == "event":
            return struct.pack(self.order + "BBHII", CLIENT_MESSAGE, 32, unsent, 0, 0) + bytes(20)
        if kind == "error":
            # BadWindow (3) of a request X_MapWindow (8) for a window nobody has.
            return struct.pack(self.order + "BBHIHB", 0, 3, unsent, 0x7FFFFF, 0, 8) + bytes(21)
        return bytes(rng.getrandbits(8) for _ in range(256))


class Link:
    def __init__(self, client, server, hostile):
        self.client, self.server = client, server
        self.hostile = hostile    # falls silent, takes junk
        self.stream = ServerStream()
        self.silent = False
        self.first_byte_seen = False
        self.fds_to_client = []   # come with bytes not yet whole messages


# Clients and the server pass file descriptors beside the bytes (shared memory, fences): they
# go on with the bytes they came with.
def receive(sock):
    fds = array.array("i")
    data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(64 * fds.itemsize))
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
    return data, list(fds)


def send(sock, data, fds):
    if not data and not fds:
        return
    sent = sock.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))]
                       if fds else [])
    for fd in fds:
        os.close(fd)
    if sent < len(data):
        sock.sendall(data[sent:])


def bind_free(listener, path):
    """Binds `path` unless a display answers there: a socket nobody listens on any more (a
    proxy killed before it could remove it) is taken over."""
    try:
        listener.bind(path)
        return True
    except OSError:
        pass
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
        return False
    except ConnectionRefusedError:
        os.unlink(path)
    except OSError:
        return False
    finally:
        probe.close()
    try:
        listener.bind(path)
        return True
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server", type=int)
    parser.add_argument("ready")
    parser.add_argument("--silent-after", type=float)
    parser.add_argument("--junk", choices=("event", "error", "random"))
    parser.add_argument("--only", type=int)
    args = parser.parse_args()

    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    for number in DISPLAYS:
        path = "%s/X%d" % (SOCKETS, number)
        if bind_free(listener, path):
            break
    else:
        say("no free display among :%d to :%d" % (DISPLAYS[0], DISPLAYS[-1]))
        return 1
    listener.listen(16)
    listener.setblocking(False)

    signal.signal(signal.SIGTERM, lambda *_: (os.unlink(path), os._exit(0)))
    junk_asked = []
    signal.signal(signal.SIGUSR1, lambda *_: junk_asked.append(True))
    # A write end for the signal, so that the wait below wakes at once.
    wake_read, wake_write = os.pipe()
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write)

    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, "accept")
    selector.register(wake_read, selectors.EVENT_READ, "wake")
    links = []
    accepted = 0
    rng = random.Random(29)
    with open(args.ready + ".tmp", "w") as f:
        f.write(str(number))
    os.rename(args.ready + ".tmp", args.ready)

    def close(link):
        for s in (link.client, link.server):
            try:
                selector.unregister(s)
            except (KeyError, ValueError):
                pass
            s.close()
        links.remove(link)

    while True:
        timeout = None
        if args.silent_after is not None:
            due = [l.stream.answered_at + args.silent_after for l in links
                   if l.hostile and l.stream.answered_at is not None and not l.silent]
            if due:
                timeout = max(0.0, min(due) - time.monotonic())
        for key, _ in selector.select(timeout):
            what = key.data
            if what == "accept":
                client, _ = listener.accept()
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.connect("%s/X%d" % (SOCKETS, args.server))
                accepted += 1
                link = Link(client, server, args.only in (None, accepted))
                links.append(link)
                selector.register(client, selectors.EVENT_READ, ("client", link))
                selector.register(server, selectors.EVENT_READ, ("server", link))
                say("connection %d" % accepted)
                continue
            if what == "wake":
                os.read(wake_read, 64)
                continue
            side, link = what
            if link not in links:
                continue
            source = link.client if side == "client" else link.server
            try:
                data, fds = receive(source)
            except OSError:
                data, fds = b"", []
            if not data:
                for fd in fds:
                    os.close(fd)
                close(link)
                continue
            if link.silent:
                for fd in fds:
                    os.close(fd)
                continue  # taken and dropped: the peer sees a server that says nothing
            try:
                if side == "client":
                    if not link.first_byte_seen:
                        link.first_byte_seen = True
                        link.stream.order = "<" if data[0:1] == b"l" else ">"
                    send(link.server, data, fds)
                else:
                    link.fds_to_client += fds
                    whole = link.stream.feed(data)
                    if whole:
                        send(link.client, whole, link.fds_to_client)
                        link.fds_to_client = []
            except OSError:
                close(link)
        now = time.monotonic()
        for link in links:
            if (args.silent_after is not None and link.hostile and not link.silent and
                    link.stream.answered_at is not None and
                    now >= link.stream.answered_at + args.silent_after):
                link.silent = True
                say("silent after sequence number %d" % link.stream.sequence)
        if junk_asked and args.junk:
            junk_asked.clear()
            for link in list(links):
                if not link.hostile or not link.stream.setup_done:
                    continue
                try:
                    link.client.sendall(link.stream.junk(args.junk, rng))
                    say("%s junk after sequence number %d" % (args.junk, link.stream.sequence))
                except OSError:
                    close(link)


if __name__ == "__main__":
    sys.exit(main())
