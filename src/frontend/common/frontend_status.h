// Status codes that the web-server front end sets in a status chain: errors
// are negative, warnings positive (a warning leaves the caller's chain usable).
// Plain constants; one table for the whole front end (its codes of the
// runtime family -67000 to -67037 are in execution/engine_bridge/execution_status.h).
#pragma once

#include <cstdint>

namespace tarvel {

constexpr int32_t kStatusNoSessionManager = -67150;    // no session quota exists
constexpr int32_t kStatusNoRequest = -67152;           // the handler has no request
constexpr int32_t kStatusNoSessionVariables = -67153;  // the session has no variable object
constexpr int32_t kStatusNullList = -67154;            // a null output list or array pair
constexpr int32_t kStatusUnexpectedFileText =
    -67155;  // an upload record holds an unknown text property
constexpr int32_t kStatusSetVariableRefused = -67158;  // the web server refused a session variable
constexpr int32_t kStatusNoAppRef = -67159;            // the service has no engine application
constexpr int32_t kStatusNoCIntTable = -67160;  // the application offers no C-interface table
constexpr int32_t kStatusArrayResize = -67161;  // an engine array could not be resized
constexpr int32_t kStatusStringCopy = -67162;   // text could not be copied into an engine string
constexpr int32_t kStatusFlushFailed = -67157;  // the web server's flush failed
constexpr int32_t kStatusSendFailed = -67163;   // sending unbuffered output failed
constexpr int32_t kStatusInvalidRequestId = -67301;  // no live request has that id
constexpr int32_t kStatusNoSession = -67302;         // the request has no session
constexpr int32_t kStatusVariableNotFound = -67303;  // no variable or property of that name
constexpr int32_t kStatusAutomaticOutput =
    -67304;                                      // output call for a Tav whose output is automatic
constexpr int32_t kStatusNoHeaderMode = -67305;  // header-side call for a Tav without header mode

constexpr int32_t kWarningHeadersSent = 67200;      // bytes already sent or headers suppressed
constexpr int32_t kWarningMissingArgument = 67201;  // a required argument is null or empty
constexpr int32_t kWarningNoPostData = 67202;       // the request carries no body

}  // namespace tarvel
