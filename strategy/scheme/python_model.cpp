// The covered-number lists and the membership tests on them.
#include "strategy/scheme/python_model.hpp"

namespace brevant::scheme {

CoveredNumbers::CoveredNumbers()
    : winning_streets(frame::int_list(kWinningStreets)), winning_corners(frame::int_list(kWinningCorners)),
      winning_numbers(winning_streets + winning_corners) {}

Cover CoveredNumbers::cover_of(const frame::Object& number) const {
  if (!frame::contains(winning_numbers, number)) return Cover::miss;
  return frame::contains(winning_streets, number) ? Cover::street : Cover::corner;
}

}  // namespace brevant::scheme
