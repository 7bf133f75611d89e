# SMTP servers on loopback for the mail tests: aiosmtpd's real server with a handler that records (or refuses)
# what it is sent, and raw listeners that misbehave where a real server would not (closing at once, dropping
# the connection after the message, never saying a word).
import socket
import threading
import time

from aiosmtpd.controller import Controller


class Recorder:
    """An aiosmtpd handler that takes every mail; `refuse` maps a command ("RCPT", "DATA") to the reply it
    gets instead."""

    def __init__(self, refuse=None):
        self.envelopes = []
        self.refuse = refuse or {}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "RCPT" in self.refuse:
            return self.refuse["RCPT"]
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "DATA" in self.refuse:
            return self.refuse["DATA"]
        self.envelopes.append((envelope, session))
        return "250 OK"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def smtp_server(refuse=None, **kwargs):
    """A started aiosmtpd server on loopback and its handler; stop it with `controller.stop()`."""
    recorder = Recorder(refuse)
    controller = Controller(recorder, hostname="127.0.0.1", port=free_port(), **kwargs)
    controller.start()
    return recorder, controller


class RawListener:
    """A listener on loopback that misbehaves in one way with every client:
    "closes" closes the connection at once; "silent" never writes, and keeps the connection until the client
    closes it (`held`: for how many seconds each client waited); "drops after DATA" speaks SMTP until the end
    of the message, then closes without a reply (the message is kept in `received`)."""

    BEHAVIOURS = ("closes", "silent", "drops after DATA")

    def __init__(self, behaviour: str):
        assert behaviour in self.BEHAVIOURS
        self.behaviour = behaviour
        self.received: list[bytes] = []
        self.held: list[float] = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.1)  # so that the serving thread sees `stop`
        self.port = self._listener.getsockname()[1]
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopped.is_set():
            try:
                connection, _ = self._listener.accept()
            except TimeoutError:
                continue
            except OSError:
                return
            connection.settimeout(None)
            with connection:
                if self.behaviour == "silent":
                    self._wait_for_the_client(connection)
                elif self.behaviour == "drops after DATA":
                    self._speak_until_the_message(connection)

    def _wait_for_the_client(self, connection):
        accepted = time.monotonic()
        connection.settimeout(0.1)
        while not self._stopped.is_set():
            try:
                if not connection.recv(1024):
                    self.held.append(time.monotonic() - accepted)
                    return
            except TimeoutError:
                continue

    def _speak_until_the_message(self, connection):
        reader = connection.makefile("rb")
        connection.sendall(b"220 raw.test ESMTP\r\n")
        for line in reader:
            command = line[:4].upper()
            if command in (b"EHLO", b"HELO", b"MAIL", b"RCPT", b"RSET", b"NOOP"):
                connection.sendall(b"250 OK\r\n")
            elif command == b"DATA":
                connection.sendall(b"354 go ahead\r\n")
                message = b""
                for data_line in reader:
                    if data_line == b".\r\n":
                        break
                    message += data_line
                self.received.append(message)
                return  # the connection drops before the reply to the message
            else:
                return

    def stop(self):
        self._stopped.set()
        self._thread.join(timeout=10)
        self._listener.close()
