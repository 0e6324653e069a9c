/*
 * Has the plant serve one frame and lists what to send and after how many milliseconds; a frame
 * without an answer gives an empty list and leaves the pacing's count alone, but the note is
 * written either way.
 */
#include "answer_pacing.h"

#include "sim_plant.h"

namespace kvrsim {

QList<TPacedAnswer> ServePaced(TSimPlant& plant, const QByteArray& frame, TAnswerPacing& pacing,
                               int delayMs, QString* note) {
  TServeNote served;
  const QByteArray answer = plant.Serve(frame, &served);
  QList<TPacedAnswer> answers;
  if (!answer.isEmpty()) {
    const TAnswerPacing::TTurn turn = pacing.Next();
    served.LateMs = turn.ExtraMs;
    served.Twice = turn.Twice;
    answers.append({answer, delayMs + turn.ExtraMs});
    if (turn.Twice)
      answers.append({answer, delayMs + turn.ExtraMs + TAnswerPacing::kRepeatGapMs});
  }
  *note = served.Text();
  return answers;
}

}  // namespace kvrsim
