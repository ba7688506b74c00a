// The inner sides of a project reference (a project id with the id of its
// application) and of a project-item reference (an item id). Each closes its
// id when it goes. Owned by their outer objects; one thread at a time.
#pragma once

#include "execution/engine_bridge/app_ref.h"
#include "execution/engine_bridge/kr_ref.h"

namespace tarvel {

class ProjRef : public KRRef {
 public:
  // Opens the project file at path in app; the status is the open's result.
  ProjRef(AppRef& app, const char* path);
  ~ProjRef() override;

  KRRefId Id() const override { return projectRef_[0]; }
  KRRefId AppId() const { return projectRef_[1]; }

 private:
  const KRRefEntries& Entries() const override;

  KRRefId projectRef_[2] = {0, 0};  // project id, application id
};

class ProjItemRef : public KRRef {
 public:
  ProjItemRef(const ProjRef& project, KRRefId itemId);
  ~ProjItemRef() override;

  KRRefId Id() const override { return itemId_; }

 private:
  const KRRefEntries& Entries() const override;

  KRRefId itemId_ = 0;
};

}  // namespace tarvel
