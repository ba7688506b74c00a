// Single requests for the front end's handler parts, made with the host's test
// requests: a host, a request with fields and a body, and readers for the
// request's variable objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "webserver/ma_for_test.h"
#include "webserver/mpr_var.h"

class RequestFixture : public ::testing::Test {
 protected:
  using Fields = std::vector<std::pair<std::string, std::string>>;

  MaRequest* MakeRequest(const std::string& method, const std::string& target,
                         const Fields& fields = {}, const std::string& body = "") {
    request_ = std::make_unique<MaRequestForTest>(host_.get(), method, target, fields, body);
    return request_->request();
  }
  MaRequest* request() { return request_->request(); }
  const std::string& sent() const { return request_->sent(); }

  // A string property of a variable object, or "<none>".
  static std::string Property(MprVar* object, const char* name) {
    MprVar* property = mprGetProperty(object, name, nullptr);
    if (property == nullptr) return "<none>";
    if (property->type == MPR_TYPE_INT) return std::to_string(property->integer);
    return property->type == MPR_TYPE_STRING ? property->string : "<not text>";
  }
  std::string Var(int object, const char* name) {
    return Property(&request()->getVariables()[object], name);
  }
  MprVar* FileObject(const char* field) {
    return mprGetProperty(&request()->getVariables()[MA_VAR_FILES], field, nullptr);
  }

  std::unique_ptr<MaHost> host_ = MakeHostForTest();
  std::unique_ptr<MaRequestForTest> request_;
};
