// Multipart bodies for the front end's tests: two fields and two files, one of
// them binary with delimiter-like bytes inside, and what a parser should find.
#pragma once

#include <string>
#include <vector>

struct MultipartPart {
  std::string field;
  std::string fileName;  // empty for a plain field
  std::string contentType;
  std::string data;
};

inline const std::string kTestBoundary = "----FormBoundary7MA4YWxk";

// The binary file: every byte value, CR LF "--" and a near-boundary inside.
inline std::string BinaryPayload() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n--";
  bytes += "\r\n--" + kTestBoundary.substr(0, kTestBoundary.size() - 1);
  bytes += std::string("\0\r\n\r\n", 5);
  return bytes;
}

inline std::vector<MultipartPart> TestParts() {
  return {
      {"title", "", "", "Quarterly report"},
      {"report", "report.bin", "application/octet-stream", BinaryPayload()},
      {"note", "", "", "line one\r\nline two"},
      {"summary", "summary.txt", "text/plain", "plain text file\n"},
  };
}

inline std::string MultipartBody(const std::vector<MultipartPart>& parts,
                                 const std::string& boundary = kTestBoundary) {
  std::string body;
  for (const MultipartPart& part : parts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.field + "\"";
    if (!part.fileName.empty()) body += "; filename=\"" + part.fileName + "\"";
    body += "\r\n";
    if (!part.contentType.empty()) body += "Content-Type: " + part.contentType + "\r\n";
    body += "\r\n" + part.data + "\r\n";
  }
  return body + "--" + boundary + "--\r\n";
}
