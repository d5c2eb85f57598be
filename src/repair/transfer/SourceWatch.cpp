/*
 * Times one unbroken starved spell and reports each of its edges once: Lost after kGrace, then
 * Back when starvation ends.
 */
#include "repair/transfer/SourceWatch.h"

namespace mendwell {

SourceWatch::Change SourceWatch::Update(bool starved, Clock::time_point now) {
  if (!starved) {
    starvedSince.reset();
    if (!waiting) return Change::None;
    waiting = false;
    return Change::Back;
  }
  if (!starvedSince) starvedSince = now;
  if (waiting || now - *starvedSince < kGrace) return Change::None;
  waiting = true;
  return Change::Lost;
}

}  // namespace mendwell
