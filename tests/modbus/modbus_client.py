"""Reads a Duvaro poll's Modbus TCP server with pymodbus, a client we did not write.

  values PORT UNIT ORDER CLI HEX...  every record's float against `CLI decode --format json` of
                                     the meter's telegrams (HEX, one per telegram), rounded to
                                     float32 from the exact JSON number; ORDER abcd or cdab
  exceptions PORT UNIT RECORDS       the exception code of each request that must fail
  hostile PORT UNIT                  garbage, cut frames and idle crowds beside a reading client
  workbook PATH                      the rows of the workbook's first sheet, read by xlrd

Prints "ok ..." and exits 0 when everything holds, else says what did not and exits 1.
"""
import decimal
import json
import math
import socket
import struct
import subprocess
import sys
import threading
import time
from fractions import Fraction

from pymodbus.client import ModbusTcpClient

HOST = "127.0.0.1"
METER_BLOCK = 10000


def fail(text):
    print(text)
    sys.exit(1)


def client(port):
    c = ModbusTcpClient(HOST, port, timeout=10)
    if not c.connect():
        fail("cannot connect to %s:%d" % (HOST, port))
    return c


def float32_bits(value):
    """The float32 nearest to the exact decimal `value`, ties to even, as its 32 bits."""
    x = Fraction(value)
    try:
        first = struct.unpack(">I", struct.pack(">f", float(x)))[0]
    except OverflowError:
        return 0xFF800000 if x < 0 else 0x7F800000
    best = None
    for bits in (first - 1, first, first + 1):
        if bits < 0 or bits > 0xFFFFFFFF:
            continue
        candidate = struct.unpack(">f", struct.pack(">I", bits))[0]
        if math.isnan(candidate) or math.isinf(candidate):
            continue
        distance = abs(Fraction(candidate) - x)
        key = (distance, bits & 1)
        if best is None or key < best[0]:
            best = (key, bits)
    return best[1]


def register_bits(registers, k, order):
    high, low = registers[2 * k], registers[2 * k + 1]
    if order == "cdab":
        high, low = low, high
    return high << 16 | low


def read_all(c, unit, function, count):
    """`count` registers from 0, in reads of at most 125."""
    words = []
    while len(words) < count:
        n = min(125, count - len(words))
        reply = function(len(words), n, slave=unit)
        if reply.isError():
            fail("unit %d registers %d+%d: %s" % (unit, len(words), n, reply))
        words += reply.registers
    return words


def expected_records(cli, telegrams):
    """Record number -> exact value (None for no number), numbered on across the telegrams."""
    records = {}
    offset = 0
    for hex_text in telegrams:
        out = subprocess.run([cli, "decode", "--format", "json", hex_text], capture_output=True,
                             text=True, check=True).stdout
        reply = json.loads(out, parse_float=decimal.Decimal, parse_int=decimal.Decimal)
        ids = [int(r["id"]) for r in reply["records"] if r["id"] is not None]
        for r in reply["records"]:
            if r["id"] is None:
                continue
            v = r["value"]
            records[offset + int(r["id"])] = v if isinstance(v, decimal.Decimal) else None
        offset += max(ids) + 1 if ids else 0
    return records


def values(port, unit, order, cli, telegrams):
    expected = expected_records(cli, telegrams)
    c = client(port)
    block = c.read_input_registers(METER_BLOCK, 9, slave=unit)
    if block.isError():
        fail("meter block of unit %d: %s" % (unit, block))
    count = block.registers[8]
    if count != len(expected):
        fail("unit %d serves %d records, the JSON has %d" % (unit, count, len(expected)))
    for function in (c.read_holding_registers, c.read_input_registers):
        words = read_all(c, unit, function, 2 * count)
        for k, value in sorted(expected.items()):
            bits = register_bits(words, k, order)
            if value is None:
                if (bits & 0x7F800000) != 0x7F800000 or (bits & 0x7FFFFF) == 0:
                    fail("unit %d record %d: %08X, not NaN" % (unit, k, bits))
            elif bits != float32_bits(value):
                fail("unit %d record %d: %08X, the JSON's %s is %08X" %
                     (unit, k, bits, value, float32_bits(value)))
    c.close()
    print("ok %d records" % count)


def exceptions(port, unit, records):
    c = client(port)
    end = 2 * records
    cases = [
        ("write register", lambda: c.write_register(0, 1, slave=unit)),
        ("write registers", lambda: c.write_registers(0, [1, 2], slave=unit)),
        ("write coil", lambda: c.write_coil(0, True, slave=unit)),
        ("read coils", lambda: c.read_coils(0, 1, slave=unit)),
        ("unit 0", lambda: c.read_holding_registers(0, 2, slave=0)),
        ("unit 200", lambda: c.read_holding_registers(0, 2, slave=200)),
        ("past the records", lambda: c.read_holding_registers(end - 1, 2, slave=unit)),
        ("below the meter block", lambda: c.read_input_registers(9999, 2, slave=unit)),
        ("past the meter block", lambda: c.read_holding_registers(10008, 2, slave=unit)),
        ("126 registers", lambda: c.read_holding_registers(0, 126, slave=unit)),
        ("0 registers", lambda: c.read_input_registers(0, 0, slave=unit)),
    ]
    for name, request in cases:
        reply = request()
        code = getattr(reply, "exception_code", None)
        print("%s: %s" % (name, "0x%02X" % code if code is not None else reply))
    c.close()


def expect_closed(sock, what):
    sock.settimeout(10)
    try:
        data = sock.recv(100)
    except OSError:
        data = b""
    if data:
        fail("%s: the server answered %r instead of closing" % (what, data))
    sock.close()


def hostile(port, unit):
    stop = threading.Event()
    tally = {"good": 0, "bad": []}

    def keep_reading():
        c = client(port)
        while not stop.is_set():
            reply = c.read_holding_registers(METER_BLOCK, 9, slave=unit)
            if reply.isError():
                tally["bad"].append(str(reply))
            else:
                tally["good"] += 1
        c.close()

    reader = threading.Thread(target=keep_reading)
    reader.start()
    header = lambda length, protocol=0: struct.pack(">HHHB", 7, protocol, length, unit)
    attacks = [
        ("garbage", bytes(range(256)) * 2),
        ("another protocol", header(6, protocol=1) + bytes([3, 0, 0, 0, 1])),
        ("an oversized frame", header(300) + bytes([3]) + bytes(299)),
        ("a read with extra bytes", header(9) + bytes([3, 0, 0, 0, 1, 9, 9, 9])),
        ("a zero length", struct.pack(">HHH", 7, 0, 0) + bytes([unit, 3])),
    ]
    for what, frame in attacks:
        s = socket.create_connection((HOST, port))
        s.sendall(frame)
        expect_closed(s, what)
    # Hang-ups in the middle of a frame, and a frame that never ends.
    for cut in (1, 5, 8, 10):
        s = socket.create_connection((HOST, port))
        s.sendall((header(6) + bytes([3, 0, 0, 0, 1]))[:cut])
        s.close()
    s = socket.create_connection((HOST, port))
    s.sendall(header(6) + bytes([3, 0]))
    expect_closed(s, "a frame cut short")
    # A crowd of idle connections takes the free places; the reader keeps its own.
    crowd = [socket.create_connection((HOST, port)) for _ in range(40)]
    time.sleep(0.5)
    for s in crowd:
        s.close()
    time.sleep(0.5)
    stop.set()
    reader.join()
    if tally["bad"] or tally["good"] == 0:
        fail("the reader got %d answers and these errors: %s" % (tally["good"], tally["bad"][:3]))
    # A newcomer after the crowd has gone.
    c = client(port)
    if c.read_input_registers(METER_BLOCK, 9, slave=unit).isError():
        fail("a new client was not served after the crowd left")
    c.close()
    print("ok %d answers" % tally["good"])


def workbook(path):
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    for row in range(sheet.nrows):
        cells = []
        for cell in sheet.row(row):
            value = cell.value
            cells.append(str(int(value)) if isinstance(value, float) else value)
        print(",".join(cells))


def main():
    command = sys.argv[1]
    if command == "workbook":
        workbook(sys.argv[2])
        return
    port = int(sys.argv[2])
    if command == "values":
        values(port, int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6:])
    elif command == "exceptions":
        exceptions(port, int(sys.argv[3]), int(sys.argv[4]))
    elif command == "hostile":
        hostile(port, int(sys.argv[3]))
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
