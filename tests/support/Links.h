// Tests that make symbolic links skip on Windows under wine, saying why.
#pragma once

#ifdef _WIN32
#define SKIP_WITHOUT_SYMBOLIC_LINKS()                                                           \
  GTEST_SKIP() << "makes symbolic links: under wine CreateSymbolicLinkW answers yes and makes " \
                  "none, and libstdc++'s create_symlink is not implemented for Windows"
#else
#define SKIP_WITHOUT_SYMBOLIC_LINKS() static_cast<void>(0)
#endif
