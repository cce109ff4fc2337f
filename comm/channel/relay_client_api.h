#pragma once
// The relay routes over this program's relay client (comm/relay, the lumivo-relay protocol).
#include "comm/channel/route_services.h"

namespace lumivo {

// Installs, once per process, the relay API backed by comm/relay's RelayClient, so that relay
// channels (comm types 3 and 4) reach controllers through a lumivo-relay server.
void InstallRelayClient();

} // namespace lumivo
