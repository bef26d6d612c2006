// trkgpx — converts one engine track file to GPX or one GPX file to engine
// track files, through the engine's GPX converter.
//
//   trkgpx [--device-root DIR] export TRK GPX     TRK (UTF-8) into GPX
//   trkgpx [--device-root DIR] import GPX FOLDER  every trk of GPX into FOLDER
//
// Paths are device paths inside the device root (code page 936 where the
// converter takes multibyte text).  Exit status 0 on success, 1 on failure,
// 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DevicePath.h"
#include "sde/CGpxConvert.h"
#include "sde/EngineUtil.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: trkgpx [--device-root DIR] export TRK GPX\n"
               "       trkgpx [--device-root DIR] import GPX FOLDER\n");
  return 2;
}

std::wstring Wide(const char* cp936) {
  std::vector<wchar_t> out(std::strlen(cp936) + 1);
  return sde::CharToUnicode(cp936, out.data(), static_cast<int>(out.size())) > 0 ? std::wstring(out.data())
                                                                                  : std::wstring();
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--device-root") == 0) {
    platform::SetDeviceRoot(argv[i + 1]);
    i += 2;
  }
  if (argc - i != 3) return Usage();
  const std::string verb = argv[i];
  sde::CGpxConvert* gpx = sde::CGpxConvert::GetInstance();
  if (!gpx) return 1;
  bool ok;
  if (verb == "export") {
    const char* paths[] = {argv[i + 1]};
    ok = gpx->TrackToGpx(paths, 1, argv[i + 2]);
  } else if (verb == "import") {
    const std::wstring source = Wide(argv[i + 1]), folder = Wide(argv[i + 2]);
    ok = !source.empty() && !folder.empty() && gpx->GpxToTrack(source.c_str(), folder.c_str(), false);
  } else {
    return Usage();
  }
  sde::CGpxConvert::ReleaseInstance();
  if (!ok) std::fprintf(stderr, "trkgpx: %s failed\n", verb.c_str());
  return ok ? 0 : 1;
}
