/*
 * Carries the type and name that every kind of value shares, and maps type names to types. The
 * type is fixed at construction; a clone takes both from its source.
 */
#include "service_model/values/kr_parameter.h"

#include "service_model/common/belmix_logger.h"

namespace belmix {

using hj::traceengine::FunctionTraceScope;

IKRParameter::IKRParameter(KRDataType type) : type_(type) {
  FunctionTraceScope scope(Logger(), kTagParameter, "IKRParameter::IKRParameter");
}

IKRParameter::IKRParameter(const IKRParameter& source) : type_(source.type_), name_(source.name_) {
  FunctionTraceScope scope(Logger(), kTagParameter, "IKRParameter::IKRParameter");
}

IKRParameter::~IKRParameter() {
  FunctionTraceScope scope(Logger(), kTagParameter, "IKRParameter::~IKRParameter");
}

KRDataType IKRParameter::FromStringToType(const hj::brx::WString& text) {
  FunctionTraceScope scope(Logger(), kTagParameter, "IKRParameter::FromStringToType");
  for (const KRDataTypeName& entry : kKRDataTypeNames) {
    // The comparison ignores case, so "dbl" gives DBL. The table has no entry for Unknown, which
    // is only the fallback.
    if (text == entry.name) return entry.type;
  }
  return KRDataType::Unknown;
}

}  // namespace belmix
