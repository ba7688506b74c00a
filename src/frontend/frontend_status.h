// Status codes that the web-server front end sets in a status chain: errors
// are negative, warnings positive (a warning leaves the caller's chain usable).
// Plain constants; one table for the whole front end.
#pragma once

#include <cstdint>

namespace tarvel {

constexpr int32_t kStatusUploadBufferFull = -67036;   // a multipart line or part outgrew the body buffer
constexpr int32_t kStatusMalformedMultipart = -67037;  // no boundary, bad state or a truncated body
constexpr int32_t kStatusTempFileFailure = -67016;     // an upload file not opened or not fully written
constexpr int32_t kStatusTempFolderFailure = -67023;   // the upload folder could not be made
constexpr int32_t kStatusNoRequest = -67152;           // the handler has no request
constexpr int32_t kStatusFlushFailed = -67157;         // the web server's flush failed
constexpr int32_t kStatusSendFailed = -67163;          // sending unbuffered output failed
constexpr int32_t kStatusInvalidRequestId = -67301;    // no live request has that id
constexpr int32_t kStatusAutomaticOutput = -67304;     // output call for a Tav whose output is automatic
constexpr int32_t kStatusNoHeaderMode = -67305;        // header-side call for a Tav without header mode

constexpr int32_t kWarningHeadersSent = 67200;     // bytes already sent or headers suppressed
constexpr int32_t kWarningMissingArgument = 67201;  // a required argument is null or empty
constexpr int32_t kWarningNoPostData = 67202;       // the request carries no body

// Trace tags of the "tarvel" logger used by the front end.
constexpr uint32_t kTagHandlerService = 15;
constexpr uint32_t kTagStaticDocument = 16;
constexpr uint32_t kTagRequestFacade = 17;
constexpr uint32_t kTagRequestApi = 23;
constexpr uint32_t kTagRequestHandler = 25;
constexpr uint32_t kTagStaticHandler = 42;

}  // namespace tarvel
