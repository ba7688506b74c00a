// Pieces of "WebService.ini" texts for the front end's tests: the service
// section, Tav sections, terminals and routing templates. "@CRC:file@" stands for a Tav file's
// checksum (RequestRoadFixture::LoadService fills it in).
#pragma once

#include <string>

namespace tarvel::testing {

// A Tav for the stand-in engine: sum := a + b.
inline constexpr const char* kAdderTav =
    "Terminal 0 = in a : DBL = 0\nTerminal 1 = in b : DBL = 0\nTerminal 2 = out sum : DBL\nStep add sum a b\n";

// The service section of a REST service on engine 9.0.
inline std::string ServiceSection(const std::string& name, const std::string& tavList,
                                  int templates) {
  return "[Service]\nServiceName=" + name +
         "\nServiceType=Zorv_REST\nTargetPlatform=Windows x64\nKorlanVersion=9.0\n"
         "TavList=" +
         tavList + "\nNumRoutingTemplates=" + std::to_string(templates) + "\n\n";
}

inline std::string TavSection(const std::string& name, const std::string& file,
                              const std::string& terminals, const std::string& outputKeys) {
  return "[" + name + "]\nName=" + name + "\nPath=" + file + "\nMode=WS\nChecksum=@CRC:" + file +
         "@\nAutoLoad=False\nKeepInMemory=False\nTerminalList=" + terminals + "\n" + outputKeys +
         "\n";
}

inline std::string Terminal(const std::string& tav, const std::string& name, int pane,
                            const char* io, const char* type) {
  return "[" + tav + "_" + name + "]\nName=" + name + "\nConnPaneNum=" + std::to_string(pane) +
         "\nIoStatus=" + io + "\nKRTypeString=" + type + "\n";
}

inline std::string AdderTerminals(const std::string& tav) {
  return Terminal(tav, "a", 0, "input", "DBL") + Terminal(tav, "b", 1, "input", "DBL") +
         Terminal(tav, "sum", 2, "output", "DBL");
}

inline std::string Route(int index, const std::string& templ, const char* type, const char* method,
                         const std::string& tav, bool requireApiKey = false) {
  return "[RoutingTemplate_" + std::to_string(index) + "]\nTemplate=" + templ + "\nType=" + type +
         "\nHttpMethod=" + method + "\nTavName=" + tav +
         (requireApiKey ? "\nRequireAPIKey=TRUE" : "") + "\n";
}

}  // namespace tarvel::testing
