"""Result mail: a standard `email` message, filed in a Maildir outbox or sent through SMTP.

SMTP credentials come only from the environment (BREVANT_VH_SMTP_USER, BREVANT_VH_SMTP_PASSWORD) at the
moment of sending; they are never put in the message, a record or a printed line.
"""
from __future__ import annotations

import mailbox
import os
import smtplib
import ssl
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


def deliver(message: EmailMessage, config: Config) -> str:
    """Sends or files the message; returns where it went, for the console."""
    if config.smtp_host:
        _send_smtp(message, config)
        return f"sent through {config.smtp_host}:{config.smtp_port}"
    config.outbox_path.parent.mkdir(parents=True, exist_ok=True)  # Maildir makes only its own folder
    outbox = mailbox.Maildir(config.outbox_path, create=True)
    key = outbox.add(message)
    return f"filed in {config.outbox_path} as {key}"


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
