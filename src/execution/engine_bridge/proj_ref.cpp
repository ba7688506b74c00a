/*
 * Opens a project in an application, or takes over a project-item id, and closes the id on
 * destruction. An id of 0 means there is nothing to close, so an id is kept only while status_ is
 * 0. Entries gives the base class the engine functions for the kind of reference.
 */
#include "execution/engine_bridge/proj_ref.h"

namespace tarvel {

namespace {

// Filled by position, so the order must follow the members of KRRefEntries.
const KRRefEntries kProjectEntries = {
    &KRCIntFunctions90::ProjGetPropertyHandle, &KRCIntFunctions90::ProjGetPropertyData,
    &KRCIntFunctions90::ProjInvokeMethod,      &KRCIntFunctions90::ProjGetNumProperty,
    &KRCIntFunctions90::ProjGetNumProperty2,
};

const KRRefEntries kProjectItemEntries = {
    &KRCIntFunctions90::ProjItemGetPropertyHandle, &KRCIntFunctions90::ProjItemGetPropertyData,
    &KRCIntFunctions90::ProjItemInvokeMethod,      &KRCIntFunctions90::ProjItemGetNumProperty,
    &KRCIntFunctions90::ProjItemGetNumProperty2,
};

}  // namespace

ProjRef::ProjRef(AppRef& app, const char* path) : KRRef(SameEngineAs{app}) {
  if (status_ == 0) status_ = app.IsValid() ? 0 : kKRStatusRefused;
  if (status_ == 0) {
    status_ = Functions().OpenProject(app.Id(), path, projectRef_, &projectRef_[1], ErrorText());
  }
  // Whatever a failed open wrote is cleared, so the destructor finds no id to close.
  if (status_ != 0) projectRef_[0] = projectRef_[1] = 0;
}

ProjRef::~ProjRef() {
  if (projectRef_[0] != 0 && HasEngine()) Functions().CloseProject(projectRef_, &projectRef_[1]);
}

const KRRefEntries& ProjRef::Entries() const { return kProjectEntries; }

ProjItemRef::ProjItemRef(const ProjRef& project, KRRefId itemId) : KRRef(SameEngineAs{project}) {
  if (status_ == 0) itemId_ = itemId;
}

ProjItemRef::~ProjItemRef() {
  if (itemId_ != 0 && HasEngine()) Functions().CloseProjectItem(&itemId_);
}

const KRRefEntries& ProjItemRef::Entries() const { return kProjectItemEntries; }

}  // namespace tarvel
