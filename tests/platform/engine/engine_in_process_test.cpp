// The engine linked into a program is found in the program itself, the way
// a host that carries its own engine offers it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/kr_cint_table.h"

namespace {

TEST(EngineInProcess, TheProgramExportsTheTable) {
  void* program = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(program, nullptr);
  auto get = reinterpret_cast<KRGetCIntTableFn>(dlsym(program, KR_EXPORT_TABLE));
  ASSERT_NE(get, nullptr);
  const KRCIntTable* table = get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(KRCIntTableVersion(table), 31);  // no version file beside the program
  EXPECT_EQ(dlsym(program, "_ZN8krengine6Engine8InstanceEv"), nullptr);  // internals stay hidden

  char path[] = "/tmp/krengine-inproc-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string tav = "KRTAV 1\nTerminal 0 = out r : I32\nStep add r 20 22\nEnd\n";
  ASSERT_EQ(write(fd, tav.data(), tav.size()), static_cast<ssize_t>(tav.size()));
  close(fd);
  KRRefId app = 0;
  ASSERT_EQ(table->openAppRef(nullptr, 3363, -1, &app, nullptr), KR_OK);
  KRRefId id = 0;
  KRParamRecord* block = nullptr;
  KRTypeDesc desc = nullptr;
  ASSERT_EQ(table->openTavRef(app, path, nullptr, 0, &id, &block, &desc, nullptr), KR_OK);
  ASSERT_EQ(table->tavRun(id, 0, 0, nullptr), KR_OK);
  EXPECT_EQ(*static_cast<int32_t*>(block[0].data), 42);
  table->closeTavRef(&id);
  table->closeAppRef(&app);
  std::remove(path);
  dlclose(program);
}

}  // namespace
