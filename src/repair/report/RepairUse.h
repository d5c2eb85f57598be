// What the repair may change, decided from the check's facts before anything is written:
// every path the download or step 5 will change must be a file this process can write (an
// owned read-only file is one: its write bit is set at the hand-over), or a path that the
// nearest folder that exists can take. The check itself only reports what it found.
#pragma once

#include <optional>

#include "engine/CheckVerdict.h"
#include "engine/PieceCheck.h"

namespace mendwell {

// The first path, in torrent order, that the repair cannot use; none when it can start.
std::optional<CheckFailure> FirstPathTheRepairCannotUse(const CheckVerdict& verdict);

}  // namespace mendwell
