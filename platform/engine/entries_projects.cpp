// Entries for project and project-item references. A project is any
// existing file; method 1 opens an item of it by name. Projects have no
// numeric or data properties.

#include "engine.h"
#include "entries.h"
#include "error_text.h"

namespace krengine {
namespace {

Engine& E() { return Engine::Instance(); }

// These answer for projects and items alike and never look at the id, so a dead id gives 0 as
// well.
int64_t NoNumProperty(KRRefId, int32_t) { return 0; }
int64_t NoNumProperty2(KRRefId, int32_t, int64_t) { return 0; }

// All three pointers are checked before anything is written. After that both results are always
// set: on success the new project id and the application's own id, on failure the second is 0.
int32_t OpenProject(KRRefId appId, const char* path, KRRefId* projectRef, KRRefId* projectRefSecond,
                    char* error) {
  if (!path || !projectRef || !projectRefSecond) return KR_ERR_ARGUMENT;
  *projectRef = 0;
  const int32_t status = E().OpenProject(appId, path, projectRef, error);
  *projectRefSecond = status == KR_OK ? appId : 0;
  return status;
}

// Only the first id is looked up and closed. The second is optional and is merely cleared along
// with it, since OpenProject filled it with the application's id, which stays open.
int32_t CloseProject(KRRefId* projectRef, KRRefId* projectRefSecond) {
  if (!projectRef || !E().CloseProject(*projectRef)) return KR_ERR_ARGUMENT;
  *projectRef = 0;
  if (projectRefSecond) *projectRefSecond = 0;
  return KR_OK;
}

int32_t CloseProjectItem(KRRefId* item) {
  if (!item || !E().CloseProjectItem(*item)) return KR_ERR_ARGUMENT;
  *item = 0;
  return KR_OK;
}

// Method 1 of a project: (pointer to the new item id, pointer to a name handle).
int32_t ProjInvokeMethod(KRRefId project, int32_t method, int32_t argc, void** argv, char* error) {
  // Bad arguments share this branch with an unknown number, so method 1 called with one argument
  // also ends in this message. argv is tested before its slots are read.
  if (method != KR_PROJ_METHOD_OPEN_ITEM || argc < 2 || !argv || !argv[0] || !argv[1]) {
    WriteError(error, "unknown project method %d", method);
    return KR_ERR_ARGUMENT;
  }
  // A null or dead name handle gives an empty name, which goes on to the engine as it is. argv[0]
  // receives the item's id.
  const std::string name = E().Handles().Text(*static_cast<KRHandle*>(argv[1]), HandleKind::kBlock);
  return E().OpenProjectItem(project, name, static_cast<KRRefId*>(argv[0]));
}

int32_t ItemInvokeMethod(KRRefId, int32_t method, int32_t, void**, char* error) {
  WriteError(error, "unknown project item method %d", method);
  return KR_ERR_ARGUMENT;
}

// Installed for both projects and items, so `id` may be of either sort. The property is compared
// before the id is looked up, and a null `out`, another property and an unknown id all give the
// same message.
int32_t GetPropertyHandle(KRRefId id, int32_t property, void* out, char* error) {
  std::string text;
  if (!out || property != KR_PROJ_PROP_PATH || !E().ProjectText(id, &text)) {
    WriteError(error, "unknown project property %d", property);
    return KR_ERR_ARGUMENT;
  }
  return HandOutText(text, out);
}

int32_t NoPropertyData(KRRefId, int32_t property, void*, char* error) {
  WriteError(error, "project property %d has no data", property);
  return KR_ERR_ARGUMENT;
}

}  // namespace

void FillProjectEntries(KRCIntTable& table, int32_t version) {
  // An older table is returned untouched, so none of its project slots are written, not even with
  // the functions that only report an error.
  if (version < KR_TABLE_GEN_PROJECTS) return;
  table.projGetNumProperty = NoNumProperty;
  table.projItemGetNumProperty = NoNumProperty;
  table.projGetNumProperty2 = NoNumProperty2;
  table.projItemGetNumProperty2 = NoNumProperty2;
  table.openProject = OpenProject;
  table.closeProject = CloseProject;
  table.projInvokeMethod = ProjInvokeMethod;
  table.projGetPropertyHandle = GetPropertyHandle;
  table.projGetPropertyData = NoPropertyData;
  table.closeProjectItem = CloseProjectItem;
  table.projItemInvokeMethod = ItemInvokeMethod;
  table.projItemGetPropertyHandle = GetPropertyHandle;
  table.projItemGetPropertyData = NoPropertyData;
}

}  // namespace krengine
