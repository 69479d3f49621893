"""A Modbus ASCII master for the slave's tests: reads and writes unit 1 over the serial
device named first, and prints each result on a line of its own."""
import struct
import sys

from pymodbus.client import ModbusSerialClient
from pymodbus.transaction import ModbusAsciiFramer


def registers(response):
    return " ".join(str(r) for r in response.registers) if not response.isError() else "error"


def main():
    client = ModbusSerialClient(port=sys.argv[1], framer=ModbusAsciiFramer, baudrate=9600, timeout=5)
    if not client.connect():
        print("no connection")
        return 1
    print(registers(client.read_holding_registers(300, 2, slave=1)))
    high, low = struct.unpack(">HH", struct.pack(">f", -6.5))
    client.write_registers(10310, [high, low], slave=1)
    client.write_registers(310, [65536 - 27], slave=1)
    print(registers(client.read_holding_registers(310, 1, slave=1)))
    words = client.read_holding_registers(10310, 2, slave=1)
    print(struct.unpack(">f", struct.pack(">HH", *words.registers))[0] if not words.isError() else "error")
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
