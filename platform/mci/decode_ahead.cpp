#include "platform/mci/decode_ahead.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sched.h>

#include <chrono>
#include <system_error>

namespace platform {

namespace {

// With one processor to run on, a second thread only takes turns with the first.
bool OneProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency() < 2;
  return CPU_COUNT(&set) < 2;
}

}  // namespace

DecodeAHEAD::~DecodeAHEAD() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  DropReady();
  av_packet_free(&packet_);
}

void DecodeAHEAD::DropReady() {
  for (DECODED& d : decoded_) av_frame_free(&d.frame);
  decoded_.clear();
}

DecodeAHEAD::DECODED DecodeAHEAD::DecodeOne() {
  DECODED d;
  AVFrame* frame = av_frame_alloc();
  if (!frame || !packet_) {
    av_frame_free(&frame);
    return d;
  }
  for (;;) {
    const int r = avcodec_receive_frame(codec_, frame);
    if (r == 0) {
      d.got = GOT::Picture;
      d.frame = frame;
      return d;
    }
    if (r != AVERROR(EAGAIN)) {
      av_frame_free(&frame);
      d.got = r == AVERROR_EOF ? GOT::End : GOT::Failed;
      return d;
    }
    if (av_read_frame(format_, packet_) < 0) {
      avcodec_send_packet(codec_, nullptr);  // drains the pictures the codec still holds
      continue;
    }
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
  }
}

void DecodeAHEAD::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return quit_ || (running_ && !ended_ && decoded_.size() < kAhead); });
    if (quit_) return;
    busy_ = true;
    lock.unlock();
    DECODED d = DecodeOne();
    lock.lock();
    busy_ = false;
    if (d.got != GOT::Picture) ended_ = true;
    decoded_.push_back(d);
    waitOver_.store(true, std::memory_order_release);
    ready_.notify_all();
  }
}

DecodeAHEAD::GOT DecodeAHEAD::Next(AVFrame* frame) {
  av_frame_unref(frame);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!packet_) packet_ = av_packet_alloc();
  if (!thread_.joinable() && !inPlace_) {
    static const bool alone = OneProcessor();
    inPlace_ = alone;
    if (!inPlace_) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        inPlace_ = true;  // no thread to be had
      }
    }
  }
  if (inPlace_) {
    lock.unlock();
    DECODED d = DecodeOne();
    if (d.frame) av_frame_move_ref(frame, d.frame);
    av_frame_free(&d.frame);
    return d.got;
  }
  if (!running_) {
    running_ = true;
    wake_.notify_one();
  }
  if (decoded_.empty() && !ended_) {
    // A picture is usually a fraction of a millisecond away: waiting for it awake is cheaper
    // than being put to sleep and woken, which on a virtual machine can take longer than the
    // picture. Yielding, not spinning: where the two threads share a processor, the decoding
    // one runs meanwhile.
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwakeUs);
    while (!waitOver_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) sched_yield();
    lock.lock();
  }
  ready_.wait(lock, [&] { return !decoded_.empty() || (ended_ && !busy_); });
  if (decoded_.empty()) return GOT::End;  // the end, already taken
  DECODED d = decoded_.front();
  decoded_.pop_front();
  waitOver_.store(!decoded_.empty() || ended_, std::memory_order_relaxed);
  if (d.got == GOT::Failed) {
    ended_ = false;  // the next call tries on
    waitOver_.store(!decoded_.empty(), std::memory_order_relaxed);
  }
  if (d.frame) av_frame_move_ref(frame, d.frame);
  av_frame_free(&d.frame);
  lock.unlock();
  wake_.notify_one();
  return d.got;
}

void DecodeAHEAD::Halt() {
  std::unique_lock<std::mutex> lock(mutex_);
  running_ = false;
  ready_.wait(lock, [&] { return !busy_; });
  DropReady();
  ended_ = false;
  waitOver_.store(false, std::memory_order_relaxed);
}

}  // namespace platform
