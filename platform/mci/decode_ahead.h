#pragma once
// A movie's video stream decoded on a thread of its own, a few pictures ahead of the one asked
// for: while the player converts and draws one picture, the next is being decoded. The pictures
// come in decoding order, each exactly once; the thread touches the format and codec contexts
// only between Next() and Halt(), so the owner may seek and flush them once Halt() returns.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace platform {

class DecodeAHEAD {
 public:
  enum class GOT { Picture, End, Failed };

  DecodeAHEAD(AVFormatContext* format, AVCodecContext* codec, int stream) : format_(format), codec_(codec), stream_(stream) {}
  DecodeAHEAD(const DecodeAHEAD&) = delete;
  DecodeAHEAD& operator=(const DecodeAHEAD&) = delete;
  ~DecodeAHEAD();

  // The next picture, moved into `frame` (unreferenced first); End once the stream has given its
  // last picture (and from then on, until a Halt()); Failed when the codec refused the stream
  // (the next call tries on).
  GOT Next(AVFrame* frame);

  // Stops decoding, waits for a picture being decoded and drops those decoded ahead.
  void Halt();

 private:
  // Pictures decoded ahead: enough to ride over one slow picture, few enough to keep memory and
  // the work thrown away by a seek small.
  static constexpr size_t kAhead = 3;
  // How long the owner waits for a picture awake before it sleeps.
  static constexpr int kAwakeUs = 1000;

  struct DECODED {
    GOT got = GOT::Failed;
    AVFrame* frame = nullptr;
  };
  void Run();
  DECODED DecodeOne();
  void DropReady();

  AVFormatContext* const format_;
  AVCodecContext* const codec_;
  const int stream_;
  AVPacket* packet_ = nullptr;  // the thread's own

  std::mutex mutex_;
  std::condition_variable wake_;   // the thread: there is room, or it is to stop
  std::condition_variable ready_;  // the owner: a picture is ready, or the thread is idle
  std::deque<DECODED> decoded_;
  std::atomic<bool> waitOver_{false};  // decoded_ holds something or the thread ended: read without the lock
  std::thread thread_;
  bool running_ = false;  // the owner wants pictures
  bool busy_ = false;     // the thread is in the codec
  bool ended_ = false;    // the last decoded is the end or a failure: nothing more until taken or halted
  bool quit_ = false;
  bool inPlace_ = false;  // no thread: each picture decoded in Next(), one at a time
};

}  // namespace platform
