"""Result mail: a standard `email` message, filed in a Maildir outbox or sent through SMTP.

A mail that SMTP does not take (no server, a refusal, a connection that closes or falls silent past
`smtp_timeout`) is kept in the outbox instead, and the delivery says so: a result mail is never lost.

SMTP credentials come only from the environment (BREVANT_VH_SMTP_USER, BREVANT_VH_SMTP_PASSWORD) at the
moment of sending; they are never put in the message, a record or a printed line.
"""
from __future__ import annotations

import mailbox
import os
import smtplib
import ssl
from dataclasses import dataclass
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

from .config import Config

USER_VARIABLE = "BREVANT_VH_SMTP_USER"
PASSWORD_VARIABLE = "BREVANT_VH_SMTP_PASSWORD"


def build_message(*, casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal,
                  duration, strategy_name, from_addr) -> EmailMessage:
    message = EmailMessage()
    message["Subject"] = f"{strategy_name} at {casino} table {table}: {outcome}"
    message["From"] = from_addr
    message["To"] = to_addr
    message["Date"] = formatdate(localtime=True)
    message["Message-ID"] = make_msgid(domain="brevant.virtual-host")
    rows = [
        ("Strategy", strategy_name),
        ("Casino", casino),
        ("Table", table),
        ("Outcome", outcome),
        ("Currency", currency),
        ("Base unit", base_unit),
        ("Initial balance", initial_balance),
        ("Final balance", balance),
        ("Goal", goal),
        ("Duration", duration),
    ]
    width = max(len(name) for name, _ in rows)
    message.set_content("\n".join(f"{name + ':':<{width + 1}} {value}" for name, value in rows) + "\n")
    return message


@dataclass(frozen=True)
class Delivery:
    where: str  # for the console: "filed in ... as ...", "sent through host:port" or why it was kept
    failure: str | None = None  # why SMTP did not take it, when it was kept in the outbox instead


def deliver(message: EmailMessage, config: Config) -> Delivery:
    """Sends or files the message."""
    if config.smtp_host:
        server = f"{config.smtp_host}:{config.smtp_port}"
        try:
            _send_smtp(message, config)
        except (smtplib.SMTPException, OSError) as error:  # OSError: refused, reset, timed out, TLS
            failure = _failure(error, config)
            key = _file(message, config)  # should this fail too, the SMTP error stays its context
            return Delivery(f"not sent through {server} ({failure}): kept in {config.outbox_path} as {key}",
                            failure)
        return Delivery(f"sent through {server}")
    return Delivery(f"filed in {config.outbox_path} as {_file(message, config)}")


def _file(message: EmailMessage, config: Config) -> str:
    config.outbox_path.parent.mkdir(parents=True, exist_ok=True)  # Maildir makes only its own folder
    return mailbox.Maildir(config.outbox_path, create=True).add(message)


def _failure(error: Exception, config: Config) -> str:
    # smtplib reports a read that timed out as a lost connection, with the timeout as its context.
    if isinstance(error, TimeoutError) or isinstance(error.__context__, TimeoutError):
        return f"no answer within {config.smtp_timeout:g} s, the smtp_timeout"
    if isinstance(error, smtplib.SMTPResponseException):
        return f"the server answered {error.smtp_code} {_text(error.smtp_error)}"
    if isinstance(error, smtplib.SMTPRecipientsRefused):
        return "the server refused " + ", ".join(f"{address} ({code} {_text(reply)})"
                                                 for address, (code, reply) in error.recipients.items())
    return f"{type(error).__name__}: {error}"


def _text(reply) -> str:
    return reply.decode("utf-8", "replace") if isinstance(reply, bytes) else str(reply)


def _send_smtp(message: EmailMessage, config: Config) -> None:
    user = os.environ.get(USER_VARIABLE)
    password = os.environ.get(PASSWORD_VARIABLE)
    with smtplib.SMTP(config.smtp_host, config.smtp_port, timeout=config.smtp_timeout) as server:
        server.ehlo()
        if config.smtp_starttls:
            context = ssl.create_default_context(cafile=config.smtp_cafile)
            server.starttls(context=context)
            server.ehlo()
        if user:
            server.login(user, password or "")
        server.send_message(message)
