/*
 * Turns names and values into the forms the server-point library takes and its failures into
 * status codes. Names go through SarnURL and a view of pointers into it, which the creating and
 * folder calls pass on. Every function does nothing once the status holds an error, so callers can
 * chain calls and look at the status at the end.
 */
#include "publishing/server_point_access.h"

#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "hj/brx/abs_time.h"
#include "hj/brx/exception.h"
#include "hj/brx/sarn_url.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel::status {
namespace {

using hj::brx::NString;
using hj::brx::WString;

// A parsed name as the library reads it; valid while the name lives.
class PointNameView {
 public:
  // Keeps pointers into the strings of url and copies no text, so url must be declared before the
  // view and outlive it.
  explicit PointNameView(const hj::brx::SarnURL& url) {
    for (const hj::brx::SarnURL::Element& element : url.Elements()) {
      elements_.push_back({element.name.c_str(), element.name.Length(), element.separator,
                           element.isParent, element.isFirst});
    }
    // Taken after the loop, because a growing vector moves its elements and an earlier data()
    // would dangle.
    name_ = {elements_.data(), static_cast<uint32_t>(elements_.size()), url.Kind()};
  }
  const hj::morvctrlenv::PointName& Get() const { return name_; }

 private:
  std::vector<hj::morvctrlenv::PointNameElement> elements_;
  hj::morvctrlenv::PointName name_{};
};

}  // namespace

PointRef CreatePoint(hj::morvctrlenv::ISarnServerPointFactory* factory, const WString& fullName,
                     uint16_t kind, uint32_t flagA,
                     hj::morvctrlenv::ISarnServerPointReceiver* receiver, uint8_t flagB,
                     hj::brx::StatusChain& status, const char* function) {
  if (status.IsError() || factory == nullptr) return PointRef();
  PointRef point;
  try {
    const hj::brx::SarnURL url(fullName);
    const PointNameView view(url);
    VarData initial;
    // Gives the empty value the point's type, so the library receives initial bits that match
    // kind.
    initial.ChangeType(kind);
    point = PointRef::Adopt(
        factory->CreateISarnServerPoint(view.Get(), initial.Bits(), flagA, 0, receiver, flagB));
  } catch (const hj::brx::exception::Exception&) {
    hj::traceengine::TraceError(Logger(), function,
                                "Exception encountered in CreateISarnServerPoint");
    // An exception gets its own code, -67023, which keeps it apart from a creation that merely
    // returns null, -67018.
    status.SetError(kStatusPointException);
    return PointRef();
  } catch (...) {
    hj::traceengine::TraceError(Logger(), function,
                                "CreateISarnServerPoint: Exception is not explicitly handled.");
    status.SetError(kStatusPointException);
    return PointRef();
  }
  if (!point) {
    hj::traceengine::TraceError(Logger(), function, "Failed to create server point '%s'",
                                NString(fullName).c_str());
    status.SetError(kStatusPointFailure);
  }
  return point;
}

qdd::TimeValue NowStamp() {
  const hj::brx::AbsTime now = hj::brx::AbsTime::Now();
  // The fraction comes first, then the seconds.
  return qdd::TimeValue{now.Fraction(), now.Seconds()};
}

void WritePoint(const PointRef& point, const VarData& value, const qdd::TimeValue& stamp,
                hj::brx::StatusChain& status) {
  // In a run of writes with one status, the first refused write turns all the later ones into
  // no-ops.
  if (status.IsError() || !point) return;
  // The call needs somewhere to put these two results; nothing reads them afterwards.
  uint64_t reserved64 = 0;
  uint32_t reserved32 = 0;
  // Any result other than 0 counts as a refused write.
  if (point->WriteValue(value.Bits(), stamp, &reserved64, &reserved32) != 0)
    status.SetError(kStatusPointFailure);
}

void WritePoint(PointRef point, const VarData& value, hj::brx::StatusChain& status) {
  if (status.IsError() || !point) return;
  WritePoint(point, value, NowStamp(), status);
}

void SetFolderAttribute(hj::morvctrlenv::ISarnServerPointFactory* factory, const WString& folder,
                        const wchar_t* name, const wchar_t* value, hj::brx::StatusChain& status,
                        const char* function) {
  if (status.IsError() || factory == nullptr) return;
  try {
    const hj::brx::SarnURL url(folder);
    const PointNameView view(url);
    // Named locals, because the attribute holds only pointers and lengths and the text must live
    // until the call returns.
    const WString attributeName(name);
    const WString attributeValue(value);
    const hj::morvctrlenv::FolderAttribute attribute{attributeName.c_str(), attributeName.Length(),
                                                     attributeValue.c_str(),
                                                     attributeValue.Length()};
    factory->SetFolderAttributes(view.Get(), {&attribute, 1});
  } catch (...) {
    // Catches everything, the parser's exceptions included, so the caller learns of a failure from
    // the status alone.
    hj::traceengine::TraceError(Logger(), function,
                                "SetFolderAttributes: Exception is not explicitly handled.");
    status.SetError(kStatusPointException);
  }
}

}  // namespace tarvel::status
