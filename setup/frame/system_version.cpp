// The running Windows version: the version bit that file records are matched against and the
// NT-line flags of the run state.
#include "frame/startup.h"
#include "format/archive_format.h"

static_assert(sizeof(OSVERSIONINFOA) == 148, "GetVersionExA is given the 148-byte record");

uint32_t version_bit(int ok, DWORD platform, DWORD major, DWORD minor) {
  if (!ok) return fmt::WV_95;
  if (platform == VER_PLATFORM_WIN32_NT) {
    if (major <= 4) return fmt::WV_NT4;
    if (major == 5) return minor == 0 ? fmt::WV_2000 : fmt::WV_XP;
    return fmt::WV_NEWER_NT;
  }
  // The 95 line (and anything that is not NT).
  if (major < 4) return fmt::WV_95;
  if (major > 4) return fmt::WV_ME;
  if (minor == 0) return fmt::WV_95;
  if (minor < 90) return fmt::WV_98;
  return fmt::WV_ME;
}

void detect_system_version() {
  OSVERSIONINFOA info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes: the A structure without the Ex part
  int ok = GetVersionExA(&info) ? 1 : 0;
  g_run.system_version_bit = version_bit(ok, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
  g_run.nt_line = g_run.nt4 = g_run.newer_nt = 0;
  if (ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    g_run.nt_line = 1;
    g_run.nt4 = info.dwMajorVersion == 4;
    g_run.newer_nt = info.dwMajorVersion > 5;
  }
}
