#pragma once
// The system utilities that template scripts see (types, exception classes, constants and
// routines), registered into a script library.
#include <QString>
#include <cstdint>

namespace mlr::script { class Library; }

namespace mlr::rtl {
void RegisterSysUtils(mlr::script::Library& lib);

// FileOpen: a POSIX file descriptor for the run-time library's open and share mode (fmOpen*
// or fmShare*), -1 on failure. The share modes are advisory locks (flock): fmShareCompat,
// fmShareExclusive and fmShareDenyRead exclusive, fmShareDenyWrite shared, fmShareDenyNone
// none. Streams over files can open through it to share the same rules.
int64_t OpenFileHandle(const QString& fileName, int64_t mode);
}
