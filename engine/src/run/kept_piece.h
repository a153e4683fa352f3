// How a run converts a piece when every other byte is kept.
#pragma once

#include "engine/run.h"

namespace engine {

void convert_kept_piece(const Rules& rules, const PieceConversion& how, Piece& piece);

}  // namespace engine
