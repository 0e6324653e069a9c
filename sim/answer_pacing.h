#pragma once

namespace kvrsim {

// Answers out of their time, as a busy network or a confused repeater gives them: every
// LateEvery-th answer goes out LateByMs later than it would, and every TwiceEvery-th goes out
// a second time shortly after the first. Each transport counts its own answers; 0 switches the
// habit off.
class TAnswerPacing {
 public:
  // The second copy of a doubled answer follows the first by this much.
  static constexpr int kRepeatGapMs = 10;

  struct TTurn {
    int ExtraMs = 0;
    bool Twice = false;
  };

  // What becomes of the next answer.
  TTurn Next() {
    ++answers_;
    TTurn turn;
    if (LateEvery > 0 && answers_ % LateEvery == 0) turn.ExtraMs = LateByMs;
    turn.Twice = TwiceEvery > 0 && answers_ % TwiceEvery == 0;
    return turn;
  }

  // Answers paced so far, and how many of them went late or twice.
  long long Answers() const { return answers_; }
  long long Late() const { return LateEvery > 0 ? answers_ / LateEvery : 0; }
  long long Doubled() const { return TwiceEvery > 0 ? answers_ / TwiceEvery : 0; }

  int LateEvery = 0;
  int LateByMs = 0;
  int TwiceEvery = 0;

 private:
  long long answers_ = 0;
};

}  // namespace kvrsim
