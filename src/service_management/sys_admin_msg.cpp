/*
 * Stores a command unchecked and finds its display name by using the type as a table index.
 */
#include "service_management/sys_admin_msg.h"

#include "service_model/common/tarvel_logger.h"

namespace tarvel {

namespace {

// The order must follow SysAdminMsg::Type; the marker fills slot 0, so kDeleteService (2) finds
// "Delete Service".
constexpr const char* kTypeNames[] = {
    "<FIRST COMMAND MARKER>",
    "Install Service",
    "Delete Service",
    "Pause Service",
    "Pause All Services",
    "Resume Service",
    "Resume All Services",
    "Reset Service",
    "Reset All Services",
    "Reset Stats For Service",
    "Reset Stats For All Services",
};
// 11 entries give 10, the highest valid index.
constexpr int32_t kLastType = static_cast<int32_t>(sizeof(kTypeNames) / sizeof(kTypeNames[0])) - 1;

}  // namespace

SysAdminMsg::SysAdminMsg(int32_t type, const hj::brx::WString& argument)
    : type_(type), argument_(argument) {
  HJ_TRACE(Logger(), kTagSysAdminMsg, "SysAdminMsg::SysAdminMsg", "type=%d", type);
}

SysAdminMsg::~SysAdminMsg() = default;

const char* SysAdminMsg::getTypeString() const {
  return type_ >= 1 && type_ <= kLastType ? kTypeNames[type_] : nullptr;
}

}  // namespace tarvel
