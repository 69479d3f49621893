#pragma once
#include <cstdint>

// The Modbus slave's register map: one per program, from each Modbus register number
// that some channel publishes to that channel's newest value. Channels store into it (the
// document's SetModbusSlaveRegister); the slave protocols read it on the read threads of
// their ports. Entries are added and overwritten, never removed. One lock guards the map
// and is held for one store or one lookup only.

// Stores the value under the register, adding the entry when it is new.
void SetModbusRegister(uint32_t reg, double value);
// The register's value; false, with the value 0, when the register has no entry.
bool GetModbusRegister(uint32_t reg, double& value);
// The values of count registers from first on, stride apart, into values, under one hold
// of the lock; false as soon as one of them has no entry.
bool GetModbusRegisters(uint32_t first, uint32_t count, uint32_t stride, double* values);

// A value a Modbus master wrote: under the document lock, every channel of the Local
// connection that carries the register receives it as new data stamped now (which then
// comes back into the map). Nothing happens without a document or a Local connection;
// the map itself is not changed here. Never called with the map's lock held.
void WriteChannelsByModbusRegister(uint32_t reg, double value);
