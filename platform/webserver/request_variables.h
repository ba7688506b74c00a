// The ten variable objects of a request (MaVariableObject), built from the request
// head the first time a handler asks, and destroyed with the request. One thread at
// a time, like the request.
#pragma once

#include <string_view>

#include "request_head.h"
#include "webserver/ma_request.h"

namespace webserver {

class RequestVariables {
 public:
  RequestVariables(const RequestHead& head, MaHost& host);
  ~RequestVariables();
  RequestVariables(const RequestVariables&) = delete;
  RequestVariables& operator=(const RequestVariables&) = delete;

  MprVar* objects();                                        // MA_VAR_MAX of them
  int set(int index, const char* name, const char* value);  // 0, or -1
  // Adds the fields of form-encoded text to MA_VAR_FORM; returns how many.
  int addFormFields(std::string_view text);

 private:
  void build();

  const RequestHead& head_;
  MaHost& host_;
  bool built_ = false;
  MprVar objects_[MA_VAR_MAX];
};

}  // namespace webserver
