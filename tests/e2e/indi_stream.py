"""A client of indiserver that reads its XML stream as it comes (for the end-to-end test
and the connect-time benchmark): what a driver says and when, which indi_getprop, one
process and one connection per look, cannot show.
"""
import socket
import time
from xml.etree import ElementTree


class IndiClient:
    """One connection to indiserver on loopback, read as a stream of XML elements."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=5)
        self.parser = ElementTree.XMLPullParser(events=("start", "end"))
        self.parser.feed("<stream>")  # the stream has no root element of its own
        self.depth = 0
        self.send('<getProperties version="1.7"/>')

    def close(self):
        self.sock.close()

    def send(self, xml):
        self.sock.sendall(xml.encode())

    def elements(self, deadline):
        """The top-level elements that arrive until `deadline` (monotonic seconds)."""
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return
            if not data:
                return
            self.parser.feed(data)
            for event, element in self.parser.read_events():
                if event == "start":
                    self.depth += 1
                    continue
                self.depth -= 1
                if self.depth == 1:  # a child of the stream
                    yield element

    def new_switch(self, device, prop, member):
        self.send(f'<newSwitchVector device="{device}" name="{prop}"><oneSwitch name="{member}">On</oneSwitch>'
                  "</newSwitchVector>")

    def new_text(self, device, prop, values):
        ones = "".join(f'<oneText name="{k}">{v}</oneText>' for k, v in values.items())
        self.send(f'<newTextVector device="{device}" name="{prop}">{ones}</newTextVector>')


def connected(element):
    """True or False for a CONNECTION update that settled (Ok) on connected or not."""
    if element.get("name") != "CONNECTION" or element.get("state") != "Ok":
        return None
    for one in element:
        if one.get("name") == "CONNECT":
            return one.text.strip() == "On"
    return None


def complaint(element):
    message = element.get("message") or ""
    return message if "Failed" in message or "rror" in message else None


def devices(client, seconds=3):
    """The devices that define a connection mode within `seconds`, in order."""
    found = []
    for e in client.elements(time.monotonic() + seconds):
        if e.tag == "defSwitchVector" and e.get("name") == "CONNECTION_MODE" and e.get("device") not in found:
            found.append(e.get("device"))
    return found


def connect(client, device, address, port, timeout=90, verbose=False):
    """Connects `device` over TCP to address:port. Returns the seconds from the request to
    the first coordinates the driver reports (it reads them once it has asked all it asks
    at the start; None if they never came) and its complaints ("Failed ..." and error
    messages) until a second after that."""
    client.new_switch(device, "CONNECTION_MODE", "CONNECTION_TCP")
    client.new_text(device, "DEVICE_ADDRESS", {"ADDRESS": address, "PORT": str(port)})
    for _ in client.elements(time.monotonic() + 0.5):
        pass
    start = time.monotonic()
    client.new_switch(device, "CONNECTION", "CONNECT")
    seconds = None
    complaints = []
    for e in client.elements(start + timeout):
        if e.get("device") != device:
            continue
        if complaint(e):
            complaints.append(complaint(e))
        if verbose:
            print(f"  {time.monotonic() - start:6.2f} {e.tag} {e.get('name')} {e.get('state')} {e.get('message') or ''}")
        if e.tag == "setNumberVector" and e.get("name") == "EQUATORIAL_EOD_COORD":
            seconds = time.monotonic() - start
            break
    for e in client.elements(time.monotonic() + 1):
        if e.get("device") == device and complaint(e):
            complaints.append(complaint(e))
    return seconds, complaints


def disconnect(client, device, timeout=10):
    client.new_switch(device, "CONNECTION", "DISCONNECT")
    for e in client.elements(time.monotonic() + timeout):
        if e.get("device") == device and connected(e) is False:
            return
