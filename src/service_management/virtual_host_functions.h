// The five operations the runtime performs directly on a web server's virtual
// host: add and remove the alias that maps a service's name to its directory,
// read the host's name and address, and destroy one of its sessions. Free
// functions over the host's own objects; the host locks its lists itself.
#pragma once

class MaHost;

namespace tarvel {

// Adds the alias (prefix -> directory) unless the host has one with that
// prefix, letter case ignored. A null host: nothing.
void AddAlias(MaHost* host, const char* prefix, const char* directory);
// Removes and deletes every alias of the host with that prefix.
void RemoveAlias(MaHost* host, const char* prefix);
// The host's own texts, not copied; null for a null host.
const char* GetHostName(MaHost* host);
const char* GetHostIpSpec(MaHost* host);
// Destroys the host's session with that id, if it has one.
void DestroySession(MaHost* host, const char* sessionId);

}  // namespace tarvel
