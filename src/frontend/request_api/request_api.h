// The request API: the 42 plain functions that a running Tav (engine family,
// "_HJ_KRWS_") or a C_REST service library (C family, "_C_REST_HJ_KRWS_")
// calls with its request id to read its request and session and to write its
// answer. Their types and the run-time lookup that callers use are in
// platform/include/krws/krws_request_api.h. Any thread; each call finds its
// request in the registry of live requests and holds it until it returns.
#pragma once

#include <type_traits>

#include "hj/brx/export.h"
#include "krws/krws_request_api.h"

#define KRWS_DECLARE_EXPORT(name, type) extern "C" HJ_EXPORT std::remove_pointer_t<type> name;
KRWS_REQUEST_API(KRWS_DECLARE_EXPORT)
#undef KRWS_DECLARE_EXPORT
