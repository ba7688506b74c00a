/*
 * Builds the tree's paths: Below joins a relative part onto Root, so the paths of the deployed,
 * install, system and temp folders pass through both.
 */
#include "service_model/common/services_tree.h"

#include "hj/brx/osdep/known_folders.h"
#include "hj/brx/osdep/path.h"

namespace belmix {

hj::brx::WString ServicesTree::Root() {
  return hj::brx::osdep::JoinPath(hj::brx::osdep::GetHJPubAppDataDir(),
                                  hj::brx::WString(kProductFolder));
}

hj::brx::WString ServicesTree::Below(const wchar_t* relative) {
  return hj::brx::osdep::JoinPath(Root(), hj::brx::WString(relative));
}

}  // namespace belmix
