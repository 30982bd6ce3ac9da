// cvplayer: plays a title in its player window, on the screen or headless, honouring the whole
// command line (scripted input, screenshots, frames, audio and state files).

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/headless/backend_headless.h"
#include "platform/backends/sdl/backend_sdl.h"
#include "player/cmdline.h"
#include "player/events_file.h"
#include "platform/win/scripted_input.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/audio.h"
#include "player/json_writer.h"
#include "platform/version.h"
#include "platform/win/win.h"
#include "platform/win/winframes.h"
#include "player/corvaneapp.h"
#include "player/playframe.h"

namespace {

constexpr uint32_t kHeadlessTailMs = 1000;  // a headless run without --ticks ends this long after its last event

bool WriteStateDump(const std::string& path, std::string* error) {
  const std::string text = CorvaneApp::StateJson();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "cvplayer: %s\n", text.c_str());
  return cvplayer::kExitStartFailed;
}

// Whether a name is one the frame capture writes: "frame_" six or more digits ".png".
bool IsFrameFileName(const std::string& name) {
  constexpr std::string_view kPrefix = "frame_", kSuffix = ".png";
  if (name.size() < kPrefix.size() + 6 + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return false;
  for (size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// The output files of the command line are checked before the title starts: a target that
// cannot be written fails at once rather than after the whole run.
bool CheckOutputs(const cvplayer::CommandLine& options, std::string* error) {
  struct OutputFILE {
    const char* option;
    const std::string& path;
  };
  const OutputFILE files[] = {{"--screenshot", options.screenshotFile},
                              {"--dump-state", options.dumpStateFile},
                              {"--audio-out", options.audioOutFile}};
  std::string why;
  for (const OutputFILE& f : files) {
    if (f.path.empty() || platform::CheckWritableFile(f.path, &why)) continue;
    *error = std::string(f.option) + ": cannot write " + f.path + ": " + why;
    return false;
  }
  if (!options.framesDir.empty() && !platform::CheckWritableFolder(options.framesDir, &why)) {
    *error = "--frames: cannot write into " + options.framesDir + ": " + why;
    return false;
  }
  if (!options.printDir.empty() && !platform::CheckWritableFolder(options.printDir, &why)) {
    *error = "--print-to: cannot write into " + options.printDir + ": " + why;
    return false;
  }
  return true;
}

// Frames of an earlier run in the frames folder are overwritten where this run's numbers reach,
// and stay beyond them: say so.
void WarnOfEarlierFrames(const std::string& folder) {
  std::error_code ec;
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (IsFrameFileName(entry.path().filename().string())) ++count;
  if (count)
    std::fprintf(stderr, "cvplayer: the frames folder %s already holds %zu frames; those of this run's numbers are overwritten\n",
                 folder.c_str(), count);
}

}  // namespace

int main(int argc, char** argv) {
  cvplayer::CommandLine options;
  std::string error;
  switch (cvplayer::ParseCommandLine(argc, argv, &options, &error)) {
    case cvplayer::CommandLineAction::ShowHelp:
      std::fputs(cvplayer::UsageText(), stdout);
      return cvplayer::kExitOk;
    case cvplayer::CommandLineAction::ShowVersion:
      std::printf("%s\n", platform::VersionText());
      return cvplayer::kExitOk;
    case cvplayer::CommandLineAction::BadUsage:
      std::fprintf(stderr, "cvplayer: %s\nTry 'cvplayer --help'.\n", error.c_str());
      return cvplayer::kExitBadUsage;
    case cvplayer::CommandLineAction::Run:
      break;
  }

  // Start-up makes the program folder the current one: output files named on the command line
  // are taken relative to where the player was started.
  for (std::string* file : {&options.eventsFile, &options.screenshotFile, &options.framesDir, &options.audioOutFile,
                            &options.dumpStateFile, &options.printDir}) {
    std::error_code ec;
    if (!file->empty()) *file = std::filesystem::absolute(*file, ec).string();
  }

  std::vector<platform::ScriptedEvent> events;
  if (!options.eventsFile.empty() && !cvplayer::LoadEventsFile(options.eventsFile, &events, &error)) {
    std::fprintf(stderr, "cvplayer: %s\n", error.c_str());
    return cvplayer::kExitBadUsage;
  }
  if (!CheckOutputs(options, &error)) {
    std::fprintf(stderr, "cvplayer: %s\n", error.c_str());
    return cvplayer::kExitBadUsage;
  }
  if (!options.framesDir.empty()) WarnOfEarlierFrames(options.framesDir);
  if (!options.printDir.empty()) platform::SetPrintFolder(options.printDir);

  SIZE screen{options.screenWidth, options.screenHeight};
  std::unique_ptr<platform::Backend> backend;
  if (options.headless) {
    backend = std::make_unique<platform::HeadlessBackend>(screen);
  } else {
    auto sdl = std::make_unique<platform::SdlBackend>();
    if (!sdl->Init(options.screenGiven ? screen : SIZE{0, 0}, &error, options.scale)) return Fail(error);
    backend = std::move(sdl);
  }
  platform::SetBackend(backend.get());
  platform::SetFrameCapture(options.framesDir);
  if (!options.audioOutFile.empty()) {
    // In a window the sound is recorded as it is heard, in real time.
    auto sink = options.headless ? platform::AudioSinkKind::kWaveFile : platform::AudioSinkKind::kRecordedSoundCard;
    if (!platform::SelectAudioSink(sink, options.audioOutFile.c_str()))
      return Fail("cannot write " + options.audioOutFile);
  } else {
    platform::SelectAudioSink(options.headless ? platform::AudioSinkKind::kNull : platform::AudioSinkKind::kSoundCard);
  }

  if (!options.title.empty() && platform::FindFile(options.title).empty()) {
    std::string text = "Cannot open the title " + options.title + ".";
    if (options.headless) std::fprintf(stderr, "cvplayer: %s\n", text.c_str());
    else MessageBox(nullptr, text.c_str(), "cvplayer", MB_OK | MB_ICONERROR);
    return cvplayer::kExitStartFailed;
  }

  uint32_t start = GetTickCount();
  platform::SetEventScript(std::move(events), start);
  // The run ends by closing the player window; while start-up (splash, open) has not made it yet,
  // the end waits for it tick by tick.
  static std::function<void()> closeMain;
  closeMain = [] {
    if (PlayFRAME* frame = CorvaneApp::MainFrame(); frame && IsWindow(frame->Window()))
      PostMessage(frame->Window(), WM_CLOSE, 0, 0);
    else
      platform::SetRunEnd(GetTickCount() + kPlayTimerMs, closeMain);
  };
  if (options.ticksGiven) {
    platform::SetRunEnd(start + options.ticks * kPlayTimerMs, closeMain);
  } else if (options.headless) {
    uint32_t last = start;
    platform::LastScriptedEventTime(&last);
    platform::SetRunEnd(last + kHeadlessTailMs, closeMain);
  }

  int status = cvplayer::kExitOk;
  // Scripted input waits for the player window: start-up (splash, the wait after opening) has
  // no window of the title to take it.
  platform::HoldScriptedInput(true);
  switch (TheApp().InitInstance(StartOPTIONS{argv[0], options.title})) {
    case CorvaneApp::Start::Run:
      platform::HoldScriptedInput(false);
      status = platform::RunMessageLoop();
      break;
    case CorvaneApp::Start::QuietEnd:
      break;
    case CorvaneApp::Start::Failed:
      status = cvplayer::kExitStartFailed;
      break;
  }
  status = TheApp().ExitInstance(status);
  uint32_t end = GetTickCount();
  (void)end;

  if (!platform::FrameCaptureError().empty()) status = Fail(platform::FrameCaptureError());
  if (!options.screenshotFile.empty() && !platform::SaveLastFrame(options.screenshotFile, &error))
    status = Fail("cannot write the screenshot: " + error);
  platform::CloseAudioSink();
  if (!options.dumpStateFile.empty() && !WriteStateDump(options.dumpStateFile, &error)) status = Fail(error);
  return status;
}
