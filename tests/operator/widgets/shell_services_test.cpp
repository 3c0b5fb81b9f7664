/*
 * Checks which link targets are accepted and that OpenLink tests a target before handing it on.
 * The sink set by SetLinkSink is shared by the whole process, so a case that sets one has to clear
 * it again.
 */
#include <gtest/gtest.h>

#include "operator/widgets/shell_services.h"
#include "tests/operator/widgets/support.h"

namespace ro730::widgets {
namespace {

TEST(ShellServicesTest, OnlyWebAndMailTargetsAreOpenable) {
  struct Row {
    const char* target;
    bool openable;
  } rows[] = {
      {"http://example.org", true},   {"HTTPS://example.org/a?b=c", true}, {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},  {"/bin/sh", false},                 {"notepad.exe", false},
      {"C:\\Windows\\x.exe", false}, {"javascript:alert(1)", false},     {"http://", false},
      {"", false},                    {"ftp://example.org", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsOpenableLink(r.target), r.openable) << r.target;
}

TEST(ShellServicesTest, RefusedTargetsNeverReachTheSink) {
  int calls = 0;
  SetLinkSink([&](const QString&) {
    ++calls;
    return true;
  });
  EXPECT_FALSE(OpenLink("cmd.exe /c del"));
  EXPECT_TRUE(OpenLink("https://example.org"));
  // The sink refers to the local variable calls, so it must be gone before this case returns.
  SetLinkSink({});
  EXPECT_EQ(calls, 1);
}

TEST(ShellServicesTest, HeadlessDefaultOpensNothing) {
  testing::EnsureApp();
  EXPECT_FALSE(OpenLink("https://example.org"));
}

}  // namespace
}  // namespace ro730::widgets
