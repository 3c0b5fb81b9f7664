/*
 * Exercises loading of shared modules by name: lookup by ordinal and by name, reference counting,
 * a module that refuses to attach, rejected names and the search path. A small test module
 * provides the functions and counts its own attaches and detaches. Modules are shared within the
 * process, so each successful load has to be paired with a free, or later tests would find the
 * module still attached.
 */
#include "platform/os/module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ro730::os {
namespace {

// Points into the module's own data, so the layout has to match the module's and the pointer is
// good only while the module is loaded.
struct Counters {
  int attaches;
  int detaches;
};
using CountersFn = Counters* (*)();
using IntFn = int (*)(int);

constexpr const char* kName = "ro730_os_test_module";

TEST(ModuleTest, LoadsByBareNameAndResolvesByOrdinal) {
  std::string error;
  // The .dll ending is dropped and the name resolves to libro730_os_test_module.so, as the path
  // check below shows.
  Module* module = LoadModule(std::string(kName) + ".dll", &error);
  ASSERT_NE(module, nullptr) << error;
  auto add_one = reinterpret_cast<IntFn>(GetProcAddressByOrdinal(module, 1));
  auto twice = reinterpret_cast<IntFn>(GetProcAddressByOrdinal(module, 7));
  ASSERT_NE(add_one, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(add_one(41), 42);
  EXPECT_EQ(twice(21), 42);
  EXPECT_EQ(GetProcAddressByName(module, "twice"), reinterpret_cast<void*>(twice));
  // Ordinals 2 and 0 have no function behind them and give null, as an unknown name does.
  EXPECT_EQ(GetProcAddressByOrdinal(module, 2), nullptr);
  EXPECT_EQ(GetProcAddressByOrdinal(module, 0), nullptr);
  EXPECT_EQ(GetProcAddressByName(module, "nope"), nullptr);
  EXPECT_NE(ModulePath(module).find("libro730_os_test_module.so"), std::string::npos);
  EXPECT_TRUE(FreeModule(module));
}

TEST(ModuleTest, AttachOnceDetachOnLastFree) {
  Module* first = LoadModule(kName);
  ASSERT_NE(first, nullptr);
  Module* second = LoadModule(std::string("lib") + kName + ".so");
  // Both spellings lead to the same module, so the second load only adds a reference.
  ASSERT_EQ(second, first);
  Counters* counters = reinterpret_cast<CountersFn>(GetProcAddressByOrdinal(first, 99))();
  int attaches = counters->attaches;
  int detaches = counters->detaches;
  EXPECT_GE(attaches, 1);
  EXPECT_TRUE(FreeModule(second));
  EXPECT_EQ(counters->detaches, detaches);  // still referenced
  // Keep the library mapped while looking at its counters after the last free.
  Module* keep = LoadModule(kName);
  // The module was still loaded, so loading it once more does not attach it again.
  EXPECT_EQ(counters->attaches, attaches);
  EXPECT_TRUE(FreeModule(keep));
  // This drops the last reference. The counters must not be read from here on, because the library
  // may be unmapped.
  EXPECT_TRUE(FreeModule(first));
  EXPECT_FALSE(FreeModule(first));  // no longer loaded
  EXPECT_EQ(GetProcAddressByOrdinal(first, 1), nullptr);
}

TEST(ModuleTest, RefusedAttachFailsTheLoad) {
  setenv("RO730_TEST_MODULE_REFUSE", "1", 1);
  std::string error;
  Module* module = LoadModule(kName, &error);
  // Unset before any check, so a failed ASSERT cannot leave the refusal in place for later tests.
  unsetenv("RO730_TEST_MODULE_REFUSE");
  EXPECT_EQ(module, nullptr);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  module = LoadModule(kName, &error);  // a later load attaches again
  ASSERT_NE(module, nullptr) << error;
  EXPECT_TRUE(FreeModule(module));
}

TEST(ModuleTest, RefusesPathsAndMissingModules) {
  std::string error;
  // Names with either kind of slash, an empty name and ".." are refused; the last one is well
  // formed but does not exist.
  for (const char* name : {"../bin/libro730_os_test_module.so", "/lib/x.so", "a\\b", "", "..", "no_such_module"}) {
    EXPECT_EQ(LoadModule(name, &error), nullptr) << name;
    EXPECT_FALSE(error.empty()) << name;
    // Cleared each time, so that one name's message cannot satisfy the check for the next.
    error.clear();
  }
}

TEST(ModuleTest, SearchPathSettingComesFirst) {
  const char* base = std::getenv("RO730_TEST_TMP");
  std::filesystem::path folder = std::filesystem::path(base != nullptr ? base : "/tmp/ro730_module_test") / "modules";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The folder of the running program, where the test module lies too.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::filesystem::copy_file(self / "libro730_os_test_module.so", folder / "copied_module.so");
  EXPECT_EQ(LoadModule("copied_module"), nullptr);  // not in the program's folder
  // Entries are separated by colons. The first folder does not exist and must be passed over for
  // the second to be reached.
  setenv("RO730_MODULE_PATH", ("/nonexistent:" + folder.string()).c_str(), 1);
  std::string error;
  Module* module = LoadModule("copied_module.dll", &error);
  unsetenv("RO730_MODULE_PATH");
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(ModulePath(module), std::filesystem::canonical(folder / "copied_module.so").string());
  EXPECT_TRUE(FreeModule(module));
}

}  // namespace
}  // namespace ro730::os
