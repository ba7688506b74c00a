// The named texts that several subsystems share: display names of the Tav
// kinds and service types, tags of the administration listings, markup of
// rendered output, HTML page fragments, and the request-id and service
// variable names, so a tag written in one place and read in another is the
// same. Immutable literals: safe from any thread and in static initialisation.
#pragma once

#include <cstdint>
#include <iterator>

#include "hj/brx/string_base.h"
#include "service_model/common/tav_kinds.h"

namespace belmix {

struct WebServiceConstants {
  // Indexed by MethodKind - 1.
  static constexpr const wchar_t* MethodKindNames[] = {L"Web Method", L"Auxiliary", L"Invalid"};
  // Indexed by tarvel::ServiceType - 1; the last one is the invalid type.
  static constexpr const wchar_t* ServiceTypeNames[] = {L"Zorv_REST", L"C_REST", L"SOAPRPC",
                                                        L"SOAPDOCLIT", L"INVALID"};
  static constexpr uint32_t kServiceTypeCount = std::size(ServiceTypeNames);

  // Routing-template listing.
  static constexpr const wchar_t* kRoutingTemplatesOpen = L"<RoutingTemplates>";
  static constexpr const wchar_t* kRoutingTemplatesClose = L"</RoutingTemplates>";
  static constexpr const wchar_t* kRoutingTemplateOpen = L"<RoutingTemplate>";
  static constexpr const wchar_t* kRoutingTemplateClose = L"</RoutingTemplate>";
  static constexpr const wchar_t* kTemplateStringOpen = L"<TemplateString>";
  static constexpr const wchar_t* kTemplateStringClose = L"</TemplateString>";
  static constexpr const wchar_t* kTypeOpen = L"<Type>";
  static constexpr const wchar_t* kTypeClose = L"</Type>";
  static constexpr const wchar_t* kHTTPMethodOpen = L"<HTTPMethod>";
  static constexpr const wchar_t* kHTTPMethodClose = L"</HTTPMethod>";
  static constexpr const wchar_t* kTavNameOpen = L"<TavName>";
  static constexpr const wchar_t* kTavNameClose = L"</TavName>";
  static constexpr const wchar_t* kAuthenticationOpen = L"<Authentication>";
  static constexpr const wchar_t* kAuthenticationClose = L"</Authentication>";
  static constexpr const wchar_t* kDefaultStringOpen = L"<DefaultString>";
  static constexpr const wchar_t* kDefaultStringClose = L"</DefaultString>";

  // Virtual-host and user-service listings.
  static constexpr const wchar_t* kVirtualHostOpen = L"<VirtualHost>";
  static constexpr const wchar_t* kVirtualHostClose = L"</VirtualHost>";
  static constexpr const wchar_t* kHostNameOpen = L"<HostName>";
  static constexpr const wchar_t* kHostNameClose = L"</HostName>";
  static constexpr const wchar_t* kHostIpSpecOpen = L"<HostIpSpec>";
  static constexpr const wchar_t* kHostIpSpecClose = L"</HostIpSpec>";
  static constexpr const wchar_t* kUserServicesOpen = L"<UserServices>";
  static constexpr const wchar_t* kUserServicesClose = L"</UserServices>";
  static constexpr const wchar_t* kWSNameOpen = L"<WSName>";
  static constexpr const wchar_t* kWSNameClose = L"</WSName>";

  // Rendered output: XML.
  static constexpr const wchar_t* kResponseOpen = L"<Response>";
  static constexpr const wchar_t* kResponseClose = L"</Response>";
  static constexpr const wchar_t* kTerminalOpen = L"<Terminal>";
  static constexpr const wchar_t* kTerminalClose = L"</Terminal>";
  static constexpr const wchar_t* kNameOpen = L"<Name>";
  static constexpr const wchar_t* kNameClose = L"</Name>";
  static constexpr const wchar_t* kValueOpen = L"<Value>";
  static constexpr const wchar_t* kValueClose = L"</Value>";
  static constexpr const wchar_t* kDimSizeOpen = L"<DimSize>";
  static constexpr const wchar_t* kDimSizeClose = L"</DimSize>";

  // Rendered output: HTML (the table tag has two blanks and an unquoted value).
  static constexpr const wchar_t* kH2Open = L"<h2>";
  static constexpr const wchar_t* kH2Close = L"</h2>";
  static constexpr const wchar_t* kTableOpen = L"<table  border=1.0>";
  static constexpr const wchar_t* kTableClose = L"</table>";
  static constexpr const wchar_t* kTrOpen = L"<tr>";
  static constexpr const wchar_t* kTrClose = L"</tr>";
  static constexpr const wchar_t* kTdOpen = L"<td>";
  static constexpr const wchar_t* kTdClose = L"</td>";
  static constexpr const wchar_t* kThOpen = L"<th>";
  static constexpr const wchar_t* kThClose = L"</th>";
  static constexpr const wchar_t* kOutputTerminalsCaption = L"Output Terminals";
  static constexpr const wchar_t* kTerminalNameCaption = L"Terminal Name";
  static constexpr const wchar_t* kTerminalValueCaption = L"Terminal Value";

  // Rendered output: punctuation.
  static constexpr const wchar_t* kDoubleQuote = L"\"";
  static constexpr const wchar_t* kColon = L":";
  static constexpr const wchar_t* kComma = L",";
  static constexpr const wchar_t* kOpenBrace = L"{";
  static constexpr const wchar_t* kCloseBrace = L"}";
  static constexpr const wchar_t* kOpenBracket = L"[";
  static constexpr const wchar_t* kCloseBracket = L"]";
  static constexpr const wchar_t* kEquals = L"=";
  static constexpr const wchar_t* kLineFeed = L"\n";

  // The page around HTML output, and the input terminal given the request id.
  static constexpr const wchar_t* kHttpRequestIdTerminal = L"httpRequestID";
  static constexpr const wchar_t* kHtmlOpen = L"<html>";
  static constexpr const wchar_t* kHtmlClose = L"</html>";
  static constexpr const wchar_t* kBodyOpen = L"<body>";
  static constexpr const wchar_t* kBodyClose = L"</body>";
  static constexpr const wchar_t* kH1Open = L"<h1>";
  static constexpr const wchar_t* kH1Close = L"</h1>";
  static constexpr const wchar_t* kUrlCaption = L"URL: ";

  // The request variables that name the service and its directory.
  static constexpr const wchar_t* kServiceNameVariable = L"SERVICE_NAME";
  static constexpr const wchar_t* kServicePathVariable = L"SERVICE_PATH";

  // The display name of a Tav kind; "Invalid" for a kind outside 1 to 3.
  static const wchar_t* MethodKindName(MethodKind kind);
  // The service type (1 to 5) whose name equals text ignoring case, the
  // first in table order; 5 (invalid) when none does.
  static uint32_t ServiceTypeFromName(const hj::brx::WString& text);

  WebServiceConstants() = delete;
};

}  // namespace belmix
