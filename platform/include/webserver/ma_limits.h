// The limits of a host, from the configuration. The field order is part of the
// interface: maxBody is the first value, maxScriptSize the third, maxUrl the fifth.
#pragma once

struct MaLimits {
  int maxBody;            // request body bytes (LimitRequestBody)
  int maxResponseBuffer;  // response bytes buffered before streaming starts (LimitResponseBuffer)
  int maxScriptSize;      // bytes of a script page (LimitScriptSize)
  int maxHeader;          // bytes of the request's header fields (LimitRequestFieldSize)
  int maxUrl;             // bytes of the request-target (LimitUrl)
  int maxNumHeaders;      // header fields of a request (LimitRequestFields)
  int maxThreads;         // requests run at once (ThreadLimit)
  int maxSessions;        // sessions of the host (LimitSessions)
  int maxConnections;     // open connections (LimitConnections)
  int maxQueuedRequests;  // requests waiting for a worker (LimitRequestQueue)
};

// The limits of a host whose configuration sets none.
inline constexpr MaLimits kDefaultMaLimits = {16 << 20, 1 << 20, 1 << 20, 8192, 4096,
                                              100,      32,      10000,   1024, 256};
