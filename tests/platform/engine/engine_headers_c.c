/* The engine headers are plain C: this file includes them as C11 and reads a
 * table through them, so a C++-only construct breaks the build. */
#include "engine/kr_cint_table.h"
#include "engine/kr_engine_test_hooks.h"
#include "engine/kr_engine_types.h"

int32_t TableVersionFromC(const KRCIntTable* table) {
  return table->openAppRef ? KRCIntTableVersion(table) : -1;
}
