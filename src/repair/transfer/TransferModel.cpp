#include "repair/transfer/TransferModel.h"

#include <algorithm>
#include <cmath>

#include "engine/PageBuilders.h"

namespace mendwell {

bool TransferModel::Total::Add(int64_t now) {
  // Below the last figure: the library started counting again at a resume.
  const int64_t grown = now >= last ? now - last : now;
  last = now;
  sum += grown;
  return grown > 0;
}

void TransferModel::Flow::Stop() {
  arrivals.clear();
  before.reset();
  runStart.reset();
  moving = false;
  rate = 0;
}

void TransferModel::Flow::Update(int64_t total, bool grew, bool paused, Clock::time_point now,
                                 const std::function<bool()>& heldBack) {
  const std::optional<Sample> previous = lastPass;
  lastPass = Sample{now, total};
  if (paused) {
    Stop();
    sending = false;
    return;
  }
  if (grew) {
    if (arrivals.empty()) {
      before = previous;
      runStart = now;
    }
    arrivals.push_back({now, total});
    // One arrival at or before the span's start stays: the rate's base.
    while (arrivals.size() > 1 && arrivals[1].at <= now - kRateSpan) arrivals.pop_front();
  }
  const bool recent = !arrivals.empty() && now - arrivals.back().at <= kArrivalWindow;
  sending = recent || (heldBack && heldBack());
  if (!sending || arrivals.empty()) {
    Stop();
    return;
  }
  moving = true;
  rate = RateNow();
}

float TransferModel::Flow::RateNow() const {
  const Sample& last = arrivals.back();
  const Sample* base = arrivals.size() > 1 ? &arrivals.front() : before ? &*before : nullptr;
  if (!base || last.at <= base->at) return 0;  // one arrival and nothing before it yet
  const double seconds = std::chrono::duration<double>(last.at - base->at).count();
  return static_cast<float>(static_cast<double>(last.total - base->total) / seconds);
}

bool TransferModel::Flow::MovingFor(std::chrono::milliseconds span, Clock::time_point now) const {
  return moving && runStart && now - *runStart >= span;
}

ui::TransferFigures TransferModel::Update(const EngineSnapshot& s, bool paused,
                                          Clock::time_point now, const HeldBackQuery& heldBack) {
  // A snapshot without a torrent (before the add, after the stop) moves nothing.
  const bool received = s.live && downloaded.Add(s.payloadDownloaded);
  const bool sent = s.live && uploaded.Add(s.payloadUploaded);
  // The library is asked at most once a pass, and only when a direction has been still.
  std::optional<HeldBack> held;
  const auto heldIn = [&](bool HeldBack::*direction) {
    return [&, direction] {
      if (!heldBack || !s.live) return false;
      if (!held) held = heldBack();
      return (*held).*direction;
    };
  };
  downloads.Update(downloaded.sum, received, paused, now, heldIn(&HeldBack::download));
  uploads.Update(uploaded.sum, sent, paused, now, heldIn(&HeldBack::upload));

  ui::TransferFigures t = RawTransferOf(s);
  t.downloadRate = downloads.Rate();
  t.uploadRate = uploads.Rate();
  t.bytesDownloaded = downloaded.sum;
  t.bytesUploaded = uploaded.sum;
  t.paused = paused;
  t.minutesLeft.reset();
  if (downloads.MovingFor(kSteadyBefore, now) && t.downloadRate > 0) {
    const int64_t missing = std::max<int64_t>(0, t.bytesTotal - t.bytesDone);
    const double minutes = static_cast<double>(missing) / t.downloadRate / 60.0;
    if (std::isfinite(minutes)) t.minutesLeft = static_cast<float>(minutes);
  }
  return t;
}

}  // namespace mendwell
