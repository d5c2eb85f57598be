// <windows.h> with its window part, for the window's own files. The core's build leaves that
// part out (NOUSER), since its macros would rename the core's names (MessageBox, ...); the
// window needs it, and keeps the core's names: MessageBox is no macro after this.
// Included first, before anything that may bring <windows.h> without it.
#pragma once

#undef NOUSER
#include <windows.h>
#undef MessageBox
