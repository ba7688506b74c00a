// Fill the C-interface table, area by area, with the entries that a table
// of the given version offers; the rest stay null.
#pragma once

#include "engine/kr_cint_table.h"

namespace krengine {

void FillEngineEntries(KRCIntTable& table, int32_t version);   // start, applications
void FillTavEntries(KRCIntTable& table, int32_t version);      // Tav references
void FillDataEntries(KRCIntTable& table, int32_t version);     // handles, paths, types
void FillProjectEntries(KRCIntTable& table, int32_t version);  // projects and items

}  // namespace krengine
