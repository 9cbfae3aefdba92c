#pragma once
// The Network page's tables, kept apart for the tests.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/network/Zel_Network.h"
#include "platform/NetworkSource.h"
#include "platform/ServicesSource.h"

// At most this many connections get a group of their own.
inline constexpr std::size_t kMaxTcpGroups = 200;

// The literal name of an adapter type ("Other" is translated); nothing for
// values outside the type.
const char* AdapterTypeName(TAdapterType t);
// The English name of an interface row's status 0..5; nothing for others.
const char* OperStatusName(uint32_t status);
// The kernel's TCP state as the connection table numbers it (1 CLOSED ..
// 12 DELETE-TCB); unknown states come back as 1000 + the kernel's number.
uint32_t TcpStateCode(uint8_t kernelState);
// The translated name of a connection-table state; other values in decimal.
QString TcpStateName(uint32_t code);

struct TDiscoveryService {
    const char* Caption;
    const char* Unit;
};
const std::vector<TDiscoveryService>& DiscoveryServices();
// The English text of a unit's state.
const char* UnitStateName(const platform::UnitState& u);
const char* ConnectivityName(uint32_t connectivity);
bool ProxyEnabled(const platform::ProxySettings& p);

struct TTcpRow {
    const platform::TcpConnection* Connection;
};
// IPv4 connections first, then IPv6, each sorted by the local and then the
// remote address and port.
std::vector<TTcpRow> SortedTcpRows(const platform::TcpTable& table);
