// The loopback test hook as the environment sets it, and what it does to the engine's settings.
// (That a repair then listens and connects from the address: PublishingE2eTest.)
#include "engine/LoopbackHook.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#ifdef _WIN32
// The C library's environment, which the hook reads, as POSIX sets it.
static int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
static int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace mendwell::test {
namespace {

TEST(LoopbackHook, ReadFromTheEnvironmentAndApplied) {
  struct Case {
    const char* port;
    const char* address;
    bool set;
    int wantPort;
    std::string wantAddress;
  };
  const Case cases[] = {
      {nullptr, "127.0.0.5", false, 0, ""},
      {"17000", nullptr, true, 17000, "127.0.0.1"},
      {"17000", "", true, 17000, "127.0.0.1"},
      {"17000", "127.0.0.5", true, 17000, "127.0.0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port ? c.port : "-") + " " + (c.address ? c.address : "-"));
    c.port ? setenv("MENDWELL_TEST_LISTEN_PORT", c.port, 1) : unsetenv("MENDWELL_TEST_LISTEN_PORT");
    c.address ? setenv("MENDWELL_TEST_LISTEN_ADDRESS", c.address, 1)
              : unsetenv("MENDWELL_TEST_LISTEN_ADDRESS");
    const auto hook = LoopbackHookFromEnvironment();
    ASSERT_EQ(hook.has_value(), c.set);
    if (!hook) continue;
    EXPECT_EQ(hook->port, c.wantPort);
    EXPECT_EQ(hook->address, c.wantAddress);
    BtDownloadParam settings;
    ApplyLoopbackHook(*hook, settings);
    EXPECT_EQ(settings.listenPort, c.wantPort);
    EXPECT_EQ(settings.bindToInterface, c.wantAddress);
  }
  unsetenv("MENDWELL_TEST_LISTEN_PORT");
  unsetenv("MENDWELL_TEST_LISTEN_ADDRESS");
}

}  // namespace
}  // namespace mendwell::test
