"""The result mail: filed in the Maildir outbox by default, sent to a real SMTP server on loopback when one is
configured, plain or with STARTTLS and a login whose credentials come only from the environment; kept in the
outbox when the server cannot be trusted (the other failing servers: tests/python/test_cli_live_mail.py)."""
import email
import email.policy
import mailbox
import shutil
import subprocess
import time

import pytest
from aiosmtpd.smtp import AuthResult

import Tablehand
from roulette import events
from roulette.config import Config
from roulette.mail import PASSWORD_VARIABLE, USER_VARIABLE
from support.smtp_servers import RawListener, smtp_server

MAIL = dict(casino="Evo", table=3, to_addr="player@example.test", outcome="Won", currency="USD", base_unit=0.5,
            initial_balance=100.0, balance=106.5, goal=6.0, duration="00:01:15", strategy_name="Brevant")


def send(**overrides):
    m = {**MAIL, **overrides}
    args = [m[k] for k in ("casino", "table", "to_addr", "outcome", "currency", "base_unit", "initial_balance",
                           "balance", "goal", "duration", "strategy_name")]
    return Tablehand.send_email(*args, **({"from_addr": m["from_addr"]} if "from_addr" in m else {}))


def check_message(message, sender):
    assert message["To"] == MAIL["to_addr"]
    assert message["From"] == sender
    assert message["Subject"] == "Brevant at Evo table 3: Won"
    assert message["Date"] and message["Message-ID"]
    body = message.get_content()
    for line in ("Outcome:         Won", "Base unit:       0.5", "Final balance:   106.5", "Duration:        00:01:15"):
        assert line in body


@pytest.mark.parametrize("from_addr, sender", [(None, Config.mail_from), ("bot@example.test", "bot@example.test")])
def test_mail_is_filed_in_the_maildir_outbox(host, capsys, from_addr, sender):
    message_id = send(**({"from_addr": from_addr} if from_addr else {}))
    outbox = mailbox.Maildir(host.get_config().outbox_path, create=False)
    (stored,) = list(outbox)
    parsed = email.message_from_bytes(stored.as_bytes(), policy=email.policy.default)
    check_message(parsed, sender)
    assert parsed["Message-ID"] == message_id
    assert str(host.get_config().outbox_path) in capsys.readouterr().out


@pytest.fixture
def certificate(tmp_path):
    if shutil.which("openssl") is None:
        pytest.skip("openssl is not available to make a certificate")
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(cert),
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return key, cert


def test_plain_smtp_on_loopback(tmp_path):
    recorder, controller = smtp_server()
    try:
        Tablehand.configure(Config(data_dir=tmp_path, smtp_host="127.0.0.1", smtp_port=controller.port,
                                   smtp_starttls=False))
        send(from_addr="bot@example.test")
    finally:
        controller.stop()
    ((envelope, _),) = recorder.envelopes
    assert envelope.rcpt_tos == [MAIL["to_addr"]] and envelope.mail_from == "bot@example.test"
    check_message(email.message_from_bytes(envelope.content, policy=email.policy.default), "bot@example.test")
    assert not (tmp_path / "outbox").exists()


def test_starttls_and_login_with_credentials_from_the_environment(tmp_path, certificate, monkeypatch, capsys):
    import ssl

    key, cert = certificate
    server_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    server_context.load_cert_chain(cert, key)
    logins = []

    def authenticator(server, session, envelope, mechanism, auth_data):
        logins.append((auth_data.login, auth_data.password))
        return AuthResult(success=auth_data.password == b"s3cret-pass")

    recorder, controller = smtp_server(tls_context=server_context, require_starttls=True, auth_required=True,
                                       authenticator=authenticator)
    monkeypatch.setenv(USER_VARIABLE, "player")
    monkeypatch.setenv(PASSWORD_VARIABLE, "s3cret-pass")
    try:
        Tablehand.configure(Config(data_dir=tmp_path, smtp_host="127.0.0.1", smtp_port=controller.port,
                                   smtp_cafile=str(cert)))
        send()
    finally:
        controller.stop()
    ((envelope, session),) = recorder.envelopes
    assert session.ssl is not None  # the message travelled inside TLS
    assert logins[0] == (b"player", b"s3cret-pass")
    check_message(email.message_from_bytes(envelope.content, policy=email.policy.default), Config.mail_from)
    assert b"s3cret" not in envelope.content
    assert "s3cret" not in capsys.readouterr().out
    assert "s3cret" not in repr(Tablehand.get_config())


def test_starttls_refuses_a_server_it_cannot_trust_and_keeps_the_mail(tmp_path, certificate):
    key, cert = certificate
    import ssl

    server_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    server_context.load_cert_chain(cert, key)
    recorder, controller = smtp_server(tls_context=server_context, require_starttls=True)
    told = []
    remove = Tablehand.add_listener(told.append)
    try:
        Tablehand.configure(Config(data_dir=tmp_path, smtp_host="127.0.0.1", smtp_port=controller.port))
        message_id = send()
    finally:
        remove()
        controller.stop()
    assert recorder.envelopes == []  # nothing went to the server it could not trust
    (kept,) = [event for event in told if isinstance(event, events.MailKept)]
    assert "SSLCertVerificationError" in kept.failure and kept.message_id == message_id
    (stored,) = list(mailbox.Maildir(tmp_path / "outbox", create=False))
    check_message(email.message_from_bytes(stored.as_bytes(), policy=email.policy.default), Config.mail_from)


def test_the_smtp_timeout_is_how_long_a_silent_server_is_waited_for(tmp_path):
    # The server measures how long each client stayed: the longer setting is waited for longer by about the
    # difference of the two (half of it is room for a loaded machine), so the setting is what sets the wait.
    listener = RawListener("silent")
    try:
        for timeout in (0.3, 3.0):
            Tablehand.configure(Config(data_dir=tmp_path, smtp_host="127.0.0.1", smtp_port=listener.port,
                                       smtp_starttls=False, smtp_timeout=timeout))
            send()
        deadline = time.monotonic() + 30
        while len(listener.held) < 2 and time.monotonic() < deadline:
            time.sleep(0.01)
    finally:
        listener.stop()
    short, long = listener.held
    assert long - short >= (3.0 - 0.3) / 2
    assert len(list(mailbox.Maildir(tmp_path / "outbox", create=False))) == 2
