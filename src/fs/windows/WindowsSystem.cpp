// The Windows side of System.h and SystemInfo.h: localtime_s, the process's affinity mask,
// GetModuleFileNameW, msvcrt's heap, the version ntdll reports (and wine's, when it runs under
// wine), and the Windows folder as the system's own program folder.
#include <malloc.h>
#include <algorithm>
#include <bit>
#include <cwctype>

#include "fs/System.h"
#include "fs/SystemInfo.h"
#include "fs/windows/WindowsFs.h"

namespace mendwell {

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

unsigned UsableCoreCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned cores = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
    cores = static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  if (cores == 0) {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    cores = info.dwNumberOfProcessors;
  }
  return std::max(cores, 1u);
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return windows::Utf8(path);
    }
    path.resize(path.size() * 2);  // cut off: a longer buffer
  }
}

void LimitHeapArenas(int) {}  // msvcrt's heap has no arenas to bound

void ReturnFreedHeapPages() { ::_heapmin(); }  // msvcrt's counterpart of malloc_trim

std::string OperatingSystemText() {
  // RtlGetVersion tells the truth where GetVersionEx answers for the program's manifest.
  using VersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionCall = const char*(CDECL*)();
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  std::string text = "Windows";
  if (ntdll) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    auto getVersion = reinterpret_cast<VersionCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (getVersion && getVersion(&version) == 0)
      text += " " + std::to_string(version.dwMajorVersion) + "." +
              std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber);
    auto wineVersion = reinterpret_cast<WineVersionCall>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")));
    if (wineVersion) text += std::string(" (Wine ") + wineVersion() + ")";
  }
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return text + " x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return text + " arm64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return text + " x86";
    default:
      return text;
  }
}

bool IsSystemProgramFolder(const std::string& folder) {
  // The Windows folder and below. Program Files is no such folder: game clients lie there.
  wchar_t windowsFolder[MAX_PATH + 1];
  const UINT length = ::GetWindowsDirectoryW(windowsFolder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return false;
  auto lower = [](std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
  };
  const std::wstring root = lower(std::wstring(windowsFolder, length));
  const std::wstring path = lower(windows::WidePath(folder));
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == L'\\');
}

}  // namespace mendwell
