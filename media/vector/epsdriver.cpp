// The built-in EPS driver. An EPS file is a program: it is run by Ghostscript as a separate
// process with -dSAFER, a fixed argument list (the file as a file operand, never as an option),
// no shell and an empty environment, under a time limit and with the picture's size bounded,
// and its output is read back as a band image.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/core/imagedraw.h"
#include "media/vector/epsrender.h"
#include "media/vectorimport.h"

namespace {

constexpr int32_t kPointsPerInch = 72;
constexpr size_t kHeaderBytes = 65536;  // where the bounding box comment must be
constexpr uint8_t kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};

struct EPS {
  std::string path;
  int32_t llx = 0, lly = 0, urx = 0, ury = 0;
};

bool ParseBoundingBox(const std::string& head, EPS* eps) {
  size_t at = 0;
  while ((at = head.find("%%BoundingBox:", at)) != std::string::npos) {
    at += 14;
    double v[4];
    if (std::sscanf(head.c_str() + at, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4) {
      for (double& x : v) x = std::isfinite(x) ? std::clamp(x, -1e7, 1e7) : 0;
      eps->llx = int32_t(std::floor(v[0])), eps->lly = int32_t(std::floor(v[1]));
      eps->urx = int32_t(std::ceil(v[2])), eps->ury = int32_t(std::ceil(v[3]));
      return eps->urx > eps->llx && eps->ury > eps->lly;
    }
  }
  return false;
}

int32_t EpsOpen(VectorDESC* d, int32_t, int32_t) {
  if (!d->stream || !d->fileName) return -1;
  std::string head(kHeaderBytes, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), d->stream));
  const bool dos = head.size() >= 4 && std::memcmp(head.data(), kDosEpsMagic, 4) == 0;
  if (!dos && head.compare(0, 4, "%!PS") != 0) return kVectorNotMyFormat;
  auto eps = std::make_unique<EPS>();
  eps->path = d->fileName;
  if (!ParseBoundingBox(head, eps.get())) return -2;  // PostScript, but no picture box
  // Points, y up: the top is the upper bound.
  d->left = eps->llx, d->top = eps->ury, d->right = eps->urx - 1, d->bottom = eps->lly + 1;
  d->unitsPerInch = kPointsPerInch;
  d->driverState = eps.release();
  return 0;
}

void EpsDraw(VectorDESC* d) {
  auto* eps = static_cast<EPS*>(d->driverState);
  if (!eps || !d->drawing) return;
  // The resolution that makes one point of the picture as large as the transform makes it.
  WorldMATRIX m;
  d->drawing->HostGetTransform(&m);
  const double scale = std::max(std::hypot(double(m.a), double(m.b)), std::hypot(double(m.c), double(m.d)));
  EpsRASTER raster;
  if (RenderEps(eps->path, scale * kPointsPerInch, &raster) != EpsResult::kOk) return;
  RECT destination{d->left, d->top, d->right + 1, d->bottom - 1};
  RECT source{0, 0, raster.width - 1, raster.height - 1};
  ImageBandINFO info{nullptr, 0, 1, 0};  // the context hands out its band buffer
  if (!d->drawing->HostBeginImage(&destination, &source, 3, nullptr, &info) || !info.buffer) return;
  const int stride = (raster.width * 3 + 3) & ~3;
  const int rowsPerBand = std::max(1, int(info.size / uint32_t(stride)));
  for (int y0 = 0; y0 < raster.height; y0 += rowsPerBand) {
    const int y1 = std::min(raster.height, y0 + rowsPerBand);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* in = raster.rgb.data() + size_t(y) * size_t(raster.width) * 3;
      uint8_t* out = info.buffer + size_t(y - y0) * size_t(stride);
      for (int x = 0; x < raster.width; ++x) out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
    const RECT band{0, y0, raster.width - 1, y1 - 1};
    d->drawing->HostDrawImageBand(&band, stride, 0);
  }
  d->drawing->HostEndImage();
}

void EpsClose(VectorDESC* d) {
  delete static_cast<EPS*>(d->driverState);
  d->driverState = nullptr;
}

}  // namespace

EpsResult RenderEps(const std::string& path, double dotsPerInch, EpsRASTER* out, const EpsLIMITS& limits) {
  // The box first, to bound the picture before Ghostscript is started.
  std::ifstream in(path, std::ios::binary);
  if (!in) return EpsResult::kNoFile;
  std::string head(kHeaderBytes, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  EPS box;
  if (!ParseBoundingBox(head, &box)) return EpsResult::kNotEps;
  const double widthPt = box.urx - box.llx, heightPt = box.ury - box.lly;
  double dpi = std::clamp(std::isfinite(dotsPerInch) ? dotsPerInch : 72.0, 1.0, double(limits.maxDotsPerInch));
  const double pixels = widthPt * heightPt * dpi * dpi / (72.0 * 72.0);
  if (pixels > double(limits.maxPixels)) dpi *= std::sqrt(double(limits.maxPixels) / pixels);
  // Below a dot per inch nothing of the picture would be left to see.
  if (dpi < 1.0) return EpsResult::kTooLarge;

  char folder[] = "/tmp/cv_eps_XXXXXX";
  if (!mkdtemp(folder)) return EpsResult::kFailed;
  const std::string output = std::string(folder) + "/page.ppm";
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "-r%.3f", dpi);
  const std::string outputArg = "-sOutputFile=" + output;
  // Fixed arguments; the file comes after -f, so that a name starting with '-' stays a file.
  std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dEPSCrop",
                                   "-sDEVICE=ppmraw", resolution, outputArg, "-f", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Nothing of our environment (GS_OPTIONS, GS_LIB) reaches it; its temporary folder is the
  // private one, for -dSAFER lets a program write into the temporary folder.
  std::string tmpdir = std::string("TMPDIR=") + folder;
  char* envp[] = {tmpdir.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = -1;
  for (const char* program : {"/usr/bin/gs", "/usr/local/bin/gs"}) {
    if (access(program, X_OK) != 0) continue;
    spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp);
    if (spawned == 0) break;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto cleanup = [&] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  };
  if (spawned != 0) {
    cleanup();
    return EpsResult::kNoGhostscript;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeLimitMs);
  int status = 0;
  bool finished = false;
  while (!finished) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      finished = true;
    } else if (r < 0) {
      break;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      cleanup();
      return EpsResult::kTimedOut;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    cleanup();
    return EpsResult::kFailed;
  }
  // The output is read only as far as the size limit: anything larger is not this picture.
  struct stat st {};
  if (stat(output.c_str(), &st) != 0 || uint64_t(st.st_size) > limits.maxOutputBytes) {
    cleanup();
    return EpsResult::kTooLarge;
  }
  std::ifstream ppm(output, std::ios::binary);
  // The header: P6, width, height and the largest value, with comment lines between.
  std::string fields[4];
  for (int i = 0; i < 4 && ppm;) {
    ppm >> std::ws;
    if (ppm.peek() == '#') {
      std::string comment;
      std::getline(ppm, comment);
      continue;
    }
    ppm >> fields[i++];
  }
  ppm.get();
  const int w = std::atoi(fields[1].c_str()), h = std::atoi(fields[2].c_str());
  const bool ok = ppm && fields[0] == "P6" && fields[3] == "255" && w > 0 && h > 0 &&
                  uint64_t(w) * uint64_t(h) * 3 <= limits.maxOutputBytes;
  if (ok) {
    out->width = w, out->height = h;
    out->rgb.resize(size_t(w) * size_t(h) * 3);
    ppm.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
  }
  const bool whole = ok && ppm.gcount() == std::streamsize(out->rgb.size());
  cleanup();
  return whole ? EpsResult::kOk : EpsResult::kFailed;
}

VectorDESC MakeEpsDriver() {
  VectorDESC d;
  d.Open = EpsOpen;
  d.Draw = EpsDraw;
  d.Close = EpsClose;
  return d;
}
